/*
 * Checks the value that glides towards a target across frames, with its state kept in the context
 * under an id. A first request rests on its target; a changed request starts a new move from the
 * value shown at that moment; an unchanged one carries on from its old start. Most tests drive it
 * through one helper that sets the clock, runs a frame and returns the value, so the order of the
 * calls is part of each case. The others sample a state directly or go through a theme's motion
 * flag.
 */
#include "ostrel/animation/transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/harness.h"

namespace ostrel {
namespace {

// Frames at chosen input times; each frame asks the transition once.
class TransitionTest : public ::testing::Test {
 protected:
  // Frames take no time of their own, so the clock moves only when a test advances it.
  TransitionTest() { h.set_frame_step(0.0); }

  float at(double time, float target, float duration, Easing curve = Easing::Linear,
           bool scale = false, bool instant = false) {
    // The argument is an absolute time, turned into a step from the present one. The step is
    // negative when a test sets the clock back.
    h.advance(time - h.time());
    // NaN equals nothing, so a frame that did not ask for the value would fail the comparison.
    float v = std::nanf("");
    h.step(
        [&](ui::Ui&) { v = animate_value(h.ctx(), id, target, duration, curve, instant, scale); });
    return v;
  }
  // A delay of zero asks for the next frame at once, which a move needs until it arrives.
  bool repaint_requested() const { return h.output().platform.repaint_after == 0.0; }

