// The editor side of the meters: one editor frame of the scope service at 48 kHz
// (800 new frames, both 8192-point analyses), and the live report over a full history.

#include <benchmark/benchmark.h>

#include <vector>

#include "nattle/service/scope/scope_service.h"
#include "testing/signals.h"

namespace {

std::vector<nattle::ScopeFrame> noise_frames(std::size_t count, unsigned seed) {
  const std::vector<float> l = testing_support::noise(count, seed, 0.3);
  const std::vector<float> r = testing_support::noise(count, seed + 1, 0.3);
  std::vector<nattle::ScopeFrame> frames(count);
  for (std::size_t i = 0; i < count; ++i) frames[i] = {l[i], r[i], 0.5f * l[i], 0.5f * r[i]};
  return frames;
}

void BM_ScopeUpdateOneEditorFrame(benchmark::State& state) {
  nattle::MeterChannel channel(16384, 64, 256);
  channel.set_sample_rate(48000);
  nattle::ScopeService scope;
  std::vector<nattle::ScopeFrame> frames = noise_frames(800, 1);
  for (auto _ : state) {
    channel.samples().push_slice(frames);
    benchmark::DoNotOptimize(scope.update(channel));
  }
}
BENCHMARK(BM_ScopeUpdateOneEditorFrame)->Unit(benchmark::kMillisecond);

void BM_LiveReportSixtyBlocks(benchmark::State& state) {
  nattle::LiveHistory history(48000);
  nattle::StereoBands bands{};
  for (auto& b : bands) b = {1e-3f, 1e-3f, 5e-4f};
  const std::vector<nattle::ScopeFrame> frames = noise_frames(60 * 4800, 3);
  history.push(frames, bands, false);
  for (auto _ : state) benchmark::DoNotOptimize(nattle::live_report(history));
}
BENCHMARK(BM_LiveReportSixtyBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
