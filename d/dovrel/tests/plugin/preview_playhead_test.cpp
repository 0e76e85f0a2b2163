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

#include "dovrel_component_case.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor_state.h"
#include "support/frame_pixels.h"
#include "testing/plugin_fakes.h"
#include "ui/harness.h"
#include "views/workspace/frame.h"
#include "views/workspace/theme.h"

namespace dovrel::plugin {
namespace {

// 2400 frames at 48 kHz and 120 BPM: 0.1 beat, 0.05 s a block. The readout shows
// tenths, so the expected times below sit half-way between two tenths.
constexpr std::size_t kBlock = 2400;

struct Editor {
  Editor() : h({1200, 700}), bridge(std::make_shared<EditorBridge>(processor, slot)) {
    ostrel::prepare_kit_context(h.ctx());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
    state = EditorState::create(bridge);
    Project scored("Scored");
    const auto ppq = static_cast<std::uint64_t>(scored.clock.ppq());
    scored.push_note({0, 0, 16 * ppq, 60, 90, Hand::Right, std::nullopt});  // 16 beats
    (void)bridge->post_command(command::ReplaceProject{std::move(scored)});
    for (int i = 0; i < 2; ++i) frame();
  }
  void frame() {
    const ui::FrameOutput& out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      state->update(ui, [](ui::Ui& u, const WorkspaceFrameInput& f, EditorState& s) {
        return draw_workspace(u, f, s);
      });
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  // One audio block of the stopped host, then one editor frame.
  void block() {
    std::vector<float> left(kBlock), right(kBlock);
    std::array<vst3::HostMidiEvent, 256> out{};
    (void)processor->lock.with_lock([&] {
      processor->processor.process_block({}, {}, left, right, {}, vst3::TransportSnapshot{},
                                         out);
    });
    frame();
  }
  bool click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    if (n == nullptr) return false;
    h.click_at(n->bounds.center());
    for (int i = 0; i < 3; ++i) frame();
    return true;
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
  void picture(const std::string& name) {
    ui::FrameOutput o = h.output();
    o.textures.set = textures;
    const auto px = ostrel::testing::render_frame_pixels(o, 1200, 700, theme.background);
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, name)) << name;
  }

  ui::Harness h;
  std::shared_ptr<LockedProcessor> processor =
      std::make_shared<LockedProcessor>(refusing_conversions());
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  std::shared_ptr<EditorBridge> bridge;
  std::unique_ptr<EditorState> state;
  ostrel::Theme theme;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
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
