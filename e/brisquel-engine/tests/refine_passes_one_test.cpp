/*
 * Checks three refinement passes, split_harmonic_reattacks, trim_release_tails and gate_and_join,
 * against short synthetic takes. A test writes sines, noise or silence into a Take, lays hand-made
 * notes over it, runs one pass and compares the result. Several tests keep the notes the same and
 * change the audio, or the reverse, to show which of the two decides. Expected changes are mostly
 * compared as spans, while cases that must stay untouched are mostly compared as whole notes,
 * velocity and payload included.
 */
#include <gtest/gtest.h>

#include "brisquel/service/refinement.h"
#include "refine_fixtures.h"

namespace {

using namespace brisquel;
using refine_test::note;
using refine_test::Take;

// A note reduced to start, end and pitch, so an expected list stays short; a changed velocity or
// payload does not show up here. The test framework finds PrintTo through the argument's type and
// uses it in failure messages.
struct Span {
  std::uint64_t start, end;
  std::uint8_t pitch;
  friend bool operator==(const Span&, const Span&) = default;
  friend void PrintTo(const Span& s, std::ostream* os) {
    *os << "[" << s.start << ", " << s.end << "] pitch " << int(s.pitch);
  }
};

// Dereferences the result without a check, so callers assert that it holds a value first.
std::vector<Span> spans(const RefineResult& r) {
  std::vector<Span> out;
  for (const DetectedNote& n : *r) out.push_back({n.start_ms, n.end_ms, n.pitch});
  return out;
}

// A 200 ms note at 220 Hz whose tone is broken by noise just before an octave note
// begins, and steady again after it.
TEST(RefineSplit, CutsWhereTheOctaveReattacksOnlyWithRoomOnBothSides) {
  // An octave at 300 leaves 100 ms of the 200 to 400 note on each side and the cut is made. At 260
  // only 60 ms remain before it, and the note stays whole.
  struct Case {
    std::uint64_t octave_start;
    bool split;
  } cases[] = {{300, true}, {260, false}};
  for (const Case& c : cases) {
    Take t(700);
    // The noise replaces the sine instead of mixing with it: for an octave at 300 the tone is gone
    // from 272 to 315 ms and then resumes in its old phase.
    t.sine(0, 700, 57, 0.4).noise(c.octave_start - 28, c.octave_start + 15, 0.4);
    const pcm::CancelToken cancel;
    std::vector<DetectedNote> notes = {note(200, 400, 57),
                                       note(c.octave_start, c.octave_start + 80, 69)};
    notes[0].payload = std::vector<float>{0.25f};
    const RefineResult r = split_harmonic_reattacks(notes, t.mono(), cancel);
    ASSERT_TRUE(r);
    if (c.split) {
      EXPECT_EQ(spans(r), (std::vector<Span>{{200, 300, 57}, {300, 400, 57}, {300, 380, 69}}));
      EXPECT_EQ((*r)[0].payload, notes[0].payload);  // every piece keeps the payload
      EXPECT_EQ((*r)[1].payload, notes[0].payload);
    } else {
      EXPECT_EQ(*r, notes);
    }
  }
}

TEST(RefineSplit, SteadyFundamentalIsNotSplit) {
  // These are the notes of the splitting case above, but the 220 Hz tone runs through unbroken, so
  // an octave onset alone must not cause a cut.
  Take t(700);
  t.sine(0, 700, 57, 0.4);
  const std::vector<DetectedNote> notes = {note(200, 400, 57), note(300, 380, 69)};
  const RefineResult r = split_harmonic_reattacks(notes, t.mono(), pcm::CancelToken());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, notes);
}

// A 300 ms note whose sound decays after 300 ms and is digitally silent from 370.
Take decaying_take() {
  Take t(900);
  t.sine(0, 370, 60, 0.5);
  for (std::size_t i = refine_test::at_ms(300); i < refine_test::at_ms(370); ++i)
    t.samples[i] *=
        static_cast<float>(std::exp(-(i - refine_test::at_ms(300)) / (0.05 * refine_test::kRate)));
  return t;
}

TEST(RefineReleaseTail, SoftTailOverSilenceGoesAndThePreviousNoteEndsAtTheSilence) {
  // The second note has the same pitch, starts 10 ms after the first ends and is 20 softer. It
  // disappears, and the first note is lengthened from 300 to 370, where the samples become zero.
  const std::vector<DetectedNote> notes = {note(0, 300, 60, 100), note(310, 500, 60, 80)};
  const RefineResult r = trim_release_tails(notes, decaying_take().mono(), pcm::CancelToken());
  ASSERT_TRUE(r);
  EXPECT_EQ(spans(r), (std::vector<Span>{{0, 370, 60}}));
}

