/*
 * Times the mono mixdown, splicing and level accumulation over ten minutes of stereo sine tones at
 * 48 kHz. Each benchmark builds its input before the timed loop, so synthesis is not measured.
 * Throughput counts frames, so a left and right pair is one item.
 */
#include <benchmark/benchmark.h>

#include "pcm/audio_buffer.h"
#include "pcm/level_pyramid.h"
#include "testing/signals.h"

namespace {

constexpr std::size_t kTenMinutes = 48000 * 600;

pcm::AudioBuffer ten_minutes_stereo() {
  auto left = testing_support::sine(440.0, 48000.0, kTenMinutes);
  auto right = testing_support::sine(660.0, 48000.0, kTenMinutes);
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                          testing_support::interleave({left, right}), 48000);
}

void BM_ToMono(benchmark::State& state) {
  const auto buffer = ten_minutes_stereo();
  for (auto _ : state) benchmark::DoNotOptimize(buffer.to_mono());
  state.SetItemsProcessed(state.iterations() * kTenMinutes);
}
BENCHMARK(BM_ToMono)->Unit(benchmark::kMillisecond);

void BM_SpliceRegions(benchmark::State& state) {
  const auto buffer = ten_minutes_stereo();
  const auto half_a = *buffer.slice_frames(0, kTenMinutes / 2);
  const auto half_b = *buffer.slice_frames(kTenMinutes / 2, kTenMinutes);
  // The halves are const lvalues, so each SplicePiece only borrows them and no samples are copied
  // before the splice itself.
  for (auto _ : state) benchmark::DoNotOptimize(pcm::AudioBuffer::splice_regions({half_a, half_b}));
  state.SetItemsProcessed(state.iterations() * kTenMinutes);
}
BENCHMARK(BM_SpliceRegions)->Unit(benchmark::kMillisecond);

void BM_LevelPyramidPush(benchmark::State& state) {
  const auto buffer = ten_minutes_stereo();
  for (auto _ : state) {
    // finish() is called on an rvalue, so each iteration needs a new accumulator and its
    // construction is timed too.
    pcm::LevelAccumulator acc(kTenMinutes, 4096, 2);
    acc.push_interleaved(buffer.samples);
    benchmark::DoNotOptimize(std::move(acc).finish());
  }
  state.SetItemsProcessed(state.iterations() * kTenMinutes);  // frames/s
}
BENCHMARK(BM_LevelPyramidPush)->Unit(benchmark::kMillisecond);

}  // namespace
