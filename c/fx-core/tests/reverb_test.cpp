/*
 * Checks a reverb at two levels: the delay lengths computed for a sample rate, and the sound and
 * settings of the reverb itself. Layouts are compared with known lengths and then stretched until
 * their storage can't be addressed, which must come back as an error value. The reverb is driven
 * frame by frame with impulses, noise and silence, so that arrival times, feedback paths and
 * leftover state show up in the output or the tank lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fx/dattorro_reverb.h"
#include "reverb/layout_failure.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using fx::DattorroReverb;
using fx::HistoryLayoutError;
using fx::ReverbLayout;

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

// A rejected rate records a failure but does not end the test: the default layout is returned, so
// the comparisons that follow still run.
ReverbLayout layout(float rate) {
  auto l = ReverbLayout::for_rate(rate);
  EXPECT_TRUE(l.has_value()) << rate;
  return l.value_or(ReverbLayout{});
}

TEST(ReverbLayout, ScalesWithRate) {
  auto l48 = layout(48000);
  EXPECT_EQ(l48.predelay, 3072u + 9600u);
  EXPECT_EQ(l48.diffusers, (std::array<std::size_t, 4>{147, 112, 384, 282}));
  EXPECT_EQ(l48.tank_delays, (std::array<std::size_t, 4>{672, 4453, 1800, 3720}));
  EXPECT_EQ(l48.output_allpasses, (std::array<std::size_t, 2>{677, 913}));
  EXPECT_EQ(l48.excursion, 4u);
  EXPECT_EQ(l48.lfo_increment[3], 0.00121f);
  auto l8 = layout(8000);
  EXPECT_EQ(l8.tank_allpass_base, (std::array<std::size_t, 4>{24, 18, 63, 46}));
  // 8000 is a sixth of 48000, where the excursion is 4; the resulting 0.67 frames must become 1,
  // not 0.
  EXPECT_EQ(l8.excursion, 1u);
  EXPECT_EQ(l8.predelay, 512u + 1600u);
  EXPECT_EQ(layout(384000).excursion, 32u);
  // NaN falls back to 48000, while finite rates are held between 8000 and 384000.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(layout(nan).tank_delays, l48.tank_delays);
  EXPECT_EQ(layout(nan).sample_rate, 48000.0f);
  EXPECT_EQ(layout(1000).tank_delays, l8.tank_delays);
  EXPECT_EQ(layout(1e9f).sample_rate, 384000.0f);
}

// Lengths no accepted rate produces: each capacity, each history's bytes, a
// group's bytes and the groups' total must be addressable.
TEST(ReverbLayout, StorageThatCannotBeAddressedIsACapacityOverflow) {
  const ReverbLayout fine = layout(48000);
  EXPECT_TRUE(fine.check().has_value());
  // E is the excursion, 4 at 48 kHz. kMax - 3 + 4 is already one too many, while kMax - 4 + 4 just
  // fits and only the further + 1 overflows. With four-byte samples, four diffusers of kMax / 12
  // need 4/3 of kMax bytes, though each alone needs a third.
  const std::function<void(ReverbLayout&)> cases[] = {
      [](ReverbLayout& l) { l.tank_allpass_base[2] = kMax - 3; },  // + E
      [](ReverbLayout& l) { l.tank_allpass_base[1] = kMax - 4; },  // + E + 1
      [](ReverbLayout& l) { l.predelay = kMax / 2; },              // bytes
      [](ReverbLayout& l) { l.diffusers.fill(kMax / 12); },        // a group's bytes
      [](ReverbLayout& l) { l.output_allpasses[1] = kMax / 6; },   // both sides' second
      [](ReverbLayout& l) {                                        // the total
        l.predelay = kMax / 5;
        l.tank_delays[0] = kMax / 5;
      },
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each case starts from a fresh copy, so exactly one change is responsible for the error.
    ReverbLayout l = fine;
    cases[i](l);
    EXPECT_EQ(l.check(), std::unexpected(HistoryLayoutError::CapacityOverflow)) << i;
  }
  EXPECT_EQ(fx::error_text(HistoryLayoutError::InvalidShape), "InvalidShape");
  EXPECT_EQ(fx::error_text(HistoryLayoutError::CapacityOverflow), "CapacityOverflow");
}

// GoogleTest runs suites whose names end in DeathTest before the others. The threadsafe style
// starts the test binary afresh for the dying statement instead of continuing from a fork, and the
// anchors in the pattern leave no room for other text on stderr.
TEST(ReverbLayoutDeathTest, TheConstructorsStopNamesTheVariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fx::stop_on_layout_failure(HistoryLayoutError::CapacityOverflow),
               "^broken invariant: reverb histories must have addressable storage layouts: "
               "CapacityOverflow\n$");
}

// With mix 1 a unit impulse on both inputs reaches the left output after the
// pre-delay and tank delay 0, the right after the pre-delay and tank delay 2.
TEST(DattorroReverb, ImpulseArrivesAfterPredelayAndTankDelay) {
  const struct {
    float rate;
    int left, right;
  } cases[] = {{48000, 960 + 672, 960 + 1800}, {44100, 882 + 617, 882 + 1654}};
  // The heard pre-delay is 20 ms: 960 frames at 48 kHz, 882 at 44.1 kHz. The tank delays scale by
  // 0.91875 and round, so 672 becomes 617 and 1800 becomes 1654. The latest arrival, frame 2760,
  // is well within the 4000 frames run.
  for (const auto& c : cases) {
    DattorroReverb reverb(c.rate);
    reverb.set_mix(1.0f);
    reverb.reset();
    int first_left = -1, first_right = -1;
    for (int frame = 0; frame < 4000; ++frame) {
      float l = frame == 0 ? 1.0f : 0.0f, r = l;
      reverb.process(l, r);
      if (first_left < 0 && l != 0.0f) first_left = frame;
      if (first_right < 0 && r != 0.0f) first_right = frame;
    }
    EXPECT_EQ(first_left, c.left) << c.rate;
    EXPECT_EQ(first_right, c.right) << c.rate;
  }
}

// Without feedback the diffused input only reaches lines 0 and 2.
TEST(DattorroReverb, ZeroDecayLeavesTankLinesOneAndThreeSilent) {
  DattorroReverb reverb(48000);
  reverb.set_decay(0.0f);
  reverb.set_mix(1.0f);
  const auto x = testing_support::noise(20000, 4);
  bool line0 = false, line2 = false;
  for (float v : x) {
    float l = v, r = -0.5f * v;
    reverb.process(l, r);
    const auto& o = reverb.tank_outputs();
    ASSERT_EQ(o[1], 0.0f);
    ASSERT_EQ(o[3], 0.0f);
    line0 = line0 || o[0] != 0.0f;
    line2 = line2 || o[2] != 0.0f;
  }
  EXPECT_TRUE(line0);
  EXPECT_TRUE(line2);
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
  reverb.set_decay(std::numeric_limits<float>::quiet_NaN());
  reverb.set_decay(-1.0f);
  EXPECT_EQ(reverb.decay(), 0.0f);
  // The one-pole coefficient for 7200 Hz, about 0.64 at this rate. The comparison is exact, so the
  // expression has to stay in float with this same rounded pi.
  EXPECT_EQ(reverb.damping_coefficient(), 1.0f - std::exp(-2.0f * 3.1415927f * 7200.0f / 44100.0f));
  reverb.set_damping(0.5f);
  // NaN leaves the earlier 0.5 in place, whereas the out-of-range 5 below is clamped.
  reverb.set_damping(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(reverb.damping(), 0.5f);
  reverb.set_damping(5.0f);
  EXPECT_EQ(reverb.damping(), 0.999f);
  // The mix has been 0 since the start of the test; infinity must not be clamped up to a full mix.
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
  // Counting begins before the reset, so clearing the histories must not allocate either.
  testing_support::AllocationCounter counter;
  reverb.reset();
  // 20000 frames outlast the 12672-frame pre-delay length at this rate, so a sample left behind by
  // the reset would have time to come out.
  for (int i = 0; i < 20000; ++i) {
    float l = 0.0f, r = 0.0f;
    reverb.process(l, r);
    ASSERT_EQ(l, 0.0f);
    ASSERT_EQ(r, 0.0f);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
