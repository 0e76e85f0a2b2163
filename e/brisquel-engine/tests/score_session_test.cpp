/*
 * Exercises editing through a ScoreSession: single notes, batches, splitting and merging, and
 * quantizing, with undo, redo and revision numbers. An edit either applies as a whole or returns a
 * typed outcome and leaves the score as it was. An edit that would change nothing still reports
 * Done but adds no undo step, so many tests check the history size next to the notes. The expected
 * times follow from the score's duration, which bounds the edits, and from the effective tempo of
 * 120 BPM where none is set.
 */
#include "brisquel/domain/score_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "brisquel/domain/score_rules.h"

namespace brisquel {
namespace {

MidiNote note(std::uint64_t id, std::uint8_t pitch, double start, double end,
              std::uint8_t velocity = 100, std::vector<PitchPoint> bend = {}) {
  MidiNote n;
  n.bend = std::move(bend);
  n.id = id;
  n.startS = start;
  n.endS = end;
  n.midiPitch = pitch;
  n.velocity = velocity;
  return n;
}

// The tempo is stored in the score before the session exists, because set_tempo would already
// leave an undo step. Ids are kept as given, which the id tests rely on.
ScoreSession session_of(std::vector<MidiNote> notes, double duration = 10.0,
                        std::optional<double> tempo = std::nullopt) {
  SingleTrackScore s = score_new(std::move(notes), duration, "v", "fp");
  s.tempoBpm = tempo;
  return ScoreSession(std::move(s));
}

TEST(ScoreSession, HistoryIsBoundedAndUndoRedoRestoreRevisions) {
  ScoreSession s = session_of({note(0, 60, 0, 1)});
  EXPECT_EQ(s.revision(), 1u);
  // Sets 60 to 124 BPM in 65 edits. The history keeps the last 64, while edit_depth counts all of
  // them.
  for (int k = 0; k < 65; ++k) ASSERT_TRUE(s.set_tempo(60.0 + k));
  EXPECT_EQ(s.undo_history().size(), 64u);
  EXPECT_EQ(s.edit_depth(), 65u);
  const std::uint64_t before = s.revision();
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.score().tempoBpm, 123.0);
  ASSERT_TRUE(s.redo());
  // Redo brings back the old revision number instead of a new one, so equal numbers mean equal
  // content.
  EXPECT_EQ(s.revision(), before);
  EXPECT_EQ(s.score().tempoBpm, 124.0);
  // Runs until undo returns false. After 64 steps the tempo is 60 and not the empty one from the
  // start, and the depth is 1.
  while (s.undo()) {
  }
  EXPECT_EQ(s.score().tempoBpm, 60.0);  // the first edit can no longer be undone
  EXPECT_EQ(s.edit_depth(), 1u);
  // A new edit after undo clears the redo history.
  EXPECT_TRUE(s.can_redo());
  EXPECT_EQ(s.move_note(0, 62, 0.5), EditOutcome::Done);
  EXPECT_FALSE(s.can_redo());
  EXPECT_EQ(s.notes_revision(), s.revision());
}

TEST(ScoreSession, TempoEdits) {
  ScoreSession s = session_of({});
  // Compared with the effective tempo, not the stored one: the score has none, which already plays
  // as 120.
  EXPECT_FALSE(s.set_tempo(120.0));  // already the effective tempo
  EXPECT_FALSE(s.set_tempo(19.9));
  EXPECT_FALSE(s.set_tempo(300.5));
  EXPECT_FALSE(s.set_tempo(std::nan("")));
  const std::uint64_t notes_rev = s.notes_revision();
  EXPECT_TRUE(s.set_tempo(90.0));
  EXPECT_EQ(s.notes_revision(), notes_rev);  // tempo is not a note change
  EXPECT_NE(s.revision(), notes_rev);
}

TEST(ScoreSession, SingleNoteEdits) {
  ScoreSession s = session_of({note(0, 60, 0, 1), note(1, 60, 2, 3)}, 4.0);
  const auto rev = s.revision();
  // A move keeps the length, so the note would cover 0.5 to 1.5 s and run into the other one,
  // which ends at 1 s.
  EXPECT_EQ(s.move_note(1, 60, 0.5), EditOutcome::Overlap);
  EXPECT_EQ(s.score().notes[1].startS, 2.0);
  EXPECT_EQ(s.revision(), rev);
  EXPECT_FALSE(s.can_undo());
  EXPECT_EQ(s.move_note(1, 60, 1.0), EditOutcome::Done);  // touching
  EXPECT_EQ(s.undo_history().size(), 1u);
  // A shift of 1e-10 s is below the time tolerance, so the note counts as already there.
  EXPECT_EQ(s.move_note(1, 60, 1.0 + 1e-10), EditOutcome::Done);
  EXPECT_EQ(s.undo_history().size(), 1u);  // nothing to change, nothing recorded

  struct Case {
    const char* what;
    EditOutcome got;
    EditOutcome want;
  };
  // The calls run in order on the same session while the table is built. Each is refused and
  // changes nothing, so each case starts from notes at 0 to 1 s and 1 to 2 s.
  const Case cases[] = {
      {"pitch 128", s.move_note(0, 128, 0), EditOutcome::PitchOutOfRange},
      {"unknown id", s.move_note(9, 60, 0), EditOutcome::NotFound},
      {"negative start", s.move_note(0, 60, -0.1), EditOutcome::InvalidTiming},
      {"past the extent", s.move_note(0, 60, 3.5), EditOutcome::InvalidTiming},
      {"start after end", s.set_note_start(0, 1.0), EditOutcome::InvalidTiming},
      {"end past the extent", s.set_note_end(1, 4.0 + 1e-12), EditOutcome::InvalidTiming},
      {"end before start", s.set_note_end(1, 1.0), EditOutcome::InvalidTiming},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(s.undo_history().size(), 1u);
  // An end exactly on the 4 s extent is allowed, while 1e-12 beyond it was refused above.
  EXPECT_EQ(s.set_note_end(1, 4.0), EditOutcome::Done);
  EXPECT_EQ(s.set_note_start(0, -0.0), EditOutcome::Done);  // already there
  EXPECT_EQ(s.set_note_start(0, 0.5), EditOutcome::Done);
  EXPECT_EQ(s.score().notes[0].startS, 0.5);
}

TEST(ScoreSession, AddAndDelete) {
  ScoreSession s = session_of({note(4, 60, 0, 1)});
  EXPECT_EQ(s.add_note(60, 1.0, 1.0).error(), EditOutcome::InvalidTiming);
  EXPECT_EQ(s.add_note(128, 0, 1).error(), EditOutcome::PitchOutOfRange);
  // The same pitch already sounds until 1 s. Pitch 62 over the same time is accepted below, as
  // overlap matters only within one pitch.
  EXPECT_EQ(s.add_note(60, 0.5, 2).error(), EditOutcome::Overlap);
  const auto id = s.add_note(62, 0.5, 2);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, 5u);  // continues after the largest id
  EXPECT_EQ(find_note(s.score(), *id)->velocity, 96);
  // With empty scores disallowed, only deleting the last remaining note is refused.
  s.set_allow_empty(false);
  EXPECT_EQ(s.delete_note(4), EditOutcome::Done);
  EXPECT_EQ(s.delete_note(5), EditOutcome::WouldEmpty);
  s.set_allow_empty(true);
  EXPECT_EQ(s.delete_note(5), EditOutcome::Done);
  EXPECT_TRUE(s.score().notes.empty());
}

TEST(ScoreSession, InsertLimitsAndIds) {
  std::vector<MidiNote> many;
  // Notes last 5 ms and a pitch comes back after 128 notes, 1.28 s later, so the score is full
  // without any overlap.
  for (std::uint64_t k = 0; k < kMaxScoreNotes; ++k)
    many.push_back(note(k, static_cast<std::uint8_t>(k % 128), k * 0.01, k * 0.01 + 0.005));
  ScoreSession full = session_of(std::move(many), 2000.0);
  EXPECT_EQ(full.insert_notes({note(0, 60, 0, 1)}).error(), EditOutcome::TooManyNotes);
  // A split adds a note, so it hits the limit just as an insert does.
  EXPECT_EQ(full.split_note(0, 0.0025).error(), EditOutcome::TooManyNotes);

  // The largest id is one below kInvalidNoteId, and counting on would reach the invalid value.
  // Allocation starts again from 1 instead.
  ScoreSession near_top = session_of({note(kInvalidNoteId - 1, 60, 0, 1)});
  EXPECT_EQ(near_top.allocate_ids(2), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(near_top.insert_notes({note(0, 61, 1, 0.5)}).error(), EditOutcome::InvalidTiming);
}

TEST(ScoreBatch, ShiftAndResize) {
  ScoreSession s = session_of({note(0, 60, 0, 1), note(1, 120, 1, 2)}, 2.0);
  // Note 0 could move to 72, but note 1 would reach 132, so neither is moved.
  EXPECT_EQ(s.shift_notes({0, 1}, 12, 0), EditOutcome::PitchOutOfRange);
  EXPECT_EQ(s.shift_notes({0, 7}, 1, 0), EditOutcome::NotFound);
  // The end would pass the 2 s extent by 1e-8, more than the tolerance. An excess of 1e-10 is
  // accepted, and further down it is clamped to the extent.
  EXPECT_EQ(s.shift_notes({1}, 0, 1e-8), EditOutcome::InvalidTiming);
  EXPECT_EQ(s.shift_notes({1}, 0, 1e-10), EditOutcome::Done);
  EXPECT_FALSE(s.can_undo());  // below the time tolerance: nothing to do
  EXPECT_EQ(s.shift_notes({1}, 0, -0.5), EditOutcome::Done);
  EXPECT_EQ(s.shift_notes({1}, 0, 0.5 + 1e-10), EditOutcome::Done);
  EXPECT_EQ(s.score().notes[1].endS, 2.0);                                 // clamped to the extent
  // true moves the ends and false the starts. An end moved from 1 s to 0 would leave the note no
  // length.
  EXPECT_EQ(s.resize_notes({0}, true, -1.0), EditOutcome::InvalidTiming);  // would vanish
  EXPECT_EQ(s.resize_notes({0}, true, -0.5), EditOutcome::Done);
  EXPECT_EQ(s.score().notes[0].endS, 0.5);
  EXPECT_EQ(s.resize_notes({0}, false, 0.25), EditOutcome::Done);
  EXPECT_EQ(s.score().notes[0].startS, 0.25);
  EXPECT_EQ(s.resize_notes({0}, false, -0.5), EditOutcome::InvalidTiming);
}

TEST(ScoreBatch, Velocity) {
  ScoreSession s = session_of({note(0, 60, 0, 1, 20), note(1, 62, 0, 1, 100)});
  // The offset is limited for the group as a whole: 100 can rise by only 27, so 20 becomes 47 and
  // the difference of 80 stays.
  EXPECT_EQ(s.offset_velocity({0, 1}, 100), EditOutcome::Done);
  EXPECT_EQ(s.score().notes[0].velocity, 47);
  EXPECT_EQ(s.score().notes[1].velocity, 127);
  // Note 1 is already at 127, so the remaining offset is 0 and nothing is recorded.
  EXPECT_EQ(s.offset_velocity({1}, 5), EditOutcome::Done);
  EXPECT_EQ(s.undo_history().size(), 1u);
  EXPECT_EQ(s.offset_velocity({0, 3}, -5), EditOutcome::NotFound);
}

TEST(ScoreBatch, Split) {
  ScoreSession s = session_of({note(0, 60, 0, 0.04), note(1, 62, 1, 1.0399),
                               note(2, 64, 2, 3, 100, {{2.25, 1.0f}, {2.75, 0.005f}})});
  // Each part must last at least 20 ms. Here both do, while cutting 1 to 1.0399 s at 1.02 would
  // leave 19.9 ms. The first part keeps the id and the second gets the next free one, 3.
  EXPECT_EQ(s.split_note(0, 0.02).value(), (NoteSplit{0, 3}));
  EXPECT_EQ(s.split_note(1, 1.02).error(), EditOutcome::InvalidTiming);
  EXPECT_EQ(s.split_note(9, 1.02).error(), EditOutcome::NotFound);
  const NoteSplit bent = s.split_note(2, 2.5).value();
  // Looked up only after the split, since a pointer into the notes may not outlive an edit.
  const MidiNote* first = find_note(s.score(), bent.kept_id);
  const MidiNote* second = find_note(s.score(), bent.new_id);
  EXPECT_EQ(first->endS, 2.5);
  EXPECT_EQ(first->bend.front(), (PitchPoint{2.25, 1.0f}));
  EXPECT_EQ(second->startS, 2.5);
  ASSERT_FALSE(second->bend.empty());  // starts on the curve's value at the cut
  // The cut at 2.5 s lies halfway between 1 at 2.25 s and 0.005 at 2.75 s, which gives 0.5025.
  EXPECT_NEAR(second->bend.front().semitones, 0.5025f, 1e-5f);
  EXPECT_TRUE(is_clean_score(s.score().notes));
}

TEST(ScoreBatch, Merge) {
  ScoreSession s = session_of({note(3, 60, 0, 1, 100), note(8, 60, 2, 2.5, 40), note(9, 62, 0, 1)});
  // A merge needs at least two notes, and they must have the same pitch.
  EXPECT_EQ(s.merge_notes({3}).error(), EditOutcome::InvalidTiming);
  EXPECT_EQ(s.merge_notes({3, 9}).error(), EditOutcome::InvalidTiming);
  const auto id = s.merge_notes({3, 8});
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, 3u);
  const MidiNote* m = find_note(s.score(), 3);
  EXPECT_EQ(m->startS, 0.0);
  EXPECT_EQ(m->endS, 2.5);
  // Velocity is weighted by length: (100 * 1 + 40 * 0.5) / 1.5 = 80, where a plain mean would be
  // 70. The gap from 1 to 2 s becomes part of the note.
  EXPECT_EQ(m->velocity, 80);
  EXPECT_EQ(s.score().notes.size(), 2u);

  ScoreSession gap = session_of({note(0, 60, 0, 1), note(1, 60, 1.2, 1.8), note(2, 60, 2, 3)});
  // Note 1 lies between the two and isn't selected, so the merged note would cover it.
  EXPECT_EQ(gap.merge_notes({0, 2}).error(), EditOutcome::Overlap);
  // Each join takes in the next note of the same pitch and keeps id 0, so the second successful
  // call below reaches note 2.
  EXPECT_EQ(gap.join_next(0).value(), 0u);
  EXPECT_EQ(gap.join_next(1).error(), EditOutcome::NotFound);  // merged away
  EXPECT_EQ(gap.join_next(0).value(), 0u);
  EXPECT_EQ(gap.join_next(0).error(), EditOutcome::InvalidTiming);  // none left after it

  ScoreSession bent = session_of({note(0, 60, 0, 1, 100, {{0.5, 1.0f}}), note(1, 60, 1, 2)});
  // The zero at 1 s matters: without it the curve would slope from 1 at 0.5 s down to 0 at 2 s and
  // bend the second part as well.
  const MidiNote* b = find_note(bent.score(), bent.merge_notes({0, 1}).value());
  // The first curve is 0 until its first point; the second note's start replaces
  // the first note's end point at the same time.
  EXPECT_EQ(b->bend, (std::vector<PitchPoint>{{0, 0.0f}, {0.5, 1.0f}, {1, 0.0f}, {2, 0.0f}}));
}

TEST(ScoreQuantize, MovesStartsOntoTheGrid) {
  ScoreSession s = session_of({note(0, 60, 0.13, 0.18), note(1, 62, 0.19, 0.3)}, 10.0, 120.0);
  // At 120 BPM a quarter beat is 0.125 s. 0.13 goes back to 0.125; 0.19 is 1.52 steps and goes on
  // to 0.25. Lengths are kept, so the second end moves by the same 0.06 s to 0.36.
  EXPECT_EQ(s.quantize_notes({0, 1}, 0.25).value(), 0u);
  EXPECT_DOUBLE_EQ(s.score().notes[0].startS, 0.125);
  EXPECT_DOUBLE_EQ(s.score().notes[1].startS, 0.25);
  EXPECT_DOUBLE_EQ(s.score().notes[1].endS, 0.36);
  EXPECT_EQ(s.undo_history().size(), 1u);
  EXPECT_EQ(s.quantize_notes({0, 1}, 0.25).value(), 0u);
  EXPECT_EQ(s.undo_history().size(), 1u);  // nothing left to move
  // A grid step must be positive and finite.
  for (double bad : {0.0, -0.25, std::numeric_limits<double>::infinity()})
    EXPECT_EQ(s.quantize_notes({0}, bad).error(), EditOutcome::InvalidTiming);
  EXPECT_EQ(s.quantize_notes({5}, 0.25).error(), EditOutcome::NotFound);
}

TEST(ScoreQuantize, SamePitchNeighboursDecideTheDirection) {
  struct Case {
    double extent;
    double a_start, a_end, b_start, b_end;
  };
  // Both notes would round up, to 0.125 and 0.25 s. With an extent of 0.3 s the second would end
  // at 0.35, so it goes down to 0.125, and the first must then make way to 0. With 10 s of room
  // both take their nearest step.
  for (const Case& c : {Case{0.3, 0.0, 0.1, 0.125, 0.225}, Case{10.0, 0.125, 0.225, 0.25, 0.35}}) {
    SCOPED_TRACE(c.extent);
    ScoreSession s = session_of({note(0, 60, 0.1, 0.2), note(1, 60, 0.2, 0.3)}, c.extent);
    ASSERT_EQ(s.quantize_notes({0, 1}, 0.25).value(), 0u);
    const MidiNote* a = find_note(s.score(), 0);
    const MidiNote* b = find_note(s.score(), 1);
    EXPECT_NEAR(a->startS, c.a_start, 1e-12);
    EXPECT_NEAR(a->endS, c.a_end, 1e-12);
    EXPECT_NEAR(b->startS, c.b_start, 1e-12);
    EXPECT_NEAR(b->endS, c.b_end, 1e-12);
  }
}

TEST(ScoreQuantize, TempoIsRoundedToWholeMicroseconds) {
  // 110 BPM is 545,455 us per beat; a quarter-beat grid step is 0.13636375 s.
  ScoreSession s = session_of({note(0, 60, 0.2, 0.3)}, 10.0, 110.0);
  ASSERT_TRUE(s.quantize_notes({0}, 0.25).has_value());
  // 0.2 s is about 1.47 steps, so the start goes to step 1. The exact comparison fails if the
  // unrounded beat of 60 / 110 s is used.
  EXPECT_EQ(s.score().notes[0].startS, 0.25 * 0.545455);
}

}  // namespace
}  // namespace brisquel
