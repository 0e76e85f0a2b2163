// One frame of the attached pitch editor and its present, as the frame-surface thread
// runs it: the editor application (snapshot of a two-note take, the workspace page,
// the dispatch), the CPU rasterizer and the RGBA hand-over to the program, at the view's
// 920 x 520 points at scale 1 and 2. "Idle" draws an unchanged editor; "changed" moves
// the engine before each frame (the loop switched), so the snapshot is rebuilt with it.

#include <benchmark/benchmark.h>

#include <memory>

#include "editor/two_note_take.h"
#include "ostrel/hosting/editor_runners.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "shell/surface_editor.h"
#include "state/editor_app.h"
#include "state/editor_bridge.h"
#include "testing/temp_dir.h"
#include "ui/context.h"
#include "vst3/abi/frame_surface.h"

namespace {

using namespace ludmark;

struct PresentCount {
  std::size_t presents = 0;
  static void present(void* user, const std::uint8_t*, std::uint32_t, std::uint32_t) {
    ++static_cast<PresentCount*>(user)->presents;
  }
  static std::uint32_t poll(void*, vst3::abi::EditorInputEvent*, std::uint32_t) { return 0; }
  static std::uint8_t wait(void*, std::uint32_t) { return 0; }
  static void cursor(void*, std::uint32_t) {}
};

void editor_frame(benchmark::State& state, float scale, bool changed) {
  testing_support::TempDir dir;
  auto processor = std::make_shared<plugin::LockedProcessor>(std::nullopt);
  ludmark::testing::load_two_note_take(*processor);
  auto bridge = std::make_shared<editor::EditorBridge>(
      processor, std::make_shared<plugin::ComponentHandlerSlot>());
  editor::EditorAppParts parts;
  parts.presets_file = dir.path() / "presets.tsv";
  editor::EditorApp app(bridge, std::move(parts));
  PresentCount count;
  const vst3::abi::FrameSurfaceDescriptor descriptor{vst3::abi::kFrameSurfaceVersion,
                                                     sizeof(vst3::abi::FrameSurfaceDescriptor),
                                                     &count,
                                                     &PresentCount::present,
                                                     &PresentCount::poll,
                                                     &PresentCount::wait,
                                                     &PresentCount::cursor};
  auto host = ostrel::make_surface_host(descriptor, editor::kSurfaceInputRules);
  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  const auto width = static_cast<std::uint32_t>(920 * scale);
  const auto height = static_cast<std::uint32_t>(520 * scale);
  const auto frame = [&] {
    app.prepare(ctx);
    (void)ostrel::draw_editor_frame(ctx, canvas, width, height, scale, {},
                                    [&](ui::Ui& ui) { app.update(ui); });
    host->present(canvas.pixels(), width, height);
  };
  // The first frames install fonts and fill the glyph atlas.
  for (int i = 0; i < 3; ++i) frame();
  editor::EditorRequest loop;
  loop.code = editor::RequestCode::ToggleLoop;
  for (auto _ : state) {
    if (changed) bridge->post_command(loop);
    frame();
  }
  state.counters["presents"] = static_cast<double>(count.presents);
  state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}

void BM_EditorFrame920x520Idle(benchmark::State& s) {
  editor_frame(s, 1.0f, false);
}
void BM_EditorFrame920x520Changed(benchmark::State& s) {
  editor_frame(s, 1.0f, true);
}
void BM_EditorFrame1840x1040Idle(benchmark::State& s) {
  editor_frame(s, 2.0f, false);
}
void BM_EditorFrame1840x1040Changed(benchmark::State& s) {
  editor_frame(s, 2.0f, true);
}
BENCHMARK(BM_EditorFrame920x520Idle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame920x520Changed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame1840x1040Idle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame1840x1040Changed)->Unit(benchmark::kMillisecond);

}  // namespace
