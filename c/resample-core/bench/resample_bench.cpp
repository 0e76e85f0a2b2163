#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "pcm/audio_buffer.h"
#include "resample/convert.h"
#include "resample/prepared_source.h"
#include "resample/sinc_kernel.h"
#include "resample/window_render.h"
#include "testing/signals.h"

namespace {

constexpr std::size_t kMinute = 44100 * 60;

pcm::AudioBuffer minute_stereo() {
  return pcm::AudioBuffer(
      pcm::ChannelLayout::stereo(),
      testing_support::interleave(
          {testing_support::sine(440.0, 44100.0, kMinute), testing_support::noise(kMinute, 3)}),
      44100);
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// 60 s of stereo 44.1 → 48 kHz in one run; items are output frames.
void BM_ResampleToRateMinuteStereo(benchmark::State& state) {
  const auto source = minute_stereo();
  for (auto _ : state) benchmark::DoNotOptimize(resample::resample_to_rate(source, 48000));
  state.SetItemsProcessed(state.iterations() * 48000 * 60);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ResampleToRateMinuteStereo)->Unit(benchmark::kMillisecond);

// The same minute prepared in 4096-frame chunks into left and right planes.
void BM_ResampleToStereoMinute(benchmark::State& state) {
  const auto source = minute_stereo();
  for (auto _ : state) {
    std::vector<float> left, right;
    left.reserve(48000 * 60);
    right.reserve(48000 * 60);
    benchmark::DoNotOptimize(resample::resample_to_stereo(source, 48000, 48000 * 60, left, right));
  }
  state.SetItemsProcessed(state.iterations() * 48000 * 60);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ResampleToStereoMinute)->Unit(benchmark::kMillisecond);

// Five cutoffs in turn, one more than the process keeps: every call builds a table.
void BM_KernelBuild(benchmark::State& state) {
  const double ratios[] = {0.25, 0.5, 0.6, 0.7, 0.8};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(resample::SincKernel::build(ratios[next]));
    next = (next + 1) % 5;
  }
}
BENCHMARK(BM_KernelBuild)->Unit(benchmark::kMicrosecond);

// The same ratio again: the kept table.
void BM_KernelKept(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(resample::SincKernel::build(48000.0 / 44100.0));
}
BENCHMARK(BM_KernelKept)->Unit(benchmark::kMicrosecond);

// Planning a selection at output frame 10^9 costs a few operations per binade.
void BM_PlanSelectionAtOneBillion(benchmark::State& state) {
  const std::uint64_t frames = 2'000'000'000ull;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        resample::resample_selection(44100, frames, 48000, 1'000'000'000ull, 1'000'004'096ull));
}
BENCHMARK(BM_PlanSelectionAtOneBillion)->Unit(benchmark::kMicrosecond);

void BM_ResamplingImpactAtOneBillion(benchmark::State& state) {
  const std::uint64_t frames = 2'000'000'000ull;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        resample::resampling_impact(44100, frames, 48000, 1'000'000'000ull, 1'000'001'000ull));
}
BENCHMARK(BM_ResamplingImpactAtOneBillion)->Unit(benchmark::kMicrosecond);

}  // namespace
