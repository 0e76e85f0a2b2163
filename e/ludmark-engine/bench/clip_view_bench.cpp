// The whole canvas view of a clip of 30,000 pitch frames (8 minutes at 16 ms)
// with 300 notes corrected toward C major and one harmony voice.

#include <benchmark/benchmark.h>

#include <cmath>

#include "ludmark/service/render/contour.h"
#include "one_take.h"

namespace {

constexpr std::uint64_t kFrames = 30'000;
constexpr std::uint64_t kHop = ludmark::testing::kTakeHop;

pitch::PitchHz hz(double midi) {
  return *pitch::PitchHz::from_hz(static_cast<float>(440.0 * std::exp2((midi - 69.0) / 12.0)));
}

void BM_BuildClipView(benchmark::State& state) {
  ludmark::Project project = *ludmark::Project::create("song", 48000);
  const ludmark::TrackId track{base::Uuid{1, 1}};
  const ludmark::AudioAsset asset =
      ludmark::testing::add_one_take(project, track, kFrames * kHop);
  project.tuning.rules =
      harmony::TargetRules::for_scale(harmony::Scale{0, harmony::ScaleKind::Major});
  project.correction.center = 1.0f;
  pitch::VoiceSpec voice;
  voice.id = 1;
  voice.asset = asset.id.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{4};
  project.tracks[0].clips[0].voices.push_back(voice);

  ludmark::AnalysisResult analysis;
  ludmark::testing::begin_take_analysis(analysis, asset);
  analysis.notes = {48000, asset.source_frames, {}, 1};
  constexpr std::uint64_t kNoteFrames = kFrames / 300;
  for (std::uint64_t k = 0; k < kFrames; ++k) {
    // Each block of 100 frames holds one pitch, 57.3 to 61.3 in turn. All lie 0.3 semitones above
    // a key, and 58 and 61 are not in C major.
    const double midi = 57.0 + static_cast<double>((k / kNoteFrames) % 5) + 0.3;
    analysis.pitch.frames.push_back({k * 256, k * kHop, 0.0, 0.9f, 0.9f, hz(midi), -12.0f});
  }
  for (std::uint64_t n = 0; n < 300; ++n) {
    // The same formula as for the frames, so that each note agrees with the contour beneath it.
    const double midi = 57.0 + static_cast<double>(n % 5) + 0.3;
    // Each note starts one hop into its slot, which leaves a gap of one hop between neighbours:
    // note 1 covers hops 1 to 100, note 2 hops 101 to 200.
    analysis.notes.notes.push_back({pitch::NoteId{n + 1},
                                    {n * kNoteFrames * kHop + kHop, (n + 1) * kNoteFrames * kHop},
                                    hz(midi),
                                    0.9f,
                                    {},
                                    {}});
  }
  // The ids 1 to 300 are taken, so the next free one is 301.
  analysis.notes.next_id = 301;
  const pcm::CancelToken cancel;
  for (auto _ : state) {
    auto view =
        ludmark::build_clip_view(project, track, project.tracks[0].clips[0], analysis, cancel);
    // A failed build ends the run with its error text instead of timing the failure path.
    if (!view) return state.SkipWithError(view.error().text().c_str());
    benchmark::DoNotOptimize(view->notes.size());
  }
}
BENCHMARK(BM_BuildClipView)->Unit(benchmark::kMillisecond);

}  // namespace
