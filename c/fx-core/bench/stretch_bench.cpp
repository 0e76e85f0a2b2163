#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "fx/phase_vocoder.h"
#include "fx/pitch_shifter.h"
#include "testing/signals.h"

namespace {

void BM_PitchShifterTwoChannels(benchmark::State& state) {
  // A channel pair at a fifth up, as live playback runs it (its taps' jumps searched).
  fx::PitchShifter shifter(48000.0f, 2);
  shifter.set_semitones(7.0f);
  const auto input = testing_support::sine(330.0, 48000.0, 4800, 0.5);
  for (auto _ : state) {
    for (float x : input) {
      float left = x, right = -x;
      shifter.process_pair(left, right);
      benchmark::DoNotOptimize(left);
      benchmark::DoNotOptimize(right);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));  // frames
}
BENCHMARK(BM_PitchShifterTwoChannels);

void BM_PhaseVocoderSixtySecondsMono(benchmark::State& state) {
  const auto input = testing_support::noise(48000 * 60, 5, 0.4);
  for (auto _ : state) {
    fx::PhaseVocoder vocoder(48000.0f, 2048);
    vocoder.set_ratio(1.25f);
    vocoder.set_analysis_hop(512);
    auto out = vocoder.push(input);
    auto tail = vocoder.finish();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(tail.data());
  }
}
BENCHMARK(BM_PhaseVocoderSixtySecondsMono)->Unit(benchmark::kMillisecond)->Iterations(1);

// A stereo minute at 1.25x as the export stretches it (both channels in one vocoder),
// beside the road that stretches each channel on its own: the joint road's time
// over the per-channel one is the ratio users pay for keeping the image.
const std::vector<std::vector<float>>& stereo_minute() {
  static const std::vector<std::vector<float>> channels = {
      testing_support::noise(48000 * 60, 5, 0.4), testing_support::noise(48000 * 60, 6, 0.4)};
  return channels;
}

void BM_PhaseVocoderSixtySecondsStereoTogether(benchmark::State& state) {
  const auto& input = stereo_minute();
  const std::span<const float> spans[] = {input[0], input[1]};
  for (auto _ : state) {
    fx::PhaseVocoder vocoder(48000.0f, 2048, 2);
    vocoder.set_ratio(1.25f);
    vocoder.set_analysis_hop(512);
    auto out = vocoder.push_channels(spans);
    auto tail = vocoder.finish_channels();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(tail.data());
  }
}
BENCHMARK(BM_PhaseVocoderSixtySecondsStereoTogether)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PhaseVocoderSixtySecondsStereoApart(benchmark::State& state) {
  const auto& input = stereo_minute();
  for (auto _ : state) {
    for (const auto& channel : input) {
      fx::PhaseVocoder vocoder(48000.0f, 2048);
      vocoder.set_ratio(1.25f);
      vocoder.set_analysis_hop(512);
      auto out = vocoder.push(channel);
      auto tail = vocoder.finish();
      benchmark::DoNotOptimize(out.data());
      benchmark::DoNotOptimize(tail.data());
    }
  }
}
BENCHMARK(BM_PhaseVocoderSixtySecondsStereoApart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
