/*
 * Checks how build_mix_report turns a sample rate, a spectrum frame and three levels (loudness,
 * peak, typical peak) into a MixReport. The tests start from the typical group levels, change one
 * or a few inputs, and read back the state and the stored fields. Unusable means the input was
 * refused. Plain and Suggested are both accepted reports and differ in whether style carries a
 * tone move, so tests about acceptance compare against Unusable alone.
 */
#include "nattle/service/report/mix_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mix_frames.h"

namespace nattle {
namespace {

// Ordered comparisons with NaN are false, so a check that merely looks for values below a minimum
// or above a maximum would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(MixReport, AcceptsOnlyMeasurementsInRange) {
  // The defaults describe an accepted mix, so a row names just what it changes and a failure
  // points at that value. Neighbouring rows sit on both sides of a limit: 7999 is refused and 8000
  // accepted, so the limit itself is in range.
  struct Case {
    const char* name;
    std::uint32_t rate = 48000;
    std::array<float, 4> tonal{-20.0f, -20.0f, -20.0f, -20.0f};
    float loudness = -14.0f;
    float peak = -1.0f;
    float correlation = 0.9f;
    bool silent_bands = false;
    bool usable = true;
  };
  const Case cases[] = {
      {.name = "typical"},
      {.name = "all levels at the floor",
       .tonal = {-75.0f, -75.0f, -75.0f, -80.0f},
       .usable = false},
      {.name = "one level just above", .tonal = {-75.0f, -74.9f, -75.0f, -120.0f}},
      {.name = "rate 7999", .rate = 7999, .usable = false},
      {.name = "rate 8000", .rate = 8000},
      {.name = "rate 384000", .rate = 384000},
      {.name = "rate 384001", .rate = 384001, .usable = false},
      {.name = "loudness -60.5", .loudness = -60.5f, .usable = false},
      {.name = "loudness -60", .loudness = -60.0f},
      {.name = "loudness 30", .loudness = 30.0f},
      {.name = "loudness 30.5", .loudness = 30.5f, .usable = false},
      {.name = "loudness NaN", .loudness = kNaN, .usable = false},
      {.name = "peak 36.5", .peak = 36.5f, .usable = false},
      {.name = "peak 36", .peak = 36.0f},
      {.name = "peak -65", .peak = -65.0f},
      {.name = "peak -65.5", .peak = -65.5f, .usable = false},
      {.name = "peak NaN", .peak = kNaN, .usable = false},
      {.name = "correlation NaN", .correlation = kNaN, .usable = false},
      {.name = "correlation infinite",
       .correlation = std::numeric_limits<float>::infinity(),
       .usable = false},
      {.name = "no band energy (no fingerprint)", .silent_bands = true, .usable = false},
  };
  for (const Case& c : cases) {
    SpectrumAnalysis frame = test::frame_with_groups(test::kTypicalGroupsDb);
    frame.tonal = c.tonal;
    frame.correlation = c.correlation;
    // Zeroed bands leave nothing to build a fingerprint from, so the frame is refused although its
    // tonal levels, loudness and peak are in range.
    if (c.silent_bands) frame.bands = {};
    const MixReport r = build_mix_report(c.rate, frame, c.loudness, c.peak, c.peak - 6.0f);
    EXPECT_EQ(r.state != MixReportState::Unusable, c.usable) << c.name;
    if (c.usable) {
      EXPECT_EQ(r.rate, c.rate) << c.name;
      EXPECT_EQ(r.loudness, c.loudness) << c.name;
      EXPECT_EQ(r.peak, c.peak) << c.name;
    }
  }
}

TEST(MixReport, TypicalPeakNeverExceedsThePeak) {
  const SpectrumAnalysis frame = test::frame_with_groups(test::kTypicalGroupsDb);
  struct Case {
    float typical, expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Taking the smaller of the two values would not be enough, since min(-inf, -3) stays -inf.
  // Typical peaks that are not finite become the peak, and so does -2.5, which lies above the peak
  // of -3.
  for (const Case& c : {Case{-7.0f, -7.0f}, Case{-3.0f, -3.0f}, Case{-2.5f, -3.0f},
                        Case{kNaN, -3.0f}, Case{-inf, -3.0f}}) {
    const MixReport r = build_mix_report(44100, frame, -12.0f, -3.0f, c.typical);
    ASSERT_NE(r.state, MixReportState::Unusable);
    EXPECT_EQ(r.typical_peak, c.expected) << c.typical;
  }
}

TEST(MixReport, StoresTheMidSideProfile) {
  SpectrumAnalysis frame = test::frame_with_groups(test::kTypicalGroupsDb);
  frame.bands[5] = {3.0f, 1.0f, 0.5f};   // mid 1 + 0.25, side 1 - 0.25
  // Mid is a quarter of the summed powers plus half the cross term, and side is the same with a
  // minus. Here that gives 0.5 - 1 = -0.5 for mid, raised to 0 because a power cannot be negative,
  // and 0.5 + 1 = 1.5 for side.
  frame.bands[6] = {1.0f, 1.0f, -2.0f};  // a cross term past the powers: mid 0
  const MixReport r = build_mix_report(48000, frame, -14.0f, -1.0f, -6.0f);
  ASSERT_NE(r.state, MixReportState::Unusable);
  EXPECT_FLOAT_EQ(r.profile[5].mid, 1.25f);
  EXPECT_FLOAT_EQ(r.profile[5].side, 0.75f);
  EXPECT_FLOAT_EQ(r.profile[6].mid, 0.0f);
  EXPECT_FLOAT_EQ(r.profile[6].side, 1.5f);
}

TEST(MixReport, LiveFrameWithAnEmptyCurveIsAccepted) {
  SpectrumAnalysis frame = test::frame_with_groups(test::kTypicalGroupsDb);
  // The bands and tonal levels keep their signal, so acceptance must not depend on the curve.
  frame.curve.fill(kSpectrumFloorDb);
  EXPECT_NE(build_mix_report(48000, frame, -20.0f, -4.2f, -9.0f).state, MixReportState::Unusable);
}

TEST(MixReport, SuggestsAToneMoveOnlyWhenTheEstimateHolds) {
  // Bass 6 dB up in a typical mix: the suggestion cuts Bass and stays within 2.5 dB.
  std::array<float, 16> bassy = test::kTypicalGroupsDb;
  for (std::size_t g = 1; g <= 4; ++g) bassy[g] += 6.0f;
  const MixReport suggested =
      build_mix_report(48000, test::frame_with_groups(bassy), -14.0f, -1.0f, -6.0f);
  ASSERT_EQ(suggested.state, MixReportState::Suggested);
  EXPECT_LT(suggested.style[0], -0.3f);
  float norm = 0.0f;
  // The limit applies to the length of the four-value move taken together, not to each value; the
  // fifth style entry stays out of the sum.
  for (std::size_t i = 0; i < 4; ++i) norm += suggested.style[i] * suggested.style[i];
  EXPECT_LE(std::sqrt(norm), 2.5f + 1e-5f);

  // A single group far off, or a mix with only 8 groups carrying signal, gets none.
  std::array<float, 16> spiky = test::kTypicalGroupsDb;
  spiky[7] += 30.0f;
  std::array<float, 16> sparse{};
  sparse.fill(-200.0f);
  for (std::size_t g = 3; g < 11; ++g) sparse[g] = test::kTypicalGroupsDb[g];
  for (const auto& groups : {spiky, sparse}) {
    const MixReport plain =
        build_mix_report(48000, test::frame_with_groups(groups), -14.0f, -1.0f, -6.0f);
    EXPECT_EQ(plain.state, MixReportState::Plain);
    // A report without a suggestion must hold zeros here, not a rejected estimate.
    EXPECT_EQ(plain.style, (std::array<float, 5>{}));
  }
}

}  // namespace
}  // namespace nattle
