/*
 * Times two steps of the keyboard audio analysis on generated tones: classifying single notes
 * against a mix and its stem, and gating ten minutes of mono audio. The audio and the evidence are
 * prepared before the loops, which keeps their cost out of the time.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dovrel/service/keyboard_evidence.h"
#include "dovrel/service/piano_transcription.h"

namespace {

constexpr std::uint32_t kRate = 22050;

std::vector<float> tones(double seconds, double hz) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The envelope restarts each second, falling from 0.3 to about 0.04, while the sine's phase
    // runs on.
    x[i] = static_cast<float>(0.3 * std::exp(-2.0 * std::fmod(t, 1.0)) *
                              std::sin(2 * std::numbers::pi * hz * t));
  }
  return x;
}

void BM_ClassifyNote(benchmark::State& state) {
  const auto stem = tones(60.0, 440.0);
  auto mix = tones(60.0, 330.0);
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += stem[i];
  const dovrel::KeyboardEvidence evidence(mix, stem, kRate);
  pitch::TranscribedNote note;
  note.pitch = 69;
  note.confidence = 0.6f;
  std::uint64_t start = 0;
  for (auto _ : state) {
    note.start_ms = start;
    // 997 shares no factor with 59000, so every millisecond below 59 s comes up once before any
    // repeats, and at least one second of audio follows each start.
    start = (start + 997) % 59000;
    benchmark::DoNotOptimize(evidence.classify(note, 0.5f));
  }
}
BENCHMARK(BM_ClassifyNote)->Unit(benchmark::kMicrosecond);

void BM_GateTenMinutes(benchmark::State& state) {
  const pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), tones(600.0, 261.6), kRate);
  for (auto _ : state) {
    auto gated = dovrel::gate_keyboard_audio(audio);
    benchmark::DoNotOptimize(gated);
  }
}
BENCHMARK(BM_GateTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
