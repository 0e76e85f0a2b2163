#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fx/dattorro_reverb.h"
#include "testing/allocation_counter.h"

using fx::DattorroReverb;
using fx::ReverbLayout;

namespace {

TEST(ReverbLayout, ScalesWithRate) {
  auto l48 = ReverbLayout::for_rate(48000);
  EXPECT_EQ(l48.predelay, 3072u + 9600u);
  EXPECT_EQ(l48.excursion, 4u);
  auto l8 = ReverbLayout::for_rate(8000);
  EXPECT_EQ(l8.tank_allpass_base, (std::array<std::size_t, 4>{24, 18, 63, 46}));
  EXPECT_EQ(l8.excursion, 1u);
  EXPECT_EQ(ReverbLayout::for_rate(384000).excursion, 32u);
  EXPECT_EQ(ReverbLayout::for_rate(std::numeric_limits<float>::quiet_NaN()).tank_delays,
            l48.tank_delays);
  EXPECT_EQ(ReverbLayout::for_rate(1000).tank_delays, l8.tank_delays);
}

TEST(DattorroReverb, ImpulseArrivesAfterPredelayAndTankDelay) {
  DattorroReverb reverb(48000);
  reverb.set_mix(1.0f);
  reverb.reset();
  int first_left = -1, first_right = -1;
  for (int frame = 0; frame < 4000; ++frame) {
    float l = frame == 0 ? 1.0f : 0.0f, r = l;
    reverb.process(l, r);
    if (first_left < 0 && l != 0.0f) first_left = frame;
    if (first_right < 0 && r != 0.0f) first_right = frame;
  }
  EXPECT_EQ(first_left, 1632);
  EXPECT_EQ(first_right, 2760);
}

TEST(DattorroReverb, MixAndSetters) {
  DattorroReverb reverb(44100);
  reverb.set_mix(0.0f);
  float l = 0.3f, r = -0.2f;
  reverb.process(l, r);
  EXPECT_EQ(l, 0.3f);
  EXPECT_EQ(r, -0.2f);
  reverb.set_decay(2.0f);
  EXPECT_EQ(reverb.decay(), 0.999f);
  reverb.set_damping(0.5f);
  reverb.set_damping(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(reverb.damping(), 0.5f);
  reverb.set_mix(std::numeric_limits<float>::infinity());
  EXPECT_EQ(reverb.mix(), 0.0f);
}

TEST(DattorroReverb, ResetThenSilenceIsExactlyZeroAndAllocationFree) {
  DattorroReverb reverb(48000);
  reverb.set_mix(1.0f);
  for (int i = 0; i < 5000; ++i) {
    float l = std::sin(0.01f * i), r = l;
    reverb.process(l, r);
  }
  reverb.reset();
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 20000; ++i) {
    float l = 0.0f, r = 0.0f;
    reverb.process(l, r);
    ASSERT_EQ(l, 0.0f);
    ASSERT_EQ(r, 0.0f);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
