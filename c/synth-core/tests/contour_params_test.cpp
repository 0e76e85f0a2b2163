/*
 * Checks how sanitized() repairs envelope settings: non-finite values take the field's default,
 * finite ones are clamped to the field's range, and negative zero keeps its sign.
 */
#include "synth/contour_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ContourParams, DefaultsForNonFiniteAndClampsTheRest) {
  ContourParams in;
  in.delay = -1.0f;
  in.attack = kInf;
  in.hold = 30000.0f;
  in.decay = 25000.0f;
  in.sustain = kNaN;
  in.release = 40000.0f;
  in.attack_curvature = -9.0f;
  in.decay_curvature = -0.0f;
  in.release_curvature = -kInf;
  const ContourParams out = in.sanitized();
  EXPECT_EQ(out.delay, 0.0f);
  EXPECT_EQ(out.attack, 5.0f);
  EXPECT_EQ(out.hold, 20000.0f);
  EXPECT_EQ(out.decay, 20000.0f);
  EXPECT_EQ(out.sustain, 0.7f);
  EXPECT_EQ(out.release, 30000.0f);
  EXPECT_EQ(out.attack_curvature, -8.0f);
  // An equality check would not do here, because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(out.decay_curvature));
  EXPECT_EQ(out.release_curvature, 0.0f);
  ContourParams a;
  a.attack = -5.0f;
  // Release has a wider range than decay: 25000 passes unchanged here, while the same decay value
  // was cut to 20000 above.
  a.release = 25000.0f;
  a.delay = -0.0f;
  const ContourParams b = a.sanitized();
  EXPECT_EQ(b.attack, 0.0f);
  EXPECT_EQ(b.release, 25000.0f);
  EXPECT_TRUE(std::signbit(b.delay));
}

}  // namespace
}  // namespace synth
