/*
 * Applies edits to small projects through Session and checks the resulting notes, chords, clock
 * and history. An edit either returns an outcome or an error text, and a refused edit must leave
 * both the project and the revision alone. An edit that changes something raises the revision and
 * keeps a snapshot of the project before it, which undo brings back. Tests address notes by the
 * ids 1 and 2, in the order in which the sample project receives them.
 */
#include "dovrel/api/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovrel {
namespace {

// 120 BPM in 4/4 at 960 PPQ: a bar is 3840 ticks, the project 8 bars (30720).
Project sample(std::vector<std::pair<std::uint8_t, std::uint64_t>> pitches_at = {}) {
  Project p("Sample");
  // Each pair becomes a note of 480 ticks, half a beat. Its hand follows the project's split, and
  // it starts with a confidence of 0.5 so that tests can see whether an edit removes it.
  for (auto [pitch, start] : pitches_at) {
    Note n;
    n.start = start;
    n.end = start + 480;
    n.pitch = pitch;
    n.hand = pitch < p.split ? Hand::Left : Hand::Right;
    n.confidence = 0.5f;
    p.push_note(n);
  }
  p.normalize();
  return p;
}

std::vector<std::uint8_t> pitches(const Session& s) {
  std::vector<std::uint8_t> out;
  for (const Note& n : s.project().notes) out.push_back(n.pitch);
  return out;
}

TEST(Session, EditsThatChangeNothingStayOutOfTheHistory) {
  Session s(sample({{60, 0}}));
  // A zero move, the grid the project already has, and two edits of an id that doesn't exist. Each
  // succeeds without a history entry, so one session can serve all four.
  const SessionEdit cases[] = {
      edit::EditSelection{{1}, SelectionOp::Move, 0, 0, 0.0},
      edit::SetGrid{Grid::Sixteenth},
      edit::DeleteNote{99},
      edit::StepNote{99, 1},
  };
  for (const SessionEdit& e : cases) {
    ASSERT_TRUE(s.apply(e).has_value());
    EXPECT_FALSE(s.can_undo());
    EXPECT_EQ(s.revision(), 0u);
  }
}

TEST(Session, MoveClampsPitchAndTimeToTheRoom) {
  struct Case {
    std::int32_t pitch_delta;
    std::vector<std::uint8_t> expected;
  };
  // The selection moves as one block within the piano range 21 to 108. With -5 the note at 21 has
  // no room, so nothing moves; with 20 the note at 100 can rise only 8, so both rise 8 and give 29
  // and 108.
  for (const Case& c : {Case{-5, {21, 100}}, Case{20, {29, 108}}}) {
    Session s(sample({{21, 0}, {100, 960}}));
    ASSERT_TRUE(s.apply(edit::EditSelection{{1, 2}, SelectionOp::Move, 0, c.pitch_delta, 0.0}));
    EXPECT_EQ(pitches(s), c.expected) << c.pitch_delta;
  }
  Session s(sample({{60, 0}, {64, 960}}));
  // The later note ends at 1440, so the pair can move at most 30720 - 1440 = 29280 ticks. The gap
  // of 960 stays, the project doesn't grow, and the moved notes lose their confidence.
  ASSERT_TRUE(s.apply(edit::EditSelection{{1, 2}, SelectionOp::Move, 0, 0, 1000.0}));
  const auto& notes = s.project().notes;
  EXPECT_EQ(notes.back().end, s.project().end_tick);
  EXPECT_EQ(notes.back().start - notes.front().start, 960u);
  EXPECT_FALSE(notes.front().confidence.has_value());
  EXPECT_EQ(s.project().end_tick, 30720u);
}

TEST(Session, AddNoteAndSplit) {
  Session s(sample());
  // The start lies past the project end and is pulled back to 30720. The end is kept, and the
  // project grows to 40100 to hold it.
  auto added = s.apply(edit::AddNote{40, 40000, 40100});
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, (EditOutcome{true, 1}));
  const Note& n = s.project().notes.at(0);
  EXPECT_EQ(n.start, 30720u);
  EXPECT_EQ(n.end, 40100u);
  EXPECT_EQ(n.velocity, 84);
  EXPECT_EQ(n.hand, Hand::Left);
  EXPECT_EQ(s.project().end_tick, 40100u);
  // A split outside the piano range is stored as the nearest end of it, 21 or 108, rather than
  // refused.
  for (auto [given, stored] : {std::pair<std::uint8_t, std::uint8_t>{10, 21}, {200, 108}}) {
    ASSERT_TRUE(s.apply(edit::SetSplit{given}));
    EXPECT_EQ(s.project().split, stored);
  }
  EXPECT_EQ(s.project().notes.at(0).hand, Hand::Left);
}

