// A frame's way through the frame surface: the plug-in's present (copy in) and the
// host's take (copy out) of one 980 × 620 frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vst3host/embedded_editor.h"

static void BM_PresentAndTakeFrame(benchmark::State& state) {
  constexpr std::uint32_t kWidth = 980, kHeight = 620;
  auto surface = vst3host::EditorSurface::create(1.0f, [] {});
  const vst3::abi::FrameSurfaceDescriptor d = surface->descriptor();
  const std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4, 0x5a);
  std::uint64_t serial = 0;
  for (auto _ : state) {
    d.present_frame(d.context, pixels.data(), kWidth, kHeight);
    auto frame = surface->take(serial);
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * pixels.size());
}
BENCHMARK(BM_PresentAndTakeFrame);