  ui::Harness h;
  ui::Id id = ui::Id::from("control");
};

TEST_F(TransitionTest, GlidesFromRestToTheTarget) {
  EXPECT_EQ(at(1.0, 0.0f, 0.1f), 0.0f);  // first request: at rest on the target
  EXPECT_FALSE(repaint_requested());
  EXPECT_EQ(at(1.0, 1.0f, 0.1f), 0.0f);
  EXPECT_TRUE(repaint_requested());
  EXPECT_NEAR(at(1.05, 1.0f, 0.1f), 0.5f, 1e-5);  // the same request keeps its start
  EXPECT_TRUE(repaint_requested());
  EXPECT_EQ(at(1.1, 1.0f, 0.1f), 1.0f);
  EXPECT_FALSE(repaint_requested());
}

TEST_F(TransitionTest, DistanceScalingShortensShortMoves) {
  // The first request only sets the resting value, so the move begins with the next one. Its
  // distance is 1.0 - 0.6 = 0.4, which cuts the duration from 1 to 0.4 seconds. At 0.2 it is
  // halfway, at 0.8.
  at(0.0, 0.6f, 1.0f, Easing::Linear, true);
  at(0.0, 1.0f, 1.0f, Easing::Linear, true);
  EXPECT_NEAR(at(0.2, 1.0f, 1.0f, Easing::Linear, true), 0.8f, 1e-5);
  EXPECT_EQ(at(0.4, 1.0f, 1.0f, Easing::Linear, true), 1.0f);  // 40 % of the duration
}

TEST_F(TransitionTest, RetargetingContinuesFromTheCurrentValue) {
  at(0.0, 0.0f, 0.1f);
  at(0.0, 1.0f, 0.1f);
  // The way back is a new move from 0.5 to 0 with the full 0.1 seconds, so at time 0.1 it is half
  // done, at 0.25.
  EXPECT_NEAR(at(0.05, 0.0f, 0.1f), 0.5f, 1e-5);  // turned back halfway
  EXPECT_NEAR(at(0.1, 0.0f, 0.1f), 0.25f, 1e-5);
  // New settings alone also restart from where the value is.
  EXPECT_NEAR(at(0.1, 0.0f, 0.2f), 0.25f, 1e-5);
  // The move restarted at time 0.1 from 0.25 with 0.2 seconds to run, so half of it is left.
  EXPECT_NEAR(at(0.2, 0.0f, 0.2f), 0.125f, 1e-5);
}

TEST_F(TransitionTest, BackwardsClockInstantAndZeroDurationSnapToTheTarget) {
  at(5.0, 0.0f, 0.1f);
  at(5.0, 1.0f, 0.1f);
  // The request is the same as before, so the stored start of 5.0 is still used and lies one
  // second ahead of the clock.
  EXPECT_EQ(at(4.0, 1.0f, 0.1f), 1.0f);  // start lies after now
  EXPECT_EQ(at(4.0, 0.0f, 0.1f, Easing::Linear, false, true), 0.0f);
  EXPECT_EQ(at(4.0, 1.0f, 0.0f), 1.0f);
  EXPECT_FALSE(repaint_requested());
}

TEST_F(TransitionTest, BadInputsCountAsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(at(1.0, std::nanf(""), 0.1f), 0.0f);
  // Puts a move under way, so that the next line shows the negative duration ending it.
  at(1.0, 1.0f, 0.1f);
  EXPECT_EQ(at(1.01, 1.0f, -2.0f), 1.0f);  // a negative duration is instant
  EXPECT_EQ(at(1.02, 0.0f, std::nanf("")), 0.0f);
  EXPECT_EQ(at(1.03, inf, 0.1f), 0.0f);
  // A non-finite input time is time 0: a state started later snaps.
  at(2.0, 1.0f, 0.5f);
  h.ctx().input_mut().time = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(animate_value(h.ctx(), id, 0.0f, 0.5f, Easing::Linear, false, false), 0.0f);
}

// Samples a state without a context, at a time given directly. Curve byte 0 is linear and 1 is the
// cubic ease-out. The rest follow 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
TEST(TransitionState, CurvesShapeTheMove) {
  struct Case {
    std::uint8_t curve;
    double t;
    float expected;
  } cases[] = {
      {0, 0.25, 0.25f},    {1, 0.5, 0.875f},                       // 1 - 0.5^3
      {2, 0.25, 0.15625f}, {2, 0.5, 0.5f},   {9, 0.25, 0.15625f},  // other bytes: smoothstep
  };
  for (const auto& c : cases) {
    const TransitionState s{0.0, 0.0f, 1.0f, 1.0f, static_cast<Easing>(c.curve), 0, 0};
    const auto sample = s.at(c.t);
    EXPECT_NEAR(sample.value, c.expected, 1e-6) << int(c.curve);
    EXPECT_TRUE(sample.moving);
  }
  // Start and target are equal, so nothing moves even though the time is still within the
  // duration.
  const TransitionState rest{0.0, 0.5f, 0.5f, 1.0f, Easing::Linear, 0, 0};
  EXPECT_FALSE(rest.at(0.3).moving);
}

TEST_F(TransitionTest, TheCarriedFieldSurvivesARetarget) {
  const ui::Id key = key_child(id, keys::kTransition);
  // Stored under the same child key that animate_value uses, so the next request finds it. The new
  // target makes it write a new state, and the last field has to be copied into that one.
  state::write(h.ctx(), key, TransitionState{0.0, 0.0f, 0.0f, 0.1f, Easing::Linear, 0, 0xBEEF});
  at(0.0, 1.0f, 0.1f);
  const auto s = state::read<TransitionState>(h.ctx(), key);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->carried, 0xBEEF);
  EXPECT_EQ(s->to, 1.0f);
}

TEST_F(TransitionTest, ThemedFlagsJumpUnderReducedMotion) {
  Theme still =
      Theme::from_settings(h.ctx(), ThemeSettings{false, true, ThemeMode::Dark, Accent::Blue});
  // The two themes differ in the motion flag alone. They use separate ids so that they do not
  // share a state.
  Theme moving = still;
  moving.reduced_motion = false;
  float a = -1, b = -1, c = -1;
  h.step([&](ui::Ui&) {
    a = animate_bool_themed(still, h.ctx(), id, false, 0.16f, Easing::EaseOutCubic);
    b = animate_bool_themed(moving, h.ctx(), ui::Id::from("other"), false, 0.16f,
                            Easing::EaseOutCubic);
  });
  h.advance(0.01);
  h.step([&](ui::Ui&) {
    a = animate_bool_themed(still, h.ctx(), id, true, 0.16f, Easing::EaseOutCubic);
    b = animate_bool_themed(moving, h.ctx(), ui::Id::from("other"), true, 0.16f,
                            Easing::EaseOutCubic);
  });
  h.advance(0.01);
  // In the frame before, the move had only begun, so the value was still 0. Now 0.01 of its 0.16
  // seconds have passed and it lies between the ends.
  h.step([&](ui::Ui&) {
    c = animate_bool_themed(moving, h.ctx(), ui::Id::from("other"), true, 0.16f,
                            Easing::EaseOutCubic);
  });
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_GT(c, 0.0f);
  EXPECT_LT(c, 1.0f);
}

}  // namespace
}  // namespace ostrel
