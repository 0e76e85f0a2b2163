// A note edit of the pitch editor through the engine and back, on a clip of
// 2,000 owned notes: the batch is applied by the editing session against the
// snapshot's revision as one undo step, and the workspace's next snapshot is
// taken. Retiming one note, and pasting a three-entry clipboard of settings
// onto every note (2,000 note-edit upserts in one batch).

#include <benchmark/benchmark.h>

#include <vector>

#include "ludmark/domain/editing/project_edit.h"
#include "ludmark/domain/project/session.h"
#include "one_take.h"

namespace {

using namespace ludmark;

constexpr std::uint64_t kNotes = 2000;
constexpr std::uint64_t kNoteFrames = 4800;  // 0.1 s at 48 kHz, with equal gaps

struct Session {
  PitchEngine engine = *PitchEngine::new_project("bench", 48000);
  ClipId clip;
  bool ok = false;

  Session() {
    ProjectState next = engine.state();
    Project& p = next.project_mut();
    const AudioAsset take =
        testing::add_one_take(p, TrackId{base::Uuid{1, 1}}, 2 * kNotes * kNoteFrames);
    pitch::NoteSequence notes{48000, take.source_frames, {}, kNotes + 1};
    for (std::uint64_t i = 0; i < kNotes; ++i)
      notes.notes.push_back({pitch::NoteId{i + 1},
                             {2 * i * kNoteFrames, (2 * i + 1) * kNoteFrames},
                             *pitch::PitchHz::from_hz(220.0f),
                             0.8f,
                             {},
                             {}});
    Clip& c = p.tracks[0].clips[0];
    c.notes = std::move(notes);
    clip = c.id;
    ok = engine.commit(std::move(next), EditOrigin{}).has_value();
  }

  // Applies `edits` as the editor commits them and takes the view's snapshot.
  bool round_trip(std::vector<ProjectEdit> edits) {
    const EditBatch batch{engine.revision(), std::move(edits), EditOrigin{}};
    if (!engine.apply_edits(batch)) return false;
    const ProjectSnapshot view = engine.snapshot_forward();
    benchmark::DoNotOptimize(view.project.get());
    return true;
  }
};

void BM_RetimeNoteRoundTrip2000(benchmark::State& state) {
  Session s;
  if (!s.ok) return state.SkipWithError("cannot make the session");
  const std::uint64_t note = 1500;
  const std::uint64_t start = 2 * (note - 1) * kNoteFrames;
  std::uint64_t step = 0;
  for (auto _ : state) {
    // Longer and back again, so that every batch changes the clip.
    const std::uint64_t end = start + kNoteFrames + (++step % 2 == 0 ? 0 : 1200);
    if (!s.round_trip({{ProjectEdit::RetimeNote{pitch::NoteId{note}, s.clip, start, end, false}}}))
      return state.SkipWithError("the retime was refused");
  }
}
BENCHMARK(BM_RetimeNoteRoundTrip2000)->Unit(benchmark::kMillisecond);

void BM_PasteNoteSettingsRoundTrip2000(benchmark::State& state) {
  Session s;
  if (!s.ok) return state.SkipWithError("cannot make the session");
  float gain = 0.0f;
  for (auto _ : state) {
    gain = gain == 0.0f ? 1.5f : 0.0f;
    std::vector<ProjectEdit> edits;
    edits.reserve(kNotes);
    for (std::uint64_t n = 1; n <= kNotes; ++n) {
      const float entry = static_cast<float>((n - 1) % 3);  // the clipboard's entries 0, 1, 2
      edits.push_back({ProjectEdit::UpsertNoteEdit{
          {.id = pitch::NoteId{n}, .manual_cents = 10.0f * entry, .gain_db = gain - entry},
          s.clip}});
    }
    if (!s.round_trip(std::move(edits))) return state.SkipWithError("the paste was refused");
  }
}
BENCHMARK(BM_PasteNoteSettingsRoundTrip2000)->Unit(benchmark::kMillisecond);

}  // namespace
