// One frame of the idle transcription editor as the frame-surface loop draws it: the
// editor's update with the whole workspace, the toolkit's tessellation, the software
// rasterizer and the copy a present makes, at 860 x 480 points, scale 1 and 2.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "ostrel/hosting/editor_canvas.h"
#include "plugin/abi/editor_bridge.h"
#include "shell/editor/frame_editor.h"
#include "state/editor_state.h"
#include "ui/context.h"

namespace {

using namespace dovrel;

void BM_IdleEditorFrame(benchmark::State& st) {
  const float scale = static_cast<float>(st.range(0));
  const auto width = static_cast<std::uint32_t>(860 * scale);
  const auto height = static_cast<std::uint32_t>(480 * scale);
  auto bridge = std::make_shared<plugin::EditorBridge>(
      std::make_shared<plugin::LockedProcessor>(installed_worker_conversions()),
      std::make_shared<vst3::abi::ComponentHandlerSlot>());
  std::unique_ptr<ostrel::FrameSurfaceApp> app =
      editor::make_runner_app(EditorState::create(bridge));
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
  for (int i = 0; i < 3; ++i) frame();  // fonts, language, the engraving and the atlas once
  for (auto _ : st) {
    frame();
    benchmark::DoNotOptimize(presented.data());
  }
  // What a present showed: a workspace, not one colour.
  std::set<std::uint32_t> colours(presented.begin(), presented.end());
  st.counters["colours"] = static_cast<double>(colours.size());
}
BENCHMARK(BM_IdleEditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
