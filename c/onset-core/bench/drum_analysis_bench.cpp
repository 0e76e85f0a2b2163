#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "onset/drum_analysis.h"
#include "onset/percussion_spectrum.h"

namespace {

constexpr std::uint32_t kRate = 44100;

// Interleaved stereo drums at 120 BPM: a low sine burst on the beats, a noise
// burst on the backbeats and a short noise tick on every eighth.
pcm::AudioBuffer drums(double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> mono(frames, 0.0f);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (std::size_t start = 0; start < frames; start += kRate / 4) {
    const std::size_t eighth = start / (kRate / 4);
    for (std::size_t i = 0; i < 6000 && start + i < frames; ++i) {
      const float t = static_cast<float>(i) / kRate;
      float v = 0.15f * std::exp(-t * 120.0f) * noise(rng);
      if (eighth % 4 == 0)
        v += 0.8f * std::exp(-t * 18.0f) *
             static_cast<float>(std::sin(2.0 * std::numbers::pi * 60.0 * t));
      if (eighth % 4 == 2) v += 0.5f * std::exp(-t * 40.0f) * noise(rng);
      mono[start + i] += v;
    }
  }
  std::vector<float> stereo(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(stereo), kRate);
}

// Three minutes of stereo at 44.1 kHz; the counter "realtime" is audio seconds
// per second of analysis, in wall time: the pass reads the take at every grid phase,
// one thread a core (the aim is at least 50; with sixteen readings of the take, one
// core alone reads well under that).
void BM_AnalyzeDrums(benchmark::State& state) {
  const double seconds = 180.0;
  const pcm::AudioBuffer audio = drums(seconds);
  for (auto _ : state) {
    auto result = onset::analyze_drums(audio, 0.62f);
    benchmark::DoNotOptimize(result);
  }
  state.counters["realtime"] = benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyzeDrums)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FrameSpectrum(benchmark::State& state) {
  const onset::PercussionFft plan;
  std::vector<float> frame(onset::kPercussionFrameSize);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (float& v : frame) v = noise(rng);
  std::vector<float> re(onset::kPercussionFftSize), im(onset::kPercussionFftSize),
      m(onset::kPercussionBins);
  for (auto _ : state) {
    onset::frame_spectrum(plan, frame, re, im, m);
    benchmark::DoNotOptimize(m.data());
  }
}
BENCHMARK(BM_FrameSpectrum);

}  // namespace
