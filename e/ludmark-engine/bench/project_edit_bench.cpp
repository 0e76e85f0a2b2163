// A 100-edit batch applied to a private working copy of a committed state, as
// the editing session does it: 20 clips of 2,000 owned notes each (one drawn
// curve per tenth note), edits mixing track mixes, clip renames and moves,
// note-edit upserts, warp markers and note retiming. The first edit clones the
// shared document; the rest edit it in place.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ludmark/domain/editing/project_edit.h"

namespace {

using ludmark::ProjectEdit;

// Times a fixed list of 100 edits against a project of 4 tracks with 5 clips each. committed()
// builds the state once, and batch() derives its edits from the same id and frame arithmetic, so
// the tracks, clips and notes they name exist. The list is applied once before the timing to prove
// that it succeeds. The timed loop then repeats it on a new copy of the state and leaves the
// results unchecked.
constexpr std::uint64_t kNoteFrames = 4800;  // 0.1 s at 48 kHz, with equal gaps

ludmark::ProjectState committed() {
  ludmark::Project p;
  p.name = "song";
  // Ids 1 to 2000 are taken below, so the next free id is 2001. The length of 19,200,000 frames
  // leaves a gap after the last note too.
  pitch::NoteSequence notes{48000, 2000 * 2 * kNoteFrames, {}, 2001};
  for (std::uint64_t i = 0; i < 2000; ++i)
    notes.notes.push_back({pitch::NoteId{i + 1},
                           {2 * i * kNoteFrames, (2 * i + 1) * kNoteFrames},
                           *pitch::PitchHz::from_hz(220.0f),
                           0.8f,
                           {},
                           {}});
  for (std::uint64_t t = 0; t < 4; ++t) {
    ludmark::Track track;
    track.id = ludmark::TrackId{base::Uuid{1, t}};
    track.name = "track";
    for (std::uint64_t c = 0; c < 5; ++c) {
      ludmark::Clip clip;
      clip.id = ludmark::ClipId{base::Uuid{2, t * 5 + c}};
      clip.name = "take";
      clip.time_map = resample::TimeMap::identity(notes.source_frames);
      clip.notes = notes;
      // Notes 1, 11 and so on to 1991 get a curve, 200 in a clip. Its points sit on the note's
      // first and last frames: note 11 spans 96,000 up to 100,800, so they are 96,000 and 100,799.
      for (std::uint64_t n = 1; n <= 2000; n += 10)
        clip.note_edits.push_back(pitch::NoteEdit{
            .id = pitch::NoteId{n},
            .curve = {{2 * (n - 1) * kNoteFrames, 10.0f}, {(2 * n - 1) * kNoteFrames - 1, 20.0f}}});
      track.clips.push_back(std::move(clip));
    }
    p.tracks.push_back(std::move(track));
  }
  return ludmark::ProjectState(std::move(p));
}

std::vector<ProjectEdit> batch() {
  std::vector<ProjectEdit> edits;
  for (std::uint64_t i = 0; edits.size() < 100; ++i) {
    const ludmark::TrackId track{base::Uuid{1, i % 4}};
    const ludmark::ClipId clip{base::Uuid{2, i % 20}};
    // 37 shares no factor with 2000, so the 100 passes pick 100 different notes. Of the upserts,
    // passes 20, 50 and 80 hit notes 741, 1851 and 961, which already have a curve.
    const std::uint64_t note = 1 + (i * 37) % 2000;
    const std::uint64_t start = 2 * (note - 1) * kNoteFrames;
    switch (i % 6) {
      case 0:
        edits.push_back({ProjectEdit::SetTrackMix{track, -3.0f, 0.1f, false, false}});
        break;
      case 1:
        edits.push_back({ProjectEdit::RenameClip{"take " + std::to_string(i), clip}});
        break;
      case 2:
        edits.push_back({ProjectEdit::UpsertNoteEdit{
            {.id = pitch::NoteId{note}, .gain_db = 2.0f, .curve = {{start, 5.0f}}}, clip}});
        break;
      case 3:
        edits.push_back({ProjectEdit::InsertWarpMarker{clip, start + 10, start + 10}});
        break;
      case 4:
        // The end moves 1,200 frames into the 4,800-frame gap, so the note stays clear of the next
        // one.
        edits.push_back({ProjectEdit::RetimeNote{pitch::NoteId{note}, clip, start,
                                                 start + kNoteFrames + 1200, false}});
        break;
      default:
        edits.push_back({ProjectEdit::MoveClip{clip, track, i * 100}});
        break;
    }
  }
  return edits;
}

void BM_ApplyHundredEditBatch(benchmark::State& state) {
  const ludmark::ProjectState live = committed();
  const std::vector<ProjectEdit> edits = batch();
  {
    ludmark::ProjectState working = live;
    for (const ProjectEdit& e : edits)
      if (!e.apply(working)) state.SkipWithError("an edit of the batch failed");
  }
  for (auto _ : state) {
    // The copy belongs inside the loop: without it, each pass would edit the result of the pass
    // before, and only the first would pay for the clone.
    ludmark::ProjectState working = live;
    for (const ProjectEdit& e : edits) benchmark::DoNotOptimize(e.apply(working));
    benchmark::DoNotOptimize(working.project().name.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * edits.size()));
}
BENCHMARK(BM_ApplyHundredEditBatch)->Unit(benchmark::kMillisecond);

}  // namespace
