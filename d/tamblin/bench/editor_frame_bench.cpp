// One frame of the idle editor workspace at 980 x 640 points, scale 1 and 2: the
// toolkit frame, rasterizing, and the frame surface's present (RGBA conversion and the
// host's callback, which copies the pixels). The budget is 16 ms per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ostrel/hosting/editor_canvas.h"
#include "shell/editor/embedded/editor_host_link.h"
#include "shell/editor/embedded/editor_runner.h"
#include "shell/editor/embedded/surface_runner.h"
#include "state/editor/painter.h"
#include "ui/context.h"

namespace {

using namespace tamblin;
using namespace vst3::abi;

struct HostCopy {
  std::vector<std::uint8_t> pixels;
};

void present(void* c, const std::uint8_t* p, std::uint32_t w, std::uint32_t h) {
  auto& copy = static_cast<HostCopy*>(c)->pixels;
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

void BM_IdleWorkspaceFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0));
  const auto width = static_cast<std::uint32_t>(980 * scale);
  const auto height = static_cast<std::uint32_t>(640 * scale);
  PluginEngineServices services;
  services.start_worker = false;
  auto link = std::make_shared<editor::EditorHostLink>(
      make_plugin_engine(kPluginStartRate, std::move(services)),
      std::make_shared<plugin::HandlerSlot>());
  editor::EditorState app(link);
  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  HostCopy copy;
  const FrameSurfaceDescriptor descriptor{
      kFrameSurfaceVersion, sizeof(FrameSurfaceDescriptor), &copy, &present, &poll, &wait, &cursor};
  auto host = editor::make_surface_host(descriptor);
  for (auto _ : state) {
    app.sync_context(ctx);
    const auto result = editor::render_frame(app, ctx, canvas, width, height, scale, {});
    host->present(canvas.pixels(), width, height);
    benchmark::DoNotOptimize(result.cursor);
    benchmark::DoNotOptimize(copy.pixels.data());
  }
}
BENCHMARK(BM_IdleWorkspaceFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
