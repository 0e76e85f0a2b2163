// Transcription speed without a model: decoding ten minutes of note-model
// activations (a melody of 0.4 s notes walking the keyboard, with noise), ten
// minutes of piano-model activations in its 5 s decoding steps, and the
// one-block autocorrelation pitch of 2048 samples at 44.1 kHz.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pitch/backends/simple_pitch.h"
#include "pitch/transcription/basic_pitch_decode.h"
#include "pitch/transcription/piano_notes.h"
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

void BM_PianoDecodeTenMinutes(benchmark::State& state) {
  // One 10 s segment's matrices, decoded 120 times as the middle halves of
  // consecutive segments are: 60,000 frames of 88 keys.
  constexpr std::size_t kFrames = 1001;
  const auto noise = testing_support::noise(kFrames * 88, 7, 0.05);
  std::vector<float> onsets(kFrames * 88), offsets(kFrames * 88), activity(kFrames * 88),
      velocity(kFrames * 88, 0.5f);
  for (std::size_t i = 0; i < kFrames * 88; ++i) {
    const float n = noise[i] > 0 ? noise[i] : -noise[i];
    onsets[i] = n;
    offsets[i] = n;
    activity[i] = 0.2f + n;
  }
  for (std::size_t f = 0; f < kFrames; f += 40) {
    const std::size_t key = 20 + (f / 40 * 5) % 48;
    onsets[f * 88 + key] = 0.9f;
    for (std::size_t g = f + 30; g < std::min(f + 34, kFrames); ++g) activity[g * 88 + key] = 0.0f;
  }
  const pitch::PianoActivations segment{onsets, offsets, activity, velocity, kFrames};
  for (auto _ : state) {
    pitch::PianoNoteDecoder decoder(0.5f);
    for (std::uint64_t s = 0; s < 120; ++s) decoder.decode_frames(segment, s * 500, 250, 750);
    auto notes = decoder.finish(600000);
    benchmark::DoNotOptimize(notes);
  }
}
BENCHMARK(BM_PianoDecodeTenMinutes)->Unit(benchmark::kMillisecond);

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
