// Note analysis speed over a ten-minute vocal-like line (37,500 pitch frames at
// 48 kHz): segmentation with the onset flux computed from the audio, with a cached
// note spectrum, and the note spectrum itself.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "pitch/notes/analysis/note_segmentation.h"
#include "pitch/notes/analysis/note_spectrum.h"
#include "pitch_test/note_tracks.h"

namespace {

constexpr std::size_t kFrames = 37'500;  // 10 minutes of 16 ms frames
constexpr std::uint32_t kRate = 48000;

// Phrases of steady notes, vibrato, slides and short gaps over a few pitches.
const pitch::PitchTrack& ten_minute_track() {
  static const pitch::PitchTrack track = [] {
    pitch_test::TrackBuilder b(kRate);
    const float pitches[] = {196.0f, 220.0f, 246.9f, 261.6f, 293.7f, 329.6f, 293.7f, 246.9f};
    // One round adds 30 + 45 + 8 + 25 + 6 = 114 frames. The loop stops after 329 rounds with
    // 37,506 frames, and the resize below cuts the 6 too many, which are the closing silence.
    for (std::size_t k = 0; b.frames() < kFrames; ++k) {
      const float a = pitches[k % 8], c = pitches[(k + 3) % 8];
      b.hold(30, a).vibrato(45, c, 5.5, 60.0).slide(8, c, a).hold(25, a).silence(6);
      // Twenty frames before the end is inside the last 25-frame hold, as just 6 silent frames
      // follow it. The dip therefore splits a steady pitch, with no pitch change to mark the new
      // note.
      b.level(b.frames() - 20, -28.0f);  // a re-attack by a level dip
    }
    pitch::PitchTrack t = b.build();
    t.frames.resize(kFrames);
    // The source length has to match the trimmed track: 256 samples at 16 kHz are 16 ms, or 768
    // frames at 48 kHz, which gives 28,800,000. The audio below takes its size from this value.
    t.source_frames = *pitch::source_position_of(256 * kFrames, kRate, 16000);
    return t;
  }();
  return track;
}

// A tone that follows the track's pitch (silent where unvoiced).
const pcm::AudioBuffer& ten_minute_audio() {
  static const pcm::AudioBuffer audio = [] {
    const pitch::PitchTrack& track = ten_minute_track();
    std::vector<float> x(track.source_frames);
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Sample i belongs to frame i / 768; the clamp keeps the index valid at the end of the
      // track.
      const auto& f = track.frames[std::min<std::size_t>(i / 768, kFrames - 1)];
      // The buffer starts as zeros, so skipping leaves silence. The phase stands still as well and
      // goes on from the same value at the next voiced sample.
      if (!f.pitch) continue;
      phase += 2.0 * std::numbers::pi * f.pitch->hz() / kRate;
      x[i] = static_cast<float>(0.3 * std::sin(phase) + 0.1 * std::sin(3.0 * phase));
    }
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), kRate);
  }();
  return audio;
}

// Shared by both segmentation benchmarks, so that their times differ by how the onset flux is
// obtained and not by the settings.
constexpr pitch::NoteSplitSettings kDefaults{3, 75.0f, 7.0f};

void BM_SegmentTenMinutesWithAudio(benchmark::State& state) {
  const auto& track = ten_minute_track();
  // The first call builds the audio, and through it the track if needed; fetching both here keeps
  // that out of the timing.
  const auto& audio = ten_minute_audio();
  for (auto _ : state) {
    auto s =
        pitch::analyze_notes_with_audio(track, audio, std::nullopt, kDefaults, pcm::CancelToken());
    if (!s) state.SkipWithError(pitch::error_text(s.error()).c_str());
    benchmark::DoNotOptimize(s);
    // Assigned anew on each pass, not summed, so the report shows the note count of a single run.
    state.counters["notes"] = s ? static_cast<double>(s->notes.size()) : 0.0;
  }
}
BENCHMARK(BM_SegmentTenMinutesWithAudio)->Unit(benchmark::kMillisecond);

void BM_SegmentTenMinutesWithSpectrum(benchmark::State& state) {
  const auto& track = ten_minute_track();
  // Computed once before the loop, as a caller with a cached spectrum would have it.
  // BM_NoteSpectrumTenMinutes48k measures this step by itself.
  auto spectrum = pitch::NoteSpectrum::analyze(track, ten_minute_audio(), pcm::CancelToken());
  if (!spectrum) {
    state.SkipWithError(pitch::error_text(spectrum.error()).c_str());
    return;
  }
  for (auto _ : state) {
    auto s = pitch::analyze_notes_with_spectrum(track, *spectrum, std::nullopt, kDefaults,
                                                pcm::CancelToken());
    if (!s) state.SkipWithError(pitch::error_text(s.error()).c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SegmentTenMinutesWithSpectrum)->Unit(benchmark::kMillisecond);

void BM_NoteSpectrumTenMinutes48k(benchmark::State& state) {
  const auto& track = ten_minute_track();
  const auto& audio = ten_minute_audio();
  for (auto _ : state) {
    auto s = pitch::NoteSpectrum::analyze(track, audio, pcm::CancelToken());
    if (!s) state.SkipWithError(pitch::error_text(s.error()).c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_NoteSpectrumTenMinutes48k)->Unit(benchmark::kMillisecond);

}  // namespace
