// Transcription speed without a model: decoding ten minutes of note-model
// activations (a melody of 0.4 s notes walking the keyboard, with noise) and the
// one-block autocorrelation pitch of 2048 samples at 44.1 kHz.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pitch/backends/simple_pitch.h"
#include "pitch/transcription/basic_pitch_decode.h"
#include "testing/signals.h"

namespace {

pitch::BasicPitchOutput ten_minutes_of_activations() {
  // 600 s at 22050 / 256 frames per second.
  const std::size_t frames = static_cast<std::size_t>(600.0 * 22050.0 / 256.0);
  const auto noise = testing_support::noise(frames * 88, 5, 0.1);
  pitch::BasicPitchOutput out;
  out.notes.resize(frames * 88);
  out.onsets.resize(frames * 88);
  for (std::size_t i = 0; i < frames * 88; ++i) {
    out.notes[i] = noise[i] > 0 ? noise[i] : -noise[i];
    out.onsets[i] = out.notes[i] * 0.5f;
  }
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t note = f / 34;  // 34 frames: about 0.4 s
    const std::size_t key = 20 + (note * 7) % 48;
    out.notes[f * 88 + key] = 0.85f;
    if (f % 34 == 0) out.onsets[f * 88 + key] = 0.95f;
  }
  return out;
}

void BM_DecodeTenMinutes(benchmark::State& state) {
  const pitch::BasicPitchOutput activations = ten_minutes_of_activations();
  for (auto _ : state) {
    auto notes = pitch::decode_basic_pitch_notes(activations, {});
    benchmark::DoNotOptimize(notes);
  }
}
BENCHMARK(BM_DecodeTenMinutes)->Unit(benchmark::kMillisecond);

void BM_EstimatePitch2048(benchmark::State& state) {
  const std::vector<float> block = testing_support::sine(440.0, 44100.0, 2048, 0.5);
  const pitch::SimplePitchSettings settings{80.0f, 1000.0f, 0.00000001f, 0.96f};
  for (auto _ : state) {
    auto estimate = pitch::estimate_pitch(block, 44100, settings);
    benchmark::DoNotOptimize(estimate);
  }
}
BENCHMARK(BM_EstimatePitch2048)->Unit(benchmark::kMicrosecond);

}  // namespace
