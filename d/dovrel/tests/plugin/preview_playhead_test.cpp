// The editor's time readout while the preview plays with the host stopped: it follows
// the preview block by block and stands where the preview stopped. Driven through
// the editor's whole frame over the real bridge and processor, with the audio blocks
// run in between the frames as a host would.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/plugin_fakes.h"
#include "workspace_rig.h"

namespace dovrel::plugin {
namespace {

// 2400 frames at 48 kHz and 120 BPM: 0.1 beat, 0.05 s a block. The readout shows
// tenths, so the expected times below sit half-way between two tenths.
constexpr std::size_t kBlock = 2400;

struct Editor : WorkspaceRig {
  Editor() : WorkspaceRig(std::make_shared<vst3::abi::ComponentHandlerSlot>()) {
    Project scored("Scored");
    const auto ppq = static_cast<std::uint64_t>(scored.clock.ppq());
    scored.push_note({0, 0, 16 * ppq, 60, 90, Hand::Right, std::nullopt});  // 16 beats
    (void)bridge->post_command(command::ReplaceProject{std::move(scored)});
    for (int i = 0; i < 2; ++i) frame();
  }
  // One audio block of the stopped host, then one editor frame.
  void block() {
    std::vector<float> left(kBlock), right(kBlock);
    std::array<vst3::HostMidiEvent, 256> out{};
    (void)processor->lock.with_lock([&] {
      processor->processor.process_block({}, {}, left, right, {}, vst3::TransportSnapshot{}, out);
    });
    frame();
  }
  // The readout's playhead time ("00:01.4" of "00:01.4 / 00:08.0"), empty when none.
  std::string readout() const {
    static const std::regex time(R"(^(\d\d:\d\d\.\d) / \d\d:\d\d\.\d$)");
    for (const ui::AccessNode& n : h.output().accessibility->nodes) {
      std::smatch m;
      if (n.label && std::regex_match(*n.label, m, time)) return m[1];
    }
    return {};
  }
};

TEST(PreviewPlayhead, TheReadoutFollowsThePreviewAndStandsWhereItStopped) {
  enum class Then { Nothing, Pause, Stop };
  struct Case {
    const char* name;
    std::optional<double> seek;  // seconds, before Play
    int blocks;
    Then then;
    const char* shown;  // the readout's playhead time at the end
  };
  const Case cases[] = {
      // While it plays: the start of the last block, 0.05 s before the clock.
      {"playing from the start", std::nullopt, 10, Then::Nothing, "00:00.4"},
      {"playing from a seek", 1.0, 10, Then::Nothing, "00:01.4"},
      {"paused with Play: where it stopped", std::nullopt, 11, Then::Pause, "00:00.5"},
      {"paused after a seek", 1.0, 11, Then::Pause, "00:01.5"},
      {"stopped with Stop: back at the start", 1.0, 11, Then::Stop, "00:00.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor;
    if (c.seek) {
      const Clock& clock = editor.state->session->project().clock;
      (void)editor.bridge->post_command(command::Seek{clock.tick_at_seconds(*c.seek)});
      editor.frame();
    }
    const std::string before = editor.readout();
    EXPECT_EQ(before, c.seek ? "00:01.0" : "00:00.0");
    ASSERT_TRUE(editor.click("Play"));
    std::vector<std::string> seen;
    for (int i = 0; i < c.blocks; ++i) {
      editor.block();
      if (seen.empty() || seen.back() != editor.readout()) seen.push_back(editor.readout());
    }
    EXPECT_GE(seen.size(), 4u) << "the readout moves while the preview plays";
    if (c.then == Then::Nothing && !c.seek) editor.picture("dovrel-preview-playhead-playing.png");
    if (c.then == Then::Pause) {
      ASSERT_TRUE(editor.click("Play"));
    }
    if (c.then == Then::Stop) {
      ASSERT_TRUE(editor.click("Stop"));
    }
    if (c.then != Then::Nothing) {
      for (int i = 0; i < 4; ++i) editor.block();  // the host keeps sending blocks
      EXPECT_FALSE(editor.processor->processor.status(0).preview_playing);
    }
    EXPECT_EQ(editor.readout(), c.shown);
  }
}

}  // namespace
}  // namespace dovrel::plugin
