// The change set after a one-note edit in a project of 20 clips × 2,000 notes
// (four tracks of five clips, each clip its own 48 kHz take): the comparison runs
// on the editing thread after every commit.

#include <benchmark/benchmark.h>

#include <string>

#include "ludmark/domain/project/changes.h"

namespace {

ludmark::Project big_project() {
  constexpr std::uint64_t kNotes = 2000;
  constexpr std::uint64_t kNoteFrames = 4800;
  // Notes of 4,800 frames alternate with gaps of the same length, so a take has 19,200,000 frames,
  // or 400 s.
  constexpr std::uint64_t kFrames = kNotes * kNoteFrames * 2;
  ludmark::Project p = *ludmark::Project::create("bench", 48000);
  p.tuning.automatic = false;
  for (std::uint64_t t = 0; t < 4; ++t) {
    ludmark::Track track;
    track.id = ludmark::TrackId{base::Uuid{1, t + 1}};
    track.name = "track " + std::to_string(t);
    for (std::uint64_t c = 0; c < 5; ++c) {
      // Numbers the clips 1 to 20 across the tracks, so that asset ids, clip ids and paths are all
      // distinct.
      const std::uint64_t n = t * 5 + c + 1;
      p.assets.push_back({ludmark::AssetId{base::Uuid{0, n}},
                          "/takes/" + std::to_string(n) + ".wav",
                          {kFrames * 4, std::string(64, 'a')},
                          48000,
                          1,
                          kFrames});
      // Created from the asset just pushed, and placed so that the five clips of a track follow
      // one another without a gap.
      ludmark::Clip clip = ludmark::Clip::create(p.assets.back(), "take", c * kFrames);
      clip.id = ludmark::ClipId{base::Uuid{2, n}};
      pitch::NoteSequence notes{48000, kFrames, {}, kNotes + 1};
      notes.notes.reserve(kNotes);
      for (std::uint64_t k = 0; k < kNotes; ++k)
        notes.notes.push_back({pitch::NoteId{k + 1},
                               {k * 2 * kNoteFrames, k * 2 * kNoteFrames + kNoteFrames},
                               *pitch::PitchHz::from_hz(200.0f + static_cast<float>(k % 50)),
                               0.9f,
                               {},
                               {}});
      clip.notes = std::move(notes);
      track.clips.push_back(std::move(clip));
    }
    p.tracks.push_back(std::move(track));
  }
  return p;
}

void BM_ChangesAfterOneNoteEdit(benchmark::State& state) {
  const ludmark::ProjectState before(big_project());
  // Starting from a copy keeps every id equal on both sides, so the single edit below is the only
  // difference to be found.
  ludmark::ProjectState after = before;
  // This is clip 14, and note 1000 covers frames 9,590,400 to 9,595,200 of its take.
  after.project_mut().tracks[2].clips[3].note_edits.push_back(
      {pitch::NoteId{1000}, {}, {}, 0.0f, 3.0f, {}});
  for (auto _ : state) {
    auto changes = ludmark::ProjectChanges::between(before, after);
    // One edited note must give exactly one changed span; any other count means that the benchmark
    // is not measuring the intended case.
    if (!changes || changes->spans.size() != 1) state.SkipWithError("unexpected change set");
    benchmark::DoNotOptimize(changes);
  }
}
BENCHMARK(BM_ChangesAfterOneNoteEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
