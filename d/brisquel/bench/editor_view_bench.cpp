// One frame of the synthesizer's editor view at 860 x 480 points, scale 1 and 2
// (860 x 480 and 1720 x 960 pixels): the installed title frame through the toolkit,
// rasterizing, and the frame surface's present (RGBA conversion and the program's
// callback, which copies the pixels). The budget is 16 ms per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/editor_runners.h"
#include "plugin/abi/plugin_view.h"
#include "shell/editor/frame_editor.h"
#include "ui/context.h"

namespace {

using namespace brisquel;
using namespace vst3::abi;

struct ProgramCopy {
  std::vector<std::uint8_t> pixels;
};

void present(void* c, const std::uint8_t* p, std::uint32_t w, std::uint32_t h) {
  auto& copy = static_cast<ProgramCopy*>(c)->pixels;
  copy.resize(std::size_t{w} * h * 4);
  std::memcpy(copy.data(), p, copy.size());
}
std::uint32_t poll(void*, EditorInputEvent*, std::uint32_t) {
  return 0;
}
std::uint8_t wait(void*, std::uint32_t) {
  return 0;
}
void cursor(void*, std::uint32_t) {}

void BM_EditorFrameAndPresent(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0));
  const std::uint32_t width = plugin::kViewWidth * static_cast<std::uint32_t>(scale);
  const std::uint32_t height = plugin::kViewHeight * static_cast<std::uint32_t>(scale);
  auto bridge = std::make_shared<plugin::EditorBridge>(
      std::make_shared<plugin::LockedEngine>(EngineParts{}),
      std::make_shared<plugin::HandlerSlot>());
  auto app = editor::make_runner_app(editor::make_drawing_editor(bridge, editor::draw_title_frame));
  ui::Context ctx;
  app->prepare_context(ctx);
  ostrel::EditorCanvas canvas;
  ProgramCopy copy;
  const FrameSurfaceDescriptor descriptor{
      kFrameSurfaceVersion, sizeof(FrameSurfaceDescriptor), &copy, &present, &poll, &wait, &cursor};
  auto host = ostrel::make_surface_host(descriptor, editor::kSurfaceInputRules);
  for (auto _ : state) {
    app->sync_context(ctx);
    const auto result = ostrel::draw_editor_frame(ctx, canvas, width, height, scale, {},
                                                  [&](ui::Ui& ui) { app->update(ui); });
    host->present(canvas.pixels(), width, height);
    benchmark::DoNotOptimize(result.cursor);
    benchmark::DoNotOptimize(copy.pixels.data());
  }
}
BENCHMARK(BM_EditorFrameAndPresent)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
