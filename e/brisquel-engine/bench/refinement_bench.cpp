// The refinement passes over a minute of 48 kHz melody with 500 notes (250 tones of
// 240 ms, repeated in same-pitch pairs a step apart, each with an octave note
// inside it, so that every pass has seams, harmonics and groups to analyse), the
// periodicity measure, and the waveform overview of a ten-minute take.

#include <benchmark/benchmark.h>

#include <cmath>

#include "brisquel/infra/waveform/overview.h"
#include "brisquel/service/refinement.h"
#include "testing/signals.h"

namespace {

using namespace brisquel;

constexpr std::uint32_t kRate = 48000;
constexpr int kTones = 250;
constexpr std::uint64_t kToneMs = 240;

// Equal temperament around pitch 69 at 440 Hz: pitch 60 gives 440 * 2^(-9/12), about 261.6 Hz.
double hz(double pitch) {
  return 440.0 * std::exp2((pitch - 69.0) / 12.0);
}

std::uint8_t melody_pitch(int k) {
  static constexpr std::uint8_t kSteps[] = {60, 60, 61, 61, 62, 62, 61, 61};
  return kSteps[k % 8];
}

// Synthesized once, on the first call, and shared by reference afterwards. The benchmarks call it
// ahead of their timed loop, so building the audio is not measured.
const pcm::AudioBuffer& minute_of_melody() {
  static const pcm::AudioBuffer audio = [] {
    // 250 * 240 * 48000 / 1000 = 2,880,000 samples. The product before the division is 2.88e9, so
    // the 64-bit operands matter.
    std::vector<float> s(static_cast<std::size_t>(kTones) * kToneMs * kRate / 1000);
    double phase = 0.0;
    double octave = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Whole milliseconds first, then the tone index: sample 11,519 is at 239 ms and belongs to
      // tone 0, sample 11,520 at 240 ms starts tone 1.
      const int k = static_cast<int>(i * 1000 / kRate / kToneMs);
      const double f = hz(melody_pitch(k));
      // The phases accumulate from sample to sample, so the waveform stays continuous where the
      // pitch changes; computing them from the sample index would put a click at the seams.
      phase += 2.0 * M_PI * f / kRate;
      octave += 4.0 * M_PI * f / kRate;
      s[i] = static_cast<float>(0.4 * std::sin(phase) + 0.1 * std::sin(octave));
    }
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), kRate);
  }();
  return audio;
}

std::vector<DetectedNote> notes() {
  std::vector<DetectedNote> out;
  for (int k = 0; k < kTones; ++k) {
    const std::uint64_t start = k * kToneMs;
    const std::uint8_t p = melody_pitch(k);
    out.push_back({std::nullopt, start, start + kToneMs, p, 90});
    // The inner note ends 20 ms before its tone does. Tone 1 gives 240..480 and 340..460, so the
    // list stays ordered by start.
    out.push_back({std::nullopt, start + 100, start + 220, static_cast<std::uint8_t>(p + 12), 70});
  }
  return out;
}

// Zero-crossing frequency: a cheap stand-in with the detector's contract.
std::optional<double> crossings(std::span<const float> w, std::uint32_t rate,
                                const DetectorSettings& s) {
  std::optional<double> first;
  double last = 0.0;
  int count = 0;
  for (std::size_t i = 1; i < w.size(); ++i)
    if (w[i - 1] < 0.0f && w[i] >= 0.0f) {
      // Interpolates the crossing between two samples: -0.1 then 0.3 lands a quarter of the way.
      // The divisor cannot be zero, because the left sample is negative and the right one is not.
      const double pos = static_cast<double>(i - 1) + w[i - 1] / (w[i - 1] - w[i]);
      if (!first) first = pos;
      last = pos;
      ++count;
    }
  // One crossing bounds no period, and with two or more the distance divided by below is positive.
  // An empty window ends here too.
  if (count < 2) return std::nullopt;
  // N crossings enclose N - 1 periods: three crossings 100 samples apart at 48 kHz give 2 * 48000
  // / 200 = 480 Hz.
  const double f = (count - 1) * static_cast<double>(rate) / (last - *first);
  if (f < s.lowest_hz || f > s.highest_hz) return std::nullopt;
  return f;
}

template <typename Pass>
void run_pass(benchmark::State& state, Pass pass) {
  const pcm::AudioBuffer& audio = minute_of_melody();
  const pcm::CancelToken cancel;
  for (auto _ : state) {
    state.PauseTiming();
    // The pass takes its notes by move, so each iteration needs a fresh list, built while the
    // clock is stopped.
    std::vector<DetectedNote> in = notes();
    state.ResumeTiming();
    benchmark::DoNotOptimize(pass(std::move(in), audio, cancel));
  }
}

void BM_SplitHarmonicReattacks(benchmark::State& state) {
  run_pass(state, split_harmonic_reattacks);
}
void BM_TrimReleaseTails(benchmark::State& state) {
  run_pass(state, trim_release_tails);
}
void BM_GateAndJoin(benchmark::State& state) {
  run_pass(state, gate_and_join);
}
void BM_ConsolidateVibrato(benchmark::State& state) {
  // The lambda supplies the detector as the fourth argument, leaving the three-argument shape that
  // run_pass calls.
  run_pass(state, [](auto n, const auto& a, const auto& c) {
    return consolidate_vibrato(std::move(n), a, c, crossings);
  });
}
void BM_MergeSustained(benchmark::State& state) {
  run_pass(state, [](auto n, const auto& a, const auto& c) {
    return merge_sustained(std::move(n), a, c, crossings);
  });
}
void BM_RemoveHarmonicGhosts(benchmark::State& state) {
  run_pass(state, remove_harmonic_ghosts);
}

void BM_Periodicity(benchmark::State& state) {
  const pcm::AudioBuffer& audio = minute_of_melody();
  std::uint64_t t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(periodicity(audio, t, 60));
    // Moves the analysed position on each call and wraps below 59,000: 58,990 is followed by 27.
    t = (t + 37) % 59000;
  }
}

void BM_WaveformOverviewTenMinutes(benchmark::State& state) {
  const std::size_t frames = 10 * 60 * kRate;
  const pcm::AudioBuffer take(pcm::ChannelLayout::stereo(),
                              testing_support::noise(2 * frames, 3, 0.5), kRate);
  for (auto _ : state) {
    // Constructed inside the loop, so the cost of the source counts towards the result.
    const WaveformSource source(take);
    benchmark::DoNotOptimize(waveform_overview(source));
  }
}

BENCHMARK(BM_SplitHarmonicReattacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimReleaseTails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GateAndJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsolidateVibrato)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSustained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveHarmonicGhosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Periodicity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveformOverviewTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