TEST(RefineReleaseTail, SoundComingBackKeepsTheRestOfTheTail) {
  Take t = decaying_take();
  // Sound returns at 420, after 50 ms of zeros. The second note survives from 415, 5 ms ahead of
  // that sound, and keeps its end at 500.
  t.sine(420, 500, 60, 0.3);
  const std::vector<DetectedNote> notes = {note(0, 300, 60, 100), note(310, 500, 60, 80)};
  const RefineResult r = trim_release_tails(notes, t.mono(), pcm::CancelToken());
  ASSERT_TRUE(r);
  EXPECT_EQ(spans(r), (std::vector<Span>{{0, 370, 60}, {415, 500, 60}}));
}

TEST(RefineReleaseTail, OnlySoftSamePitchNotesRightAfterANoteAreCandidates) {
  // Each entry breaks one condition and keeps the others; the first is 100 - 91 = 9 softer.
  struct Case {
    DetectedNote second;
  } cases[] = {
      {note(310, 500, 60, 91)},  // not 10 softer
      {note(310, 500, 61, 80)},  // other pitch
      {note(330, 500, 60, 80)},  // 30 ms after the end
  };
  for (const Case& c : cases) {
    const std::vector<DetectedNote> notes = {note(0, 300, 60, 100), c.second};
    const RefineResult r = trim_release_tails(notes, decaying_take().mono(), pcm::CancelToken());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, notes);
  }
  // A fresh attack at the same place is a new note.
  Take t = decaying_take();
  // The louder sine overwrites the take from 310 on. The notes equal those of the first tail test,
  // so the audio alone saves the second one.
  t.sine(310, 500, 60, 0.8);
  const std::vector<DetectedNote> notes = {note(0, 300, 60, 100), note(310, 500, 60, 80)};
  EXPECT_EQ(*trim_release_tails(notes, t.mono(), pcm::CancelToken()), notes);
}

TEST(RefineGate, NoteOverDigitalSilenceDisappears) {
  Take t(500);
  // Samples after 100 ms keep their initial zeros, so the note from 200 to 400 has no signal at
  // all under it.
  t.sine(0, 100, 60, 0.3);
  const std::vector<DetectedNote> notes = {note(0, 100, 60), note(200, 400, 64)};
  const RefineResult r = gate_and_join(notes, t.mono(), pcm::CancelToken());
  ASSERT_TRUE(r);
  EXPECT_EQ(spans(r), (std::vector<Span>{{0, 100, 60}}));
}

TEST(RefineGate, TwoBurstsInOneNoteBecomeTwoNotes) {
  Take t(300);
  // The 40 ms of zeros between the bursts become the gap between the two resulting notes.
  t.sine(0, 30, 60, 0.5).sine(70, 100, 60, 0.5);
  const RefineResult r = gate_and_join({note(0, 100, 60)}, t.mono(), pcm::CancelToken());
  ASSERT_TRUE(r);
  EXPECT_EQ(spans(r), (std::vector<Span>{{0, 30, 60}, {70, 100, 60}}));
}

// A same-pitch note well after its predecessor starts where its level first
// reaches 4 % of its loudest frame, looking back at most 80 ms.
TEST(RefineGate, LateSamePitchNoteStartsAtItsTrueOnset) {
  Take t(500);
  // The second tone starts at 230, 20 ms before its note claims, so the start moves back from 250
  // to 230 and stays within the 80 ms limit.
  t.sine(0, 100, 60, 0.5).sine(230, 400, 60, 0.5);
  const RefineResult r =
      gate_and_join({note(0, 100, 60), note(250, 400, 60)}, t.mono(), pcm::CancelToken());
  ASSERT_TRUE(r);
  EXPECT_EQ(spans(r), (std::vector<Span>{{0, 100, 60}, {230, 400, 60}}));
}

TEST(RefineGate, ShortFragmentJoinsItsSuccessorOnlyAtAnEvenLevel) {
  struct Case {
    double first_amplitude;
    bool joined;
  } cases[] = {{0.3, true}, {0.1, false}};
  for (const Case& c : cases) {
    Take t(400);
    // In the joined case both sines have amplitude 0.3 and their phases meet at 60 ms, so the seam
    // cannot be heard. Otherwise the level steps from 0.1 to 0.39, nearly four times, and the
    // notes stay apart despite the 10 ms gap between them.
    t.sine(0, 60, 60, c.first_amplitude).sine(60, 400, 60, 0.3 * (c.joined ? 1.0 : 1.3));
    const RefineResult r =
        gate_and_join({note(0, 60, 60, 90), note(70, 200, 60, 90)}, t.mono(), pcm::CancelToken());
    ASSERT_TRUE(r);
    if (c.joined)
      EXPECT_EQ(spans(r), (std::vector<Span>{{0, 200, 60}}));
    else
      EXPECT_EQ(spans(r), (std::vector<Span>{{0, 60, 60}, {70, 200, 60}}));
  }
}

}  // namespace
