/*
 * Checks how transcribed notes become a project's tempo, score origin and placed notes. Small
 * builders make notes in milliseconds, which rhythm_onsets thins into onset times in seconds and
 * search_period fits to a regular grid. refine_rhythm takes the notes and the audio signal and
 * changes the project only when there are enough onsets and the fit is good; several tests
 * therefore look for an untouched 120 BPM clock. place_notes is tested separately, on projects
 * whose end tick is set beforehand because it bounds the notes.
 */
#include "dovrel/service/rhythm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace dovrel {
namespace {

// An end of 0 means 100 ms after the start, so at(0) runs from 0 to 100. Passing an end equal to a
// nonzero start gives a note of no length.
pitch::TranscribedNote at(std::uint64_t start_ms, std::uint64_t end_ms = 0,
                          std::uint8_t pitch = 60, std::uint8_t velocity = 80) {
  pitch::TranscribedNote n;
  n.start_ms = start_ms;
  n.end_ms = end_ms == 0 ? start_ms + 100 : end_ms;
  n.pitch = pitch;
  n.velocity = velocity;
  n.confidence = 0.7f;
  return n;
}

std::vector<pitch::TranscribedNote> every(std::uint64_t first_ms, std::uint64_t step_ms,
                                          std::size_t count) {
  std::vector<pitch::TranscribedNote> notes;
  for (std::size_t i = 0; i < count; ++i) notes.push_back(at(first_ms + i * step_ms));
  return notes;
}

Project long_project() {
  Project p("T");
  p.end_tick = p.clock.tick_at_seconds(30.0);
  return p;
}

TEST(RhythmOnsets, CloseStartsAreSkipped) {
  // The gap is measured from the last onset kept: 30 is dropped as too close to 0, and 60 stays
  // although it is just as close to the dropped 30.
  EXPECT_EQ(rhythm_onsets(std::vector{at(0), at(30), at(60)}), (std::vector<double>{0.0, 0.060}));
}

TEST(RefineRhythm, TooFewOrTooShortOnsetsChangeNothing) {
  // Integer steps of 1428 and 272 ms: 15 onsets over 19.992 s are too few, and 30 onsets over
  // 7.888 s are too short a stretch.
  for (const auto& notes : {every(0, 20000 / 14, 15), every(0, 7900 / 29, 30)}) {
    Project p = long_project();
    const Project before = p;
    refine_rhythm(p, notes, {}, 22050);
    EXPECT_EQ(p, before);
  }
}

TEST(SearchPeriod, GridOnsetsKeepTheirPeriodAndPhase) {
  std::vector<double> onsets;
  for (int i = 0; i <= 40; ++i) onsets.push_back(0.25 * i);
  const PeriodFit fit = search_period(onsets, 1, 0.25, 0.00015 * 0.25, 80);
  EXPECT_DOUBLE_EQ(fit.period_s, 0.25);
  EXPECT_NEAR(fit.score, 1.0, 1e-12);
  EXPECT_NEAR(fit.phase_s, 0.0, 1e-12);

  Project p = long_project();
  refine_rhythm(p, every(0, 250, 41), {}, 22050);
  // An eighth of 0.25 s is 30 / 0.25 = 120 BPM, the tempo the clock already had.
  EXPECT_FLOAT_EQ(p.clock.bpm_at(0), 120.0f);
}

// Onsets every 0.504 s on a 0.252 s eighth grid (119.05 BPM), every fifth one
// from the third moved half an eighth off it: the fit scores (on - off) / n.
std::vector<pitch::TranscribedNote> mostly_on_grid(std::size_t count) {
  std::vector<pitch::TranscribedNote> notes;
  for (std::size_t k = 0; k < count; ++k) {
    const double t = 0.504 * static_cast<double>(k) + (k % 5 == 2 ? 0.126 : 0.0);
    // Rounding matters because a product such as 1.134 * 1000 may fall just under 1134, and a
    // plain cast would lose a millisecond.
    notes.push_back(at(static_cast<std::uint64_t>(std::llround(t * 1000.0))));
  }
  return notes;
}

TEST(RefineRhythm, AFitBelowTheAcceptanceScoreChangesNothing) {
  // 21 onsets, 4 off the grid: 13 / 21 = 0.619; 60 onsets, 12 off: 0.6.
  struct Case {
    std::size_t count;
    bool changed;
  };
  for (const Case c : {Case{21, false}, {60, false}}) {
    Project p = long_project();
    refine_rhythm(p, mostly_on_grid(c.count), {}, 22050);
    EXPECT_EQ(p.clock.bpm_at(0) != 120.0f, c.changed) << c.count << " " << p.clock.bpm_at(0);
  }
  auto accepted = mostly_on_grid(21);
  // Nine more onsets, all on the grid, raise the score without adding a miss. The tolerance of
  // 0.05 below tells 119.05 BPM from an untouched 120.
  for (std::size_t k = 21; k < 30; ++k) accepted.push_back(at(static_cast<std::uint64_t>(504 * k)));
  // 30 onsets, 4 off: 22 / 30 = 0.733.
  Project p = long_project();
  refine_rhythm(p, accepted, {}, 22050);
  EXPECT_NEAR(p.clock.bpm_at(0), 30.0f / 0.252f, 0.05f);
}

TEST(SearchPeriod, StrideSkipsOnsets) {
  // Every third onset lies on the 0.25 s grid; the others are far off it.
  std::vector<double> onsets;
  // A stride of 3 reads indices 0, 3, 6 up to 2400, all on the grid. A stride of 1 also reads
  // those 0.1 s late, which pull the score down.
  for (int i = 0; i < 2401; ++i) onsets.push_back(i % 3 == 0 ? 0.25 * i : 0.25 * i + 0.1);
  EXPECT_NEAR(search_period(onsets, 3, 0.25, 0.0, 0).score, 1.0, 1e-9);
  EXPECT_LT(search_period(onsets, 1, 0.25, 0.0, 0).score, 0.9);
}

TEST(RefineRhythm, OriginMovesOntoAFirstNoteThatStartsTheSound) {
  struct Case {
    std::uint64_t first_ms;
    double sound_from;
    bool moved;
  };
  // The first two notes both start 20 ms after the sound does, but only the early one moves the
  // origin. In the third case the sound begins 180 ms after the note, so the origin stays.
  for (const Case c : {Case{520, 0.50, true}, {1600, 1.58, false}, {520, 0.70, false}}) {
    Project p = long_project();
    const std::uint32_t rate = 22050;
    std::vector<float> signal(20 * rate, 0.0f);
    for (std::size_t i = static_cast<std::size_t>(c.sound_from * rate); i < signal.size(); ++i)
      signal[i] = 0.1f;
    // Onsets on the 0.25 s grid after the first note (0.52 s lies 0.02 s off it).
    std::vector<pitch::TranscribedNote> notes{at(c.first_ms)};
    for (std::uint64_t t = 2000; t <= 14000; t += 250) notes.push_back(at(t));
    refine_rhythm(p, notes, signal, rate);
    EXPECT_NEAR(p.clock.bpm_at(0), 120.0f, 0.1f);
    if (c.moved) {
      // The expected tick is computed after refinement because the clock's tempo may have changed
      // by then.
      EXPECT_EQ(p.score_origin, p.clock.tick_at_seconds(c.first_ms / 1000.0)) << c.first_ms;
    } else {
      EXPECT_EQ(p.score_origin, 0u) << c.first_ms << " " << c.sound_from;
    }
  }
}

TEST(PlaceNotes, VelocityHandAndEnds) {
  Project p("T");
  p.end_tick = p.clock.tick_at_seconds(2.0);
  // In order: velocity 0 is raised to 1, a note of no length gets one tick, an end at 2.5 s is cut
  // to the project's 2 s, and a note starting right at the end is left out. Pitches 59 and 60 lie
  // on either side of the split between hands.
  const std::vector<pitch::TranscribedNote> notes{at(0, 0, 59, 0), at(100, 100, 60, 200),
                                                  at(1900, 2500, 61), at(2000, 2100, 62)};
  ASSERT_TRUE(place_notes(p, notes));
  ASSERT_EQ(p.notes.size(), 3u);
  EXPECT_EQ(p.notes[0].velocity, 1);
  EXPECT_EQ(p.notes[0].hand, Hand::Left);
  EXPECT_EQ(p.notes[1].velocity, 127);
  EXPECT_EQ(p.notes[1].hand, Hand::Right);
  EXPECT_EQ(p.notes[1].end, p.notes[1].start + 1);  // same tick: one tick long
  EXPECT_EQ(p.notes[2].end, p.end_tick);
}

TEST(PlaceNotes, TooManyNotesGiveTheLimitsText) {
  Project p("T");
  // The end must lie far out, since notes starting at or after it would be left out and not count
  // towards the limit.
  p.end_tick = p.clock.tick_at_seconds(1800.0);
  std::vector<pitch::TranscribedNote> notes;
  for (std::size_t i = 0; i < Project::kMaxNotes + 2; ++i) notes.push_back(at(i * 10, i * 10 + 5));
  auto r = place_notes(p, notes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The score exceeds the supported project limits.");
  // Placing stops at the first note over the limit, and the notes already added stay in the
  // project after the error.
  EXPECT_EQ(p.notes.size(), Project::kMaxNotes + 1);
}

}  // namespace
}  // namespace dovrel
