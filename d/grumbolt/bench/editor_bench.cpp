// The bass editor's costs per frame: the snapshot copy under the engine lock (the
// audio thread's try-lock misses while it runs; 5,000 notes and 500 chords), one idle
// frame as the frame-surface loop draws it (update, the toolkit's tessellation, the
// software rasterizer and the copy a present makes) at 860 x 480, scale 1 and 2, and a
// full frame with 2,000 notes and the piano roll open at 1400 x 900.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "grumbolt/domain/session/plugin_state_wire.h"
#include "ostrel/hosting/editor_canvas.h"
#include "plugin/abi/plugin_view.h"
#include "plugin/abi/view_bridge.h"
#include "shell/editor/embedded.h"
#include "state/editor/editor_app.h"
#include "ui/context.h"
#include "vst3/state_blob.h"

namespace {

using namespace grumbolt;

std::shared_ptr<plugin::ViewBridge> bridge_over(std::shared_ptr<plugin::LockedProcessor> p) {
  return std::make_shared<plugin::ViewBridge>(std::move(p),
                                              std::make_shared<vst3::abi::ComponentHandlerSlot>());
}

// A session of `notes` notes and 500 chords, restored as a host would.
std::shared_ptr<plugin::LockedProcessor> busy_session(std::uint64_t notes = 5000) {
  auto locked = std::make_shared<plugin::LockedProcessor>(BassJobSteps{});
  PluginStateWire wire;
  wire.title = "Long Bass Line";
  for (std::uint64_t i = 0; i < notes; ++i) {
    EditorNote n;
    n.id = "note-" + std::to_string(i + 1);
    n.startMs = i * 120;
    n.endMs = n.startMs + 100;
    n.string = i % 4;
    n.fret = static_cast<std::uint8_t>(i % 12);
    n.pitch = Tuning(Tuning::Standard4).fret_pitch(n.string, n.fret);
    n.velocity = 100;
    n.confidence = 0.9f;
    wire.notes.push_back(n);
  }
  for (std::uint64_t i = 0; i < 500; ++i) {
    ChordRegion c;
    c.startMs = i * 1200;
    c.endMs = c.startMs + 1200;
    c.confidence = 0.8f;
    wire.chords.push_back(c);
  }
  const auto blob = vst3::frame_plugin_state(vst3::kBassTranscriptionStateMagic, 1,
                                             write_plugin_state_json(wire));
  bool restored = false;
  (void)locked->lock.with_lock(
      [&] { restored = blob && locked->processor.restore_state(*blob).has_value(); });
  if (!restored) std::abort();
  return locked;
}

void BM_SnapshotOfALongSession(benchmark::State& st) {
  auto bridge = bridge_over(busy_session());
  for (auto _ : st) {
    EditorSnapshot s = bridge->snapshot();
    benchmark::DoNotOptimize(s.notes.data());
  }
  st.counters["notes"] = static_cast<double>(bridge->snapshot().notes.size());
  st.counters["chords"] = static_cast<double>(bridge->snapshot().chords.size());
}
BENCHMARK(BM_SnapshotOfALongSession)->Unit(benchmark::kMicrosecond);

void BM_IdleEditorFrame(benchmark::State& st) {
  const float scale = static_cast<float>(st.range(0));
  const auto width = static_cast<std::uint32_t>(860 * scale);
  const auto height = static_cast<std::uint32_t>(480 * scale);
  auto bridge = bridge_over(std::make_shared<plugin::LockedProcessor>(BassJobSteps{}));
  std::unique_ptr<ostrel::FrameSurfaceApp> app =
      editor::make_runner_app(create_editor_app(bridge, nullptr));
  ui::Context ctx;
  app->prepare_context(ctx);
  ostrel::EditorCanvas canvas;
  std::vector<std::uint32_t> presented(std::size_t{width} * height);
  double time = 0;
  auto frame = [&] {
    app->sync_context(ctx);
    ui::RawInput raw;
    raw.time = time += 1.0 / 60.0;
    raw.screen_rect = ui::Rect{{0, 0}, {860, 480}};
    raw.pixels_per_point = scale;
    (void)canvas.draw(ctx, std::move(raw), width, height, [&](ui::Ui& ui) { app->update(ui); });
    const auto pixels = canvas.pixels();
    std::memcpy(presented.data(), pixels.data(), presented.size() * sizeof(std::uint32_t));
  };
  for (int i = 0; i < 3; ++i) frame();  // fonts, language and the atlas once
  for (auto _ : st) {
    frame();
    benchmark::DoNotOptimize(presented.data());
  }
  std::set<std::uint32_t> colours(presented.begin(), presented.end());
  st.counters["colours"] = static_cast<double>(colours.size());
}
BENCHMARK(BM_IdleEditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Build and raster of the whole editor (title bar, deck, timeline, piano roll, status
// bar) with 2,000 notes, all in view. Arg 0: idle frames; 1: the view scrolls every
// frame, so nothing painted before can be reused.
void BM_WorkbenchFrameWithPianoRoll(benchmark::State& st) {
  constexpr std::uint32_t kWidth = 1400, kHeight = 900;
  const bool scrolling = st.range(0) == 1;
  std::unique_ptr<EditorApp> editor = create_editor_app(bridge_over(busy_session(2000)), nullptr);
  EditorApp& view = *editor;
  view.apply_command(edit::TogglePianoRoll{});
  if (scrolling) view.apply_command(edit::SetZoom{1.05f});
  std::unique_ptr<ostrel::FrameSurfaceApp> app = editor::make_runner_app(std::move(editor));
  ui::Context ctx;
  app->prepare_context(ctx);
  ostrel::EditorCanvas canvas;
  double time = 0;
  auto frame = [&] {
    app->sync_context(ctx);
    ui::RawInput raw;
    raw.time = time += 1.0 / 60.0;
    raw.screen_rect = ui::Rect{{0, 0}, {static_cast<float>(kWidth), static_cast<float>(kHeight)}};
    raw.pixels_per_point = 1.0f;
    (void)canvas.draw(ctx, std::move(raw), kWidth, kHeight, [&](ui::Ui& ui) { app->update(ui); });
  };
  for (int i = 0; i < 3; ++i) frame();
  std::uint64_t scroll = 0;
  for (auto _ : st) {
    if (scrolling) view.apply_command(edit::SetScroll{scroll = scroll == 0 ? 1000 : 0});
    frame();
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
  st.counters["notes"] = static_cast<double>(view.frame()->snapshot.notes.size());
}
BENCHMARK(BM_WorkbenchFrameWithPianoRoll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
