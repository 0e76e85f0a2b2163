/*
 * Times two stages of the note analysis on synthetic input: the rhythm refinement alone on 120,000
 * notes, and the whole recording pipeline on one minute of generated audio. Large inputs are built
 * once before each loop, while the project copy, the cancel token and the progress object are made
 * afresh inside it and so count in the time.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dovrel/service/analysis_pipeline.h"
#include "dovrel/service/rhythm.h"

namespace {

constexpr std::uint32_t kRate = 22050;

void BM_RefineRhythm(benchmark::State& state) {
  std::vector<pitch::TranscribedNote> notes(120'000);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // A start every 15 ms puts the last one, i = 119,999, at 1,799,985 ms, just inside the 1800 s
    // project; lengths of 100 ms keep about seven notes sounding at once.
    notes[i].start_ms = i * 15;
    notes[i].end_ms = i * 15 + 100;
    notes[i].pitch = static_cast<std::uint8_t>(40 + i % 40);
  }
  dovrel::Project base("B");
  base.end_tick = base.clock.tick_at_seconds(1800.0);
  for (auto _ : state) {
    dovrel::Project p = base;
    dovrel::refine_rhythm(p, notes, {}, kRate);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_RefineRhythm)->Unit(benchmark::kMillisecond);

// The pipeline over 60 s of notes every half second, the model runs answered
// by fixed notes so that only the engine's own steps are measured.
void BM_PipelineSixtySeconds(benchmark::State& state) {
  std::vector<float> x(60 * kRate, 0.0f);
  dovrel::NoteList notes;
  // With 119 notes the last half second stays silent: k = 118 fills samples 1,300,950 to 1,311,974
  // of 1,323,000.
  for (std::size_t k = 0; k < 119; ++k) {
    const auto s = k * kRate / 2;
    for (std::size_t i = 0; i < kRate / 2; ++i)
      x[s + i] = static_cast<float>(0.3 * std::exp(-5.0 * i / kRate) *
                                    std::sin(2 * std::numbers::pi * 261.6 * i / kRate));
    pitch::TranscribedNote n;
    n.start_ms = k * 500;
    n.end_ms = k * 500 + 400;
    n.pitch = 60;
    n.velocity = 90;
    n.confidence = 0.9f;
    notes.push_back(n);
  }
  const dovrel::Track track =
      dovrel::Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), x, kRate));
  dovrel::AnalysisModels models;
  // Holds `notes` by reference and returns a copy on each call, so `notes` has to outlive
  // `models`.
  models.keyboard.transcribe = [&](const pcm::AudioBuffer&, float, const pitch::ProgressSink&)
      -> std::expected<dovrel::NoteList, pitch::TranscriptionError> { return notes; };
  models.keyboard.detect_passages = [](const pcm::AudioBuffer&)
      -> std::expected<std::vector<std::uint8_t>, pitch::TranscriptionError> {
    return std::vector<std::uint8_t>{1};
  };
  for (auto _ : state) {
    pcm::CancelToken cancel;
    dovrel::AnalysisProgress progress;
    auto p = dovrel::analyze_recording(track, "Bench", {}, cancel, progress, models);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_PipelineSixtySeconds)->Unit(benchmark::kMillisecond);

}  // namespace