TEST(Session, SetChordAtRemovesReplacesAndInserts) {
  Project p = sample();
  p.chords = {{0, 1920, "C", 0.4f}, {5760, 7680, "G", 0.4f}};
  Session s(p);
  // Text of spaces only removes the chord that covers the tick, here the C from 0 to 1920.
  ASSERT_TRUE(s.apply(edit::SetChordAt{100, "  "}));
  ASSERT_EQ(s.project().chords.size(), 1u);
  const std::uint64_t revision = s.revision();
  const auto refused = s.apply(edit::SetChordAt{100, "Hxx"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid root: Hxx");
  EXPECT_EQ(s.revision(), revision);
  // Between chords: up to the bar end (3840) first, then up to the next chord.
  ASSERT_TRUE(s.apply(edit::SetChordAt{960, " Am7 "}));
  // Tick 4800 lies in the bar that ends at 7680, but the G starts earlier, at 5760, so the F stops
  // there. Chords set by hand get confidence 1.
  ASSERT_TRUE(s.apply(edit::SetChordAt{4800, "F"}));
  const std::vector<Chord> expected = {
      {960, 3840, "Am7", 1.0f}, {4800, 5760, "F", 1.0f}, {5760, 7680, "G", 0.4f}};
  EXPECT_EQ(s.project().chords, expected);
  // The tick falls inside the G, so that chord keeps its span from 5760 to 7680 and only its name
  // and confidence change.
  ASSERT_TRUE(s.apply(edit::SetChordAt{6000, "G7"}));
  EXPECT_EQ(s.project().chords.back(), (Chord{5760, 7680, "G7", 1.0f}));
}

TEST(Session, StepNoteFollowsTheKeySignature) {
  struct Case {
    std::uint8_t pitch;
    std::optional<TonalKey> key;
    std::int8_t steps;
    std::uint8_t expected;
  };
  // Steps move along the scale of the key, not by semitones, and a missing key counts as C major.
  // The last two cases stand at the ends of the keyboard.
  const Case cases[] = {
      {64, std::nullopt, 1, 65},            // E -> F in C
      {64, TonalKey{0, false, 0}, 1, 65},   // the same with C major set
      {71, TonalKey{2, false, 2}, 1, 73},   // B -> C sharp with two sharps
      {60, std::nullopt, -1, 59},           // C4 -> B3 across the octave
      {60, TonalKey{5, false, -1}, -1, 58}, // C -> B flat in F
      {108, std::nullopt, 1, 108},          // past the keyboard: unchanged
      {21, std::nullopt, -1, 21},
  };
  for (const Case& c : cases) {
    Project p = sample({{c.pitch, 0}});
    p.key = c.key;
    Session s(p);
    const auto outcome = s.apply(edit::StepNote{1, c.steps});
    ASSERT_TRUE(outcome);
    // Holds for the two notes that can't move as well: the note exists, so it is still to be
    // selected.
    EXPECT_TRUE(outcome->select);
    EXPECT_EQ(pitches(s).at(0), c.expected) << int(c.pitch) << " " << int(c.steps);
  }
}

TEST(Session, QuantizeKeepsGridNotesAndLengthensShortOnes) {
  Project p = sample();
  p.push_note(Note{0, 240, 480, 60, 100, Hand::Right, std::nullopt});
  // The sixteenth grid is 240 ticks. Both 1000 and 1010 are nearest to 960, which would leave no
  // length, so the end goes one step further, to 1200.
  p.push_note(Note{0, 1000, 1010, 62, 100, Hand::Right, std::nullopt});
  p.normalize();
  Session s(p);
  ASSERT_TRUE(s.apply(edit::Quantize{}));
  const auto& notes = s.project().notes;
  EXPECT_EQ(notes[0].start, 240u);
  EXPECT_EQ(notes[0].end, 480u);
  EXPECT_EQ(notes[1].start, 960u);
  EXPECT_EQ(notes[1].end, 1200u);
}

TEST(Session, TempoChangeCarriesTicksThroughSeconds) {
  Project p = sample({{60, 1920}});
  p.chords = {{0, 3840, "C", 0.5f}};
  Session s(p);
  // Positions keep their time in seconds. At 120 BPM tick 1920 is 1 s, the chord end 3840 is 2 s
  // and the project end 30720 is 16 s; at 60 BPM these become 960, 1920 and 15360.
  ASSERT_TRUE(s.apply(edit::SetTempoMeter{60.0f, 3, 4}));
  EXPECT_EQ(s.project().notes.at(0).start, 960u);  // 1 s at 60 BPM
  EXPECT_EQ(s.project().chords.at(0).end, 1920u);
  EXPECT_EQ(s.project().end_tick, 15360u);
  EXPECT_EQ(s.project().clock.meters()[0].beats, 3);
}

TEST(Session, InvalidEditsChangeNothing) {
  Session s(sample({{60, 0}}));
  Note bad = s.project().notes.at(0);
  // Pitch 5 is below the piano's lowest note, 21. The copy keeps its id, so the edit finds its
  // note and is refused for the pitch alone.
  bad.pitch = 5;
  const auto refused = s.apply(edit::ReplaceNote{bad});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The project contains an invalid piano note.");
  EXPECT_EQ(s.revision(), 0u);
  EXPECT_FALSE(s.can_undo());
  EXPECT_EQ(pitches(s).at(0), 60);
}

TEST(Session, ReplaceNoteDropsConfidenceOnlyWhenTimed) {
  Session s(sample({{60, 0}}));
  Note n = s.project().notes.at(0);
  n.velocity = 30;
  ASSERT_TRUE(s.apply(edit::ReplaceNote{n}));
  EXPECT_TRUE(s.project().notes.at(0).confidence.has_value());
  // The local copy still carries its confidence, so it is the session that drops it when the times
  // differ.
  n.end += 10;
  ASSERT_TRUE(s.apply(edit::ReplaceNote{n}));
  EXPECT_FALSE(s.project().notes.at(0).confidence.has_value());
}

TEST(SessionHistory, UndoRedoAndLimits) {
  Session s(sample({{60, 0}}));
  // Velocities 1, 2, … 97: every edit differs from the one before.
  for (int i = 0; i < 97; ++i) {
    Note n = s.project().notes.at(0);
    n.velocity = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(s.apply(edit::ReplaceNote{n}));
  }
  // The 97 edits would keep 97 snapshots, with velocities 100, 1, 2 and so on up to 96. The limit
  // of 96 pushes out the first.
  EXPECT_EQ(s.history().undo().size(), 96u);
  EXPECT_EQ(s.revision(), 97u);
  // The oldest (velocity 100) is gone: the oldest kept snapshot has 1.
  EXPECT_EQ(s.history().undo().front().snapshot->notes.at(0).velocity, 1);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project().notes.at(0).velocity, 96);
  EXPECT_TRUE(s.can_redo());
  // Undo moves an entry from one list to the other, so the total stays the same.
  EXPECT_EQ(s.history().undo().size() + s.history().redo().size(), 96u);
  ASSERT_TRUE(s.redo());
  ASSERT_TRUE(s.undo());
  ASSERT_TRUE(s.apply(edit::SetGrid{Grid::Eighth}));
  EXPECT_FALSE(s.can_redo());
  // Undo and redo count as revisions too: 97 edits, undo, redo, undo and the grid change make 101.
  // The new edit also clears what could be redone.
  EXPECT_EQ(s.revision(), 101u);
}

TEST(SessionHistory, CostAndBudget) {
  Project p = sample({{60, 0}, {62, 480}});
  p.chords = {{0, 960, "Am7", 0.5f}};
  // A base of 160, 6 for the title "Sample", 40 for each of the two notes, 48 for the chord and 3
  // for its name "Am7".
  EXPECT_EQ(snapshot_cost(p), 160u + 6 + 80 + 48 + 3);
  Session s(p);
  ASSERT_TRUE(s.apply(edit::SetGrid{Grid::Eighth}));
  EXPECT_EQ(s.history().used_bytes(), snapshot_cost(p));
  // A snapshot costlier than the whole budget empties the history; the edit applies.
  s.set_history_limits(96, snapshot_cost(p) - 1);
  ASSERT_TRUE(s.apply(edit::SetGrid{Grid::Triplet}));
  EXPECT_EQ(s.project().grid, Grid::Triplet);
  EXPECT_FALSE(s.can_undo());
  EXPECT_EQ(s.history().used_bytes(), 0u);
  EXPECT_FALSE(s.undo());
}

TEST(Session, TracksAndContent) {
  Session empty(sample());
  EXPECT_FALSE(empty.has_content());
  EXPECT_EQ(empty.first_track(), nullptr);
  EXPECT_EQ(empty.track(7), nullptr);
  Session::Tracks tracks;
  tracks[1] = Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(480), 48000));
  Session with(sample(), tracks);
  EXPECT_FALSE(with.has_source_audio());
  EXPECT_EQ(with.first_track(), with.track(1));
  // Needed beside the line above, since two null pointers would also compare equal.
  EXPECT_NE(with.first_track(), nullptr);
}

}  // namespace
}  // namespace dovrel
