// A whole melody-editor frame with 10,000 notes: the editor's update with every view
// drawing, the toolkit's tessellation, and the software rasterizer, at the plug-in's
// smallest usual window and at twice its size.

#include <benchmark/benchmark.h>

#include <memory>

#include "ostrel/fonts/fonts.h"
#include "plugin/abi/editor_bridge.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_state.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace {

using namespace brisquel;

// Builds a score whose notes start every 0.25 s and last 0.2 s, so they never overlap; 10,000 of
// them fill 2,500 s.
SingleTrackScore many_notes(std::size_t count) {
  SingleTrackScore s;
  s.tempoBpm = 120.0;
  s.sourceDurationS = static_cast<double>(count) * 0.25;
  s.transcriptionVersion = "bench";
  for (std::size_t i = 0; i < count; ++i) {
    MidiNote n;
    n.id = i + 1;
    n.startS = static_cast<double>(i) * 0.25;
    n.endS = n.startS + 0.2;
    // The remainders keep both values within MIDI's 0 to 127 for any count: pitches cycle through
    // 48 to 71, velocities through 30 to 119.
    n.midiPitch = static_cast<std::uint8_t>(48 + i % 24);
    n.velocity = static_cast<std::uint8_t>(30 + i % 90);
    n.bend = {{n.startS, 0.0f}, {n.startS + 0.1, 0.5f}};
    s.notes.push_back(std::move(n));
  }
  return s;
}

void BM_EditorFrame(benchmark::State& st) {
  const auto width = static_cast<std::uint32_t>(st.range(0));
  const auto height = static_cast<std::uint32_t>(st.range(1));
  auto engine = std::make_shared<plugin::LockedEngine>(EngineParts{});
  auto bridge =
      std::make_shared<plugin::EditorBridge>(engine, std::make_shared<plugin::HandlerSlot>());
  bridge->send(command::ReplaceScore{many_notes(10'000)});
  std::unique_ptr<editor::EditorApp> app = editor::EditorState::create(bridge);
  ui::Harness h({static_cast<float>(width), static_cast<float>(height)});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  auto frame = [&]() -> const ui::FrameOutput& {
    const ui::FrameOutput& out = h.step([&](ui::Ui& ui) {
      app->prepare(ui.ctx());
      app->update(ui);
    });
    // A frame's output carries only the textures set in that frame, so they are gathered here from
    // the warm-up on.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  };
  for (int i = 0; i < 3; ++i) frame();  // fonts, language and the atlas once
  for (auto _ : st) {
    // A copy, because the harness's output is const and the next line replaces its texture list.
    ui::FrameOutput out = frame();
    // The rasterizer gets nothing but this output. With the frame's own list it would lack what
    // earlier frames set, such as the atlas from the warm-up.
    out.textures.set = textures;
    const auto pixels =
        ostrel::testing::render_frame_pixels(out, width, height, ui::Color32{0, 0, 0, 255});
    benchmark::DoNotOptimize(pixels.pixels.data());
  }
}
// Doubling both sides gives four times the pixels, 1,651,200 against 412,800.
BENCHMARK(BM_EditorFrame)->Args({860, 480})->Args({1720, 960})->Unit(benchmark::kMillisecond);

}  // namespace
