// Note operations on a clip: the note list changes through the note layer and
// the clip's note edits, formant entries and manual matches follow the notes
// they name; curve clipping; note-edit upserts and the clip's own copy of the
// analysed notes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ludmark/domain/editing/notes.h"
#include "ludmark/domain/project.h"
#include "pitch/notes/analysis/note_segmentation.h"

namespace {

using ludmark::AnalysisResult;
using ludmark::Clip;
using ludmark::ManualMatch;
using ludmark::NoteFormant;
using ludmark::NoteOperation;
using pitch::DrawnPoint;
using pitch::NoteEdit;
using pitch::NoteId;

// Turns a frame index into a sample position. The hop is 256 samples, so frame(40) is 10240.
constexpr std::uint64_t frame(std::uint64_t k) {
  return pitch::ANALYSIS_HOP * k;
}

// A 16 kHz take: 30 frames at 220 Hz, 10 unvoiced, 30 at 330 Hz, 30 at 440 Hz,
// so the notes are 1 [0, 30), 2 [40, 70), 3 [70, 100) in frames.
pitch::PitchTrack take() {
  pitch::PitchTrack t;
  // With equal rates, a position means the same sample in the source and in the analysis, so one
  // value can fill both fields of a frame.
  t.source_rate = t.analysis_rate = pitch::ANALYSIS_RATE;
  t.analysis_hop = pitch::ANALYSIS_HOP;
  // Appends a run of equal frames. Each position comes from the current list length, so runs
  // follow one another without gaps and the order of the calls sets the layout.
  const auto push = [&](std::size_t count, float hz) {
    for (std::size_t k = 0; k < count; ++k) {
      pitch::PitchFrame f;
      f.analysis_position = f.source_position = frame(t.frames.size());
      // 0 Hz is no valid pitch, so from_hz gives nothing, and the confidence and level below
      // switch to their unvoiced values.
      f.pitch = pitch::PitchHz::from_hz(hz);
      if (f.pitch) f.raw_pitch_hz = hz;
      f.raw_confidence = f.confidence = f.pitch ? 0.95f : 0.0f;
      f.level_dbfs = f.pitch ? -20.0f : -90.0f;
      t.frames.push_back(f);
    }
  };
  push(30, 220.0f);
  push(10, 0.0f);
  push(30, 330.0f);
  push(30, 440.0f);
  // Must follow the last push, since the length is taken from the finished list: 100 frames of 256
  // samples, 25600 in all.
  t.source_frames = frame(t.frames.size());
  return t;
}

// The notes are computed from the same pitch track they are stored with, so operations that
// consult both see matching data.
AnalysisResult analysis() {
  AnalysisResult a;
  a.pitch = take();
  a.notes = *pitch::analyze_notes(a.pitch, nullptr, nullptr, std::nullopt, {3, 75.0f, 7.0f},
                                  pcm::CancelToken());
  return a;
}

NoteEdit edit(std::uint64_t note, std::vector<DrawnPoint> curve, float gain_db = 0.0f) {
  NoteEdit e;
  e.id = NoteId{note};
  e.gain_db = gain_db;
  e.curve = std::move(curve);
  return e;
}

fx::FormantSettings formant(float shift) {
  fx::FormantSettings f;
  f.shift_semitones = shift;
  return f;
}

// A clip owning the analysed notes, with the per-note data the case adds.
Clip clip(const AnalysisResult& a) {
  Clip c;
  c.notes = a.notes;
  // The reference needs a value here because the tests write manual matches through it.
  c.reference = ludmark::ReferenceTrack{};
  return c;
}

// Keeps list order, so a comparison checks both which notes exist and where they stand. The clip
// must already own notes.
std::vector<std::uint64_t> ids(const Clip& c) {
  std::vector<std::uint64_t> out;
  for (const pitch::Note& n : c.notes->notes) out.push_back(n.id.value);
  return out;
}

// Reduces success and failure to one string, so a failed comparison prints the actual error
// message.
std::string outcome(const std::expected<void, ludmark::ProjectError>& r) {
  return r ? "ok" : r.error().text();
}

// The other tests rely on these ids and ranges. If segmentation gave different notes, this test
// would show it directly.
TEST(NoteOperations, FixtureHasThreeNotes) {
  const AnalysisResult a = analysis();
  ASSERT_EQ(a.notes.notes.size(), 3u);
  EXPECT_EQ(a.notes.notes[1].range, (pcm::SampleSpan{frame(40), frame(70)}));
  EXPECT_EQ(a.notes.notes[2].range, (pcm::SampleSpan{frame(70), frame(100)}));
}

TEST(NoteOperations, RemoveTakesTheNotesEditFormantAndManualMatch) {
  const AnalysisResult a = analysis();
  Clip c = clip(a);
  c.note_edits = {edit(1, {}), edit(2, {}), edit(3, {})};
  c.note_formants = {{NoteId{2}, formant(1)}, {NoteId{3}, formant(2)}};
  // Note 2 has two entries, one of them without a partner, and removal has to take both.
  c.reference->manual = {{2, 11}, {3, 12}, {2, std::nullopt}};

  const Clip before = c;
  // No note has id 9. Comparing the whole clip afterwards shows that a refused operation leaves no
  // partial change behind.
  EXPECT_EQ(outcome(c.apply_note_operation({NoteOperation::RemoveNote{NoteId{9}}}, a)),
            "invalid project: note ID or range does not exist");
  EXPECT_EQ(c, before);

  ASSERT_EQ(outcome(c.apply_note_operation({NoteOperation::RemoveNote{NoteId{2}}}, a)), "ok");
  // The remaining notes keep their ids, so edits and matches that name note 3 still point to the
  // right note.
  EXPECT_EQ(ids(c), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(c.note_edits, (std::vector<NoteEdit>{edit(1, {}), edit(3, {})}));
  EXPECT_EQ(c.note_formants, (std::vector<NoteFormant>{{NoteId{3}, formant(2)}}));
  EXPECT_EQ(c.reference->manual, (std::vector<ManualMatch>{{3, 12}}));
}

TEST(NoteOperations, SplitCutsTheCurveAtBothNewNotesWithInterpolatedEnds) {
  const AnalysisResult a = analysis();
  Clip c = clip(a);
  // Note 2 is [10240, 17920); the split at 12800 gives [10240, 12800) and [12800, 17920).
  NoteEdit e = edit(2, {{11000, 100.0f}, {14000, -50.0f}, {17000, 20.0f}}, -3.0f);
  e.manual_cents = 25.0f;
  c.note_edits = {e};
  c.note_formants = {{NoteId{2}, formant(1.5f)}};
  ASSERT_EQ(outcome(c.apply_note_operation({NoteOperation::SplitNote{frame(50), NoteId{2}}}, a)),
            "ok");
  // The head keeps id 2 and the tail gets 4, the next unused id. The list stays in source order,
  // so 4 comes before 3.
  EXPECT_EQ(ids(c), (std::vector<std::uint64_t>{1, 2, 4, 3}));

  ASSERT_EQ(c.note_edits.size(), 2u);
  NoteEdit head = e;
  // Before the first point the curve reads the first value; 12799 lies 1799/3000
  // of the way from 100 to -50.
  head.curve = {{10240, 100.0f}, {11000, 100.0f}, {12799, static_cast<float>(100.0 - 89.95)}};
  // The tail copies gain and manual cents and differs in id and curve. At 12800 the curve is
  // 1800/3000 of the way from 100 to -50, which is 10. The last sample, 17919, lies past the final
  // point and reads its value, 20.
  NoteEdit tail = e;
  tail.id = NoteId{4};
  tail.curve = {{12800, 10.0f}, {14000, -50.0f}, {17000, 20.0f}, {17919, 20.0f}};
  EXPECT_EQ(c.note_edits[0], head);
  EXPECT_EQ(c.note_edits[1], tail);
  EXPECT_EQ(c.note_formants,
            (std::vector<NoteFormant>{{NoteId{2}, formant(1.5f)}, {NoteId{4}, formant(1.5f)}}));

  // Without an edit or formant on the note, the split creates none for either half.
  Clip plain = clip(a);
  ASSERT_EQ(
      outcome(plain.apply_note_operation({NoteOperation::SplitNote{frame(50), NoteId{2}}}, a)),
      "ok");
  EXPECT_TRUE(plain.note_edits.empty());
  EXPECT_TRUE(plain.note_formants.empty());

  // frame(40) is the note's own start, so a split there would leave an empty head. The start
  // counts as outside.
  const Clip before = clip(a);
  Clip outside = before;
  EXPECT_EQ(
      outcome(outside.apply_note_operation({NoteOperation::SplitNote{frame(40), NoteId{2}}}, a)),
      "invalid project: invalid vocal note input: split point must be inside the note");
  EXPECT_EQ(outside, before);
}

TEST(NoteOperations, MergeKeepsTheFirstNotesSettingsAndJoinsCurvesAndMatches) {
  const AnalysisResult a = analysis();
  const NoteOperation merge{NoteOperation::MergeNotes{NoteId{2}, NoteId{3}}};
  {
    SCOPED_TRACE("both notes have data");
    Clip c = clip(a);
    NoteEdit first = edit(2, {{11000, 5.0f}, {17000, 7.0f}}, -3.0f);
    first.manual_cents = 10.0f;
    // The second note's edit comes first in the list and its points are out of order, so the
    // result cannot depend on either order. Its point at 17000 collides with one of the first
    // note's.
    c.note_edits = {edit(1, {}), edit(3, {{17000, 99.0f}, {16000, 1.0f}, {20000, 2.0f}}, 6.0f),
                    first};
    c.note_formants = {{NoteId{3}, formant(2)}, {NoteId{2}, formant(1)}};
    c.reference->manual = {{3, 30}, {2, 20}, {3, 31}};
    ASSERT_EQ(outcome(c.apply_note_operation(merge, a)), "ok");
    EXPECT_EQ(ids(c), (std::vector<std::uint64_t>{1, 2}));
    NoteEdit merged = first;
    // The curves are joined and sorted by position. Where both have a point at 17000, the first
    // note's 7 wins over 99.
    merged.curve = {{11000, 5.0f}, {16000, 1.0f}, {17000, 7.0f}, {20000, 2.0f}};
    // Gain -3 and manual cents 10 come from the first note, and the second note's gain of 6 is
    // dropped.
    EXPECT_EQ(c.note_edits, (std::vector<NoteEdit>{edit(1, {}), merged}));
    EXPECT_EQ(c.note_formants, (std::vector<NoteFormant>{{NoteId{2}, formant(1)}}));
    // Note 2 already has a match, so both entries of note 3 go.
    EXPECT_EQ(c.reference->manual, (std::vector<ManualMatch>{{2, 20}}));
  }
  {
    SCOPED_TRACE("only the second note has data");
    Clip c = clip(a);
    c.note_edits = {edit(3, {{20000, 2.0f}}, 6.0f), edit(1, {})};
    c.note_formants = {{NoteId{3}, formant(2)}};
    c.reference->manual = {{3, 30}, {3, 31}};
    ASSERT_EQ(outcome(c.apply_note_operation(merge, a)), "ok");
    // With no edit on note 2, the edit of note 3 is kept whole and takes id 2. The result is in id
    // order although note 3's edit was listed first.
    EXPECT_EQ(c.note_edits, (std::vector<NoteEdit>{edit(1, {}), edit(2, {{20000, 2.0f}}, 6.0f)}));
    EXPECT_EQ(c.note_formants, (std::vector<NoteFormant>{{NoteId{2}, formant(2)}}));
    // Only the first entry of note 3 is renamed to 2. The second entry stays as it was.
    EXPECT_EQ(c.reference->manual, (std::vector<ManualMatch>{{2, 30}, {3, 31}}));
  }
  {
    SCOPED_TRACE("notes that do not follow each other");
    Clip c = clip(a);
    c.note_edits = {edit(3, {})};
    const Clip before = c;
    // Note 2 lies between notes 1 and 3, so they are not consecutive.
    EXPECT_EQ(outcome(c.apply_note_operation({NoteOperation::MergeNotes{NoteId{1}, NoteId{3}}}, a)),
              "invalid project: invalid vocal note input: merge requires consecutive notes in "
              "source order");
    EXPECT_EQ(c, before);
  }
}

TEST(NoteOperations, ResizeClipsTheNotesCurve) {
  const AnalysisResult a = analysis();
  Clip c = clip(a);
  c.note_edits = {edit(1, {}), edit(2, {{11000, 4.0f}, {16000, 8.0f}})};
  ASSERT_EQ(outcome(c.apply_note_operation(
                {NoteOperation::ResizeNote{frame(45), frame(60), NoteId{2}}}, a)),
            "ok");
  // Frames 45 and 60 are samples 11520 and 15360, so both drawn points, 11000 and 16000, now lie
  // outside the note and just interpolated ends remain.
  EXPECT_EQ(c.notes->notes[1].range, (pcm::SampleSpan{frame(45), frame(60)}));
  EXPECT_EQ(c.note_edits[0].curve, std::vector<DrawnPoint>{});  // an empty curve stays empty
  // The line rises 4 cents over 5000 samples. 11520 is 520 past the first point, giving 4 + 0.416,
  // and 15359 is 4359 past it, giving 4 + 3.4872.
  EXPECT_EQ(c.note_edits[1].curve, (std::vector<DrawnPoint>{{11520, 4.416f}, {15359, 7.4872f}}));
}

TEST(NoteOperations, AddNoteNeedsVoicedFramesOrACentre) {
  const AnalysisResult a = analysis();
  struct Case {
    const char* name;
    std::optional<float> center;
    std::string result;
  } cases[] = {
      {"no centre over unvoiced frames", std::nullopt,
       "invalid project: invalid vocal note input: note range needs voiced analysis or a manually "
       "chosen center"},
      {"a chosen centre", 250.0f, "ok"},
      {"a centre that is no pitch", std::numeric_limits<float>::quiet_NaN(),
       "invalid project: invalid vocal note input: invalid note, analysis data or identifier"},
      {"a centre below zero", -3.0f,
       "invalid project: invalid vocal note input: invalid note, analysis data or identifier"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Clip c = clip(a);
    // Frames 30 to 40 are the unvoiced gap between notes 1 and 2, so there is no pitch to take a
    // centre from and the caller has to supply one.
    EXPECT_EQ(outcome(c.apply_note_operation(
                  {NoteOperation::AddNote{frame(30), frame(40), k.center}}, a)),
              k.result);
    // A refused note must not enter the list, so the count rises to 4 only on success.
    EXPECT_EQ(c.notes->notes.size(), k.result == "ok" ? 4u : 3u);
  }
}

TEST(NoteOperations, TheClipTakesItsOwnNotesFirstAndKeepsThemOnFailure) {
  const AnalysisResult a = analysis();
  // A bare clip has no notes yet. The failing removal still copies the analysed notes into it
  // first, which the comparison below confirms.
  Clip c;
  EXPECT_FALSE(c.apply_note_operation({NoteOperation::RemoveNote{NoteId{9}}}, a));
  EXPECT_EQ(c.notes, a.notes);

  Clip later;
  later.upsert_note_edit(nullptr, edit(1, {}));
  EXPECT_FALSE(later.notes);  // without an analysis there is nothing to copy
  later.upsert_note_edit(&a, edit(2, {}, 1.0f));
  // The clip already has an edit for note 1, so this one replaces it. Three upserts leave two
  // edits, in id order and not in call order.
  later.upsert_note_edit(&a, edit(1, {{10, 3.0f}}));
  EXPECT_EQ(later.notes, a.notes);
  EXPECT_EQ(later.note_edits, (std::vector<NoteEdit>{edit(1, {{10, 3.0f}}), edit(2, {}, 1.0f)}));
}

TEST(NoteOperations, NoteRangeNamesAMissingNote) {
  const AnalysisResult a = analysis();
  EXPECT_EQ(*ludmark::note_range(a.notes, NoteId{2}), std::pair(frame(40), frame(70)));
  EXPECT_EQ(ludmark::note_range(a.notes, NoteId{5}).error().text(),
            "project object does not exist: note NoteId(5)");
}

TEST(ClipCurve, AlwaysSpansTheRangeFromStartToLastFrame) {
  // Between points the value is linear: 150 is halfway from 10 to 20 and reads 15, and 250 is
  // halfway from 20 to 0 and reads 10.
  const std::vector<DrawnPoint> curve = {{100, 10.0f}, {200, 20.0f}, {300, 0.0f}};
  struct Case {
    const char* name;
    std::vector<DrawnPoint> curve;
    std::uint64_t start, end;
    std::vector<DrawnPoint> clipped;
  } cases[] = {
      {"empty stays empty", {}, 0, 100, {}},
      {"points inside, ends interpolated",
       curve,
       150,
       251,
       {{150, 15.0f}, {200, 20.0f}, {250, 10.0f}}},
      {"points exactly at both ends stay alone", curve, 100, 301, curve},
      {"range before every point reads the first value", curve, 0, 50, {{0, 10.0f}, {49, 10.0f}}},
      {"range after every point reads the last value", curve, 400, 500, {{400, 0.0f}, {499, 0.0f}}},
      {"a one-frame range gets one point", curve, 150, 151, {{150, 15.0f}}},
      {"a one-frame range on a point", curve, 200, 201, {{200, 20.0f}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The end is exclusive, so the last point sits at end - 1: end 251 gives a point at 250. For
    // 150 to 151 both ends are the same frame, which is why one point comes back.
    EXPECT_EQ(ludmark::clip_curve(edit(1, k.curve), k.start, k.end), k.clipped);
  }
}

}  // namespace
