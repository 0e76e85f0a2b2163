/*
 * Checks the phase step of a leading and a following oscillator one sample at a time, using
 * numbers small enough to trace by hand. Each test builds a state, passes settings and a trigger
 * to step, and reads the report, which splits the sample into one segment, or two when a sync
 * falls inside it. The step also updates the state it is given, so tests that call it repeatedly
 * on one state depend on the order of the calls.
 */
#include "synth/sync_phase_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Phases are stored as turns times the sample rate, here 48000, so 0.3 turns is written as 14400.
SyncPhaseState state_at(double leading_turns, double following_turns, std::int8_t direction = 1) {
  SyncPhaseState s;
  s.leading.phase_hi = leading_turns * 48000.0;
  s.following.phase_hi = following_turns * 48000.0;
  s.direction = direction;
  return s;
}

SyncStepInput external(double fraction, double follow_hz = 0.0) {
  return {SyncTrigger::External, fraction, 100.0, follow_hz};
}

TEST(SyncPhaseLaw, ExternalTriggerFractionsUpToOneSynchronise) {
  struct Case {
    double fraction;
    bool synchronised;
  };
  // Valid fractions run from 0 to 1 with both ends included, and -0.0 counts as 0. The second case
  // is the next double above 1.0 and must already be refused, as are NaN and infinity.
  const Case cases[] = {{1.0, true},
                        {1.0000000000000002, false},
                        {0.0, true},
                        {-0.0, true},
                        {-1e-300, false},
                        {kNaN, false},
                        {std::numeric_limits<double>::infinity(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    SyncPhaseState s = state_at(0.0, 0.3);
    const SyncStepReport r =
        SyncPhaseLaw::step(s, {0.0, 1.0, SyncMode::Hard}, external(c.fraction));
    EXPECT_EQ(r.synchronised, c.synchronised ? 1u : 0u);
    EXPECT_EQ(r.segment_count, c.synchronised ? 2u : 1u);
    // A sync at the very end of the sample still gives two segments; the second is empty, from 1.0
    // to 1.0.
    if (c.fraction == 1.0) {
      EXPECT_EQ(r.second.start, 1.0);
      EXPECT_EQ(r.second.end, 1.0);
      EXPECT_EQ(r.first.end, 1.0);
    }
  }
}

TEST(SyncPhaseLaw, SoftPullTakesTheShortWayRound) {
  struct Case {
    double position, target;
    double distance, pulled, result;
  };
  // From 0.9 to 0.1 the short way is forward through 1: a distance of 0.2, half of it pulled,
  // gives 1.0, which wraps to 0. At a distance of exactly 0.5 both ways are equal and the pull
  // goes forward, so 0.75 also ends at 1.0 and wraps to 0.
  const Case cases[] = {
      {0.9, 0.1, 0.19999999999999996, 1.0, 0.0},
      {0.25, 0.75, 0.5, 0.5, 0.5},
      {0.75, 0.25, 0.5, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const SoftSyncPull pull = soft_sync_pull(c.position, c.target, 0.5);
    EXPECT_EQ(pull.distance, c.distance);
    EXPECT_EQ(pull.pulled, c.pulled);
    EXPECT_EQ(pull.position, c.result);
    // The same through a step whose follower stands still at the position.
    SyncPhaseState s = state_at(0.0, c.position);
    const SyncStepReport r = SyncPhaseLaw::step(s, {c.target, 0.5, SyncMode::Soft}, external(0.5));
    EXPECT_EQ(r.position_after_sync, c.result);
    EXPECT_EQ(r.second.start_position, c.result);
  }
}

TEST(SyncPhaseLaw, ModesSetTheDirectionAndPosition) {
  // Reverse flips the direction and leaves the follower where it is; hard restores the
  // forward direction and jumps to the target; a soft sync keeps the direction.
  SyncPhaseState s = state_at(0.0, 0.4);
  SyncStepReport r = SyncPhaseLaw::step(s, {0.0, 1.0, SyncMode::Reverse}, external(0.5, 4800.0));
  EXPECT_EQ(r.direction_before, 1);
  EXPECT_EQ(r.direction_after, -1);
  EXPECT_NEAR(r.position_before_sync, 0.45, 1e-12);
  EXPECT_EQ(r.position_after_sync, r.position_before_sync);
  EXPECT_NEAR(r.following_after, 0.4, 1e-12);  // back where it started
  EXPECT_NEAR(r.second.increment, -0.1, 1e-15);
  EXPECT_NEAR(r.first.increment, 0.1, 1e-15);

  // The state still runs backwards from the reverse sync above. The dropped candidate lets the
  // follower move a full step, from 0.4 to 0.3.
  r = SyncPhaseLaw::step(s, {0.25, 0.0, SyncMode::Soft}, external(0.5, 4800.0));
  EXPECT_EQ(r.synchronised, 0u);  // soft amount 0 drops the candidate
  EXPECT_EQ(r.direction_after, -1);

  r = SyncPhaseLaw::step(s, {0.25, 1.0, SyncMode::Hard}, external(0.5, 4800.0));
  EXPECT_EQ(r.direction_before, -1);
  EXPECT_EQ(r.direction_after, 1);
  EXPECT_EQ(r.final_direction, 1);
  EXPECT_EQ(r.position_after_sync, 0.25);
  // The target 0.25 plus half a sample at 0.1 turns gives 0.3. Had the direction stayed reversed,
  // the result would be 0.2.
  EXPECT_NEAR(r.following_after, 0.3, 1e-12);
}

TEST(SyncPhaseLaw, LeadingWrapSynchronisesAtItsFraction) {
  SyncPhaseState s = state_at(0.99, 0.2);
  // 960 Hz at 48 kHz: 0.02 turns a sample, the wrap half-way through.
  const SyncStepReport r = SyncPhaseLaw::step(s, {-0.25, 1.0, SyncMode::Hard},
                                              {SyncTrigger::LeadingWrap, 0.0, 960.0, 480.0});
  EXPECT_EQ(r.leading_wrapped, 1u);
  EXPECT_NEAR(r.wrap_fraction, 0.5, 1e-9);
  EXPECT_EQ(r.wrap_direction, 1);
  EXPECT_EQ(r.synchronised, 1u);
  EXPECT_EQ(r.sync_fraction, r.wrap_fraction);
  EXPECT_EQ(r.position_after_sync, 0.75);  // -0.25 wraps to 0.75
  EXPECT_NEAR(r.leading_after, 0.01, 1e-12);
  EXPECT_NEAR(r.following_after, 0.755, 1e-12);
}

TEST(SyncPhaseLaw, FreeModeAdvancesNormallyThroughAWrap) {
  SyncPhaseState s = state_at(0.99, 0.2);
  const SyncStepReport r = SyncPhaseLaw::step(s, {0.0, 1.0, SyncMode::Free},
                                              {SyncTrigger::LeadingWrap, 0.0, 960.0, 480.0});
  EXPECT_EQ(r.leading_wrapped, 1u);
  EXPECT_EQ(r.synchronised, 0u);
  EXPECT_EQ(r.segment_count, 1u);
  EXPECT_EQ(r.first.start, 0.0);
  EXPECT_EQ(r.first.end, 1.0);
  EXPECT_EQ(r.second.end, 0.0);
  EXPECT_NEAR(r.following_after, 0.21, 1e-12);
}

TEST(SyncPhaseLaw, FrequenciesAreLimitedAndNaNPlaysAt440) {
  struct Case {
    double hz, increment;
  };
  // The limit is 0.45 turns a sample in either direction, which is 21600 Hz at 48 kHz; 30000 Hz
  // would be 0.625.
  const Case cases[] = {{30000.0, 0.45}, {-30000.0, -0.45}, {kNaN, 440.0 / 48000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    SyncPhaseState s = state_at(0.0, 0.0);
    const SyncStepReport r =
        SyncPhaseLaw::step(s, {0.0, 1.0, SyncMode::Free}, {SyncTrigger::None, 0.0, c.hz, c.hz});
    EXPECT_DOUBLE_EQ(r.first.increment, c.increment);
  }
}

TEST(SyncPhaseLaw, ReportedPositionsStayBelowOne) {
  SyncPhaseState s = state_at(0.0, 0.0);
  // 48000 is 1.0 turn, which a report may not show. It gives the largest double below 1 instead.
  s.following.phase_hi = 48000.0;  // a full period stored, not yet wrapped
  const SyncStepReport r =
      SyncPhaseLaw::step(s, {0.0, 1.0, SyncMode::Free}, {SyncTrigger::None, 0.0, 0.0, 0.0});
  EXPECT_EQ(r.following_before, 0.9999999999999999);
}

TEST(SyncPhaseLawDeath, NegativeSampleRateIsABrokenState) {
  SyncPhaseState s;
  s.sample_rate = -1.0f;
  EXPECT_DEATH(SyncPhaseLaw::step(s, {}, {}), "sample rate");
}

}  // namespace
}  // namespace synth
