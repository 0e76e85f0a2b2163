/*
 * Checks three passes that remove surplus notes: consolidate_vibrato, merge_sustained and
 * remove_harmonic_ghosts. The first two also take a pitch detector, for which the zero-crossing
 * one from the fixtures is passed in. Tests pair notes that look mergeable or removable with audio
 * or velocities on either side of the decision. A case that must not change expects the input list
 * back exactly.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "brisquel/service/refinement.h"
#include "refine_fixtures.h"

namespace {

using namespace brisquel;
using refine_test::kRate;
using refine_test::note;
using refine_test::Take;

// A tone whose pitch swings around `centre` by `depth` semitones with `period_ms`,
// the phase integrated sample by sample.
Take vibrato_take(double total_ms, double centre, double depth, double period_ms) {
  Take t(total_ms);
  double phase = 0.0;
  for (std::size_t i = 0; i < t.samples.size(); ++i) {
    const double time_ms = 1000.0 * i / kRate;
    const double pitch = centre + depth * std::sin(2.0 * M_PI * time_ms / period_ms);
    // Adding up phase steps keeps the wave continuous while the frequency moves. Multiplying the
    // current frequency by the elapsed time would instead produce pitch errors that grow along the
    // take.
    phase += 2.0 * M_PI * refine_test::hz(pitch) / kRate;
    t.samples[i] = static_cast<float>(0.4 * std::sin(phase));
  }
  return t;
}

std::vector<DetectedNote> alternating(std::uint64_t total_ms, int count) {
  std::vector<DetectedNote> notes;
  // Integer division drops any remainder, so the totals used here divide evenly: 400 / 5 gives
  // notes of 80 ms, 350 / 5 notes of 70 ms. Pitches run 60, 61, 60 and so on, each note touching
  // the next.
  const std::uint64_t step = total_ms / count;
  for (int k = 0; k < count; ++k)
    notes.push_back(note(k * step, (k + 1) * step, static_cast<std::uint8_t>(k % 2 ? 61 : 60)));
  return notes;
}

// Works from upward zero crossings, which suits these takes because they hold one tone at a time.
const PitchDetector kDetector = refine_test::crossing_detector;

TEST(RefineVibrato, RunOverOneSwingingToneBecomesOneNote) {
  // The pitch swings between 59.5 and 60.5, and one 160 ms swing covers two 80 ms notes. The five
  // notes become a single one at the centre pitch, 60.
  const Take t = vibrato_take(600, 60.0, 0.5, 160.0);
  const RefineResult r =
      consolidate_vibrato(alternating(400, 5), t.mono(), pcm::CancelToken(), kDetector);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].start_ms, 0u);
  EXPECT_EQ((*r)[0].end_ms, 400u);
  EXPECT_EQ((*r)[0].pitch, 60);
}

TEST(RefineVibrato, TrillBetweenTwoPitchesStays) {
  Take t(600);
  // The notes are the same as in the vibrato test, but here the tone really holds 60 or 61 for a
  // full 80 ms each time, so they must all survive.
  for (int k = 0; k < 5; ++k) t.sine(80.0 * k, 80.0 * (k + 1), k % 2 ? 61 : 60, 0.4);
  const auto notes = alternating(400, 5);
  const RefineResult r = consolidate_vibrato(notes, t.mono(), pcm::CancelToken(), kDetector);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, notes);
}

TEST(RefineVibrato, ShortOrSmallGroupsAreNeverAnalysed) {
  const Take t = vibrato_take(900, 60.0, 0.5, 160.0);
  std::atomic<int> calls = 0;
  // Wraps the detector to count its calls. Unchanged notes alone would not show whether the audio
  // was analysed and then rejected; a count of zero does.
  const PitchDetector counting = [&](std::span<const float> w, std::uint32_t r,
                                     const DetectorSettings& s) {
    ++calls;
    return refine_test::crossing_detector(w, r, s);
  };
  // The first two notes together last 400 ms, the length that was enough in the vibrato test, but
  // they are only two. The third is 400 ms away at another pitch and does not join them. The
  // alternating(350, 5) case has enough notes but too little length.
  std::vector<DetectedNote> two = {note(0, 200, 60), note(200, 400, 61), note(800, 850, 72)};
  const std::vector<std::vector<DetectedNote>> cases = {alternating(350, 5), two};
  for (const auto& notes : cases) {
    const RefineResult r = consolidate_vibrato(notes, t.mono(), pcm::CancelToken(), counting);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, notes);
  }
  EXPECT_EQ(calls, 0);
}

TEST(RefineSustain, ReDetectionOverASteadyToneMergesANewAttackDoesNot) {
  struct Case {
    double quiet_gain;  // level of the tone before 310 ms, relative
    bool merged;
  } cases[] = {{1.0, true}, {0.1, false}};
  for (const Case& c : cases) {
    Take t(900);
    // With gain 0.1 the tone jumps from 0.04 to 0.4 at 310 ms, just before the second note at 320,
    // which marks a new attack. Gain 1.0 leaves the tone steady across the seam.
    t.sine(0, 900, 60, 0.4).scale(0, 310, c.quiet_gain);
    const std::vector<DetectedNote> notes = {note(0, 300, 60, 90), note(320, 600, 60, 80)};
    const RefineResult r = merge_sustained(notes, t.mono(), pcm::CancelToken(), kDetector);
    ASSERT_TRUE(r);
    if (c.merged) {
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ((*r)[0].start_ms, 0u);
      EXPECT_EQ((*r)[0].end_ms, 600u);
      // Of the velocities 90 and 80 the merged note carries 90, and it also covers the 20 ms gap.
      EXPECT_EQ((*r)[0].velocity, 90);
    } else {
      EXPECT_EQ(*r, notes);
    }
  }
}

// A semitone ornament that fills the seam exactly: when the tone leaves the note's
// pitch for it, the ornament goes and the halves join; when the tone stays on the
// note's pitch through the whole gap, the ornament counts as real and all three stay.
TEST(RefineSustain, OrnamentBetweenTwoHalvesOfOneTone) {
  struct Case {
    double gap_pitch;
    bool merged;
  } cases[] = {{61.0, true}, {60.0, false}};
  for (const Case& c : cases) {
    Take t(900);
    double phase = 0.0;
    for (std::size_t i = 0; i < t.samples.size(); ++i) {
      const double ms = 1000.0 * i / kRate;
      // The tone changes pitch exactly where the ornament note lies, from 300 up to but not
      // including 340. Running the phase on avoids a jump in the wave at either edge.
      const double pitch = ms >= 300 && ms < 340 ? c.gap_pitch : 60.0;
      phase += 2.0 * M_PI * refine_test::hz(pitch) / kRate;
      t.samples[i] = static_cast<float>(0.4 * std::sin(phase));
    }
    const std::vector<DetectedNote> notes = {note(0, 300, 60), note(300, 340, 61),
                                             note(340, 600, 60)};
    const RefineResult r = merge_sustained(notes, t.mono(), pcm::CancelToken(), kDetector);
    ASSERT_TRUE(r);
    if (c.merged) {
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ((*r)[0].end_ms, 600u);
      EXPECT_EQ((*r)[0].pitch, 60);
    } else {
      EXPECT_EQ(*r, notes);
    }
  }
}

TEST(RefineSustain, ATimbreChangeKeepsTheNotesApart) {
  // Same pitch and level, but the second half is a square wave: the band profile moves.
  Take t(900);
  // The levels nearly match: a sine of amplitude 0.4 has an RMS of about 0.28, the square wave of
  // 0.3 has 0.3. The switch at 310 falls in the gap between the notes, so what differs is the
  // timbre.
  t.sine(0, 310, 60, 0.4);
  const double f = refine_test::hz(60);
  for (std::size_t i = refine_test::at_ms(310); i < t.samples.size(); ++i)
    t.samples[i] = std::sin(2.0 * M_PI * f * i / kRate) >= 0.0 ? 0.3f : -0.3f;
  const std::vector<DetectedNote> notes = {note(0, 300, 60), note(320, 600, 60)};
  const RefineResult r = merge_sustained(notes, t.mono(), pcm::CancelToken(), kDetector);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, notes);
}

TEST(RefineGhosts, SofterAperiodicOctaveGoesTheLowerNoteNever) {
  struct Case {
    std::uint8_t ghost_velocity;
    bool removed;
  } cases[] = {{92, true}, {93, false}, {120, false}};
  // Pitch 69 is one octave above 57. Shifted by one period of 440 Hz, a pure 220 Hz sine meets
  // itself in opposite phase, so the take shows no repetition at the upper note's pitch.
  Take t(700);
  t.sine(0, 700, 57, 0.4);
  // Velocity decides between the cases: 92 is 8 below the lower note's 100 and is removed, 93 is
  // only 7 below and stays, and so does the louder 120.
  for (const Case& c : cases) {
    const std::vector<DetectedNote> notes = {note(0, 400, 57, 100),
                                             note(0, 400, 69, c.ghost_velocity)};
    const RefineResult r = remove_harmonic_ghosts(notes, t.mono(), pcm::CancelToken());
    ASSERT_TRUE(r);
    if (c.removed) {
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ((*r)[0].pitch, 57);
    } else {
      // The cast makes the failure message show a number, since a uint8_t would be streamed as a
      // character.
      EXPECT_EQ(*r, notes) << int(c.ghost_velocity);
    }
  }
}

}  // namespace
