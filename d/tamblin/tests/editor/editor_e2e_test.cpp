// The whole plug-in as a host sees it: the component restores a generated song from a
// saved state ("TM01"), the host opens the editor on a frame surface, the first frames
// show the toolbar, the timeline pane and the console, and Space starts playback as
// one complete host gesture on the play parameter.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "editor_fakes.h"
#include "plugin/component_fixture.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "tamblin/plugin_state_blob.h"
#include "view_fakes.h"

namespace tamblin::editor {
namespace {

using namespace vst3::abi;
using testing::FakeFrame;
using testing::FakeSurface;
using testing::RecordingHandler;

constexpr std::int32_t kSpaceKey = 9;  // the frame surface's key code

PracticeSession generated_song() {
  PracticeSession s;
  s.currentAudioPath = "/music/generated.wav";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->path = *s.currentAudioPath;
  s.audioMetadata->durationMs = 96000;
  s.audioMetadata->sampleRate = 48000;
  s.audioMetadata->channels = 2;
  for (const StemKind kind : kAllStemKinds)
    s.stemPaths.set(kind, std::string("/stems/") + std::string(stem_kind_name(kind)) + ".wav");
  s.bpm = 120.0f;
  auto chords = std::make_shared<std::vector<ChordTimelineEvent>>();
  const char* names[] = {"C", "Am", "F", "G"};
  for (int i = 0; i < 24; ++i) {
    ChordTimelineEvent e;
    e.timestamp = 4.0f * static_cast<float>(i);
    e.endTimestamp = e.timestamp + 4.0f;
    e.chordName = names[i % 4];
    chords->push_back(e);
  }
  s.chordTimeline = chords;
  return s;
}

// The host's stream: the 32-bit little-endian length, then the blob.
std::vector<std::uint8_t> state_stream(const std::vector<std::uint8_t>& blob) {
  std::vector<std::uint8_t> bytes;
  const auto n = static_cast<std::uint32_t>(blob.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  bytes.insert(bytes.end(), blob.begin(), blob.end());
  return bytes;
}

// Waits (bounded) until `done` holds, turning the host's loop between looks.
template <typename Done>
bool settle(FakeFrame& frame, Done&& done) {
  for (int i = 0; i < 500 && !done(); ++i) frame.turn(std::chrono::milliseconds(10));
  return done();
}

// Rows [top, bottom) hold drawn content: more than 64 pixels (a short word) that
// differ from the body's background.
bool band_has_content(const FakeSurface& s, std::uint32_t top, std::uint32_t bottom,
                      std::array<std::uint8_t, 3> background) {
  std::size_t differing = 0;
  for (std::uint32_t y = top; y < bottom && y < s.last_height; ++y)
    for (std::uint32_t x = 0; x < s.last_width; ++x) {
      const std::uint8_t* p = &s.last_pixels[(std::size_t{y} * s.last_width + x) * 4];
      const int d = std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                    std::abs(p[2] - background[2]);
      if (d > 24) ++differing;
    }
  return differing > 64;
}

TEST(editor_e2e, TheHostOpensTheRestoredSongAndSpacePlays) {
  testing::ConfigHome home;
  install_editor_constructor();
  plugin_fakes::Instance in;

  const auto blob = encode_state_blob(saved_state_session(generated_song()));
  ASSERT_TRUE(blob) << blob.error();
  auto* stream = new plugin_fakes::MemoryStream(state_stream(*blob));
  ASSERT_EQ(in.component->setState(stream->stream()), kResultOk);
  stream->release();
  ASSERT_TRUE(in.session().audioMetadata);
  ASSERT_EQ(in.session().audioMetadata->durationMs, 96000u);

  auto* handler = new RecordingHandler;
  ASSERT_EQ(in.controller->setComponentHandler(handler->handler()), kResultOk);
  IPlugView* view = in.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  auto* frame = new FakeFrame(true);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);

  const auto presents = [&] {
    std::lock_guard lock(surface.mutex);
    return surface.presents;
  };
  ASSERT_TRUE(settle(*frame, [&] { return presents() >= 2; })) << "the editor draws " << presents();
  {
    std::lock_guard lock(surface.mutex);
    ASSERT_GE(surface.last_width, 980u);
    ASSERT_GE(surface.last_height, 620u);
    // The body's background: the timeline pane's lower rows, far from any control.
    const std::size_t at = (std::size_t{surface.last_height / 2} * surface.last_width + 8) * 4;
    const std::array<std::uint8_t, 3> background{surface.last_pixels[at],
                                                 surface.last_pixels[at + 1],
                                                 surface.last_pixels[at + 2]};
    const std::uint32_t h = surface.last_height;
    EXPECT_TRUE(band_has_content(surface, 0, 44, background)) << "title row";
    EXPECT_TRUE(band_has_content(surface, 110, 140, background)) << "toolbar";
    EXPECT_TRUE(band_has_content(surface, 140, h / 2 + 40, background)) << "timeline";
    EXPECT_TRUE(band_has_content(surface, h - 200, h - 40, background)) << "console";
  }

  handler->calls.clear();
  surface.push({editor_input::kKeyPressed, 0, 0, kSpaceKey, 0.0f, 0.0f});
  surface.push({editor_input::kKeyReleased, 0, 0, kSpaceKey, 0.0f, 0.0f});
  ASSERT_TRUE(settle(*frame, [&] { return handler->calls.size() >= 3; }));
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"begin 3", "perform 3 1", "end 3"}));

  ASSERT_EQ(view->removed(), kResultOk);
  view->release();
  frame->release();
  in.controller->setComponentHandler(nullptr);
  handler->release();
}

}  // namespace
}  // namespace tamblin::editor
