/*
 * Follows the path from spectrum bands to a style estimate. band_profile splits each band into mid
 * and side power, tonal_fingerprint reduces 48 bands to 16 group levels and 4 width ratios or
 * refuses them, and estimate_style feeds 18 of those figures to a small two-layer network with
 * integer weights. The estimator is checked against a double precision version written out here.
 * fingerprint_at undoes the standardisation, so that a test can choose the network inputs
 * directly.
 */
#include "nattle/api/style_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/splitmix64.h"
#include "mix_frames.h"

namespace nattle {
namespace {

BandProfile flat_profile(float mid, float side) {
  BandProfile bands;
  bands.fill({mid, side});
  return bands;
}

TEST(MixFingerprint, RefusesSpectraWithoutUsableEnergy) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::size_t band;
    MidSide value;
    bool present;
  };
  // One bad half of one band is enough to refuse the whole profile. Negative zero must pass, so
  // the check has to compare with zero and not look at the sign bit.
  const Case cases[] = {
      {"one negative mid", 7, {-1e-3f, 0.01f}, false},
      {"one negative side", 40, {0.01f, -1e-3f}, false},
      {"NaN", 3, {nan, 0.01f}, false},
      {"infinity", 47, {0.01f, inf}, false},
      {"negative zero", 0, {-0.0f, -0.0f}, true},
  };
  for (const Case& c : cases) {
    // The other bands hold plenty of energy, so a refusal can only come from the band that is
    // replaced next.
    BandProfile bands = flat_profile(0.01f, 0.001f);
    bands[c.band] = c.value;
    EXPECT_EQ(tonal_fingerprint(bands).has_value(), c.present) << c.name;
  }
  EXPECT_FALSE(tonal_fingerprint(flat_profile(0.0f, 0.0f)));
  // The total must reach 1e-8: 96 values of 1e-10 sum to 9.6e-9.
  EXPECT_FALSE(tonal_fingerprint(flat_profile(1e-10f, 1e-10f)));
  // 96 values of 2e-10 sum to 1.92e-8, which is above the limit.
  EXPECT_TRUE(tonal_fingerprint(flat_profile(2e-10f, 2e-10f)));
}

TEST(MixFingerprint, LevelsAreRelativeToTheMiddleGroups) {
  // Groups 2..13 equal, the outer four louder or quieter: the middle reads 0 dB and
  // the outer groups their offset from it, floored at a share of 1e-6.
  BandProfile bands = flat_profile(1.0f, 0.25f);
  // A group is three neighbouring bands. Each of these holds 4 + 1 = 5 against 1.25 in the middle,
  // four times the power.
  for (std::size_t i = 0; i < 6; ++i) bands[i] = {4.0f, 1.0f};    // groups 0 and 1: +6 dB
  for (std::size_t i = 42; i < 48; ++i) bands[i] = {0.0f, 0.0f};  // groups 14 and 15: nothing
  const std::optional<TonalProfile> fp = tonal_fingerprint(bands);
  ASSERT_TRUE(fp);
  for (std::size_t k = 2; k <= 13; ++k) EXPECT_NEAR(fp->relative_db[k], 0.0f, 1e-4f) << k;
  EXPECT_NEAR(fp->relative_db[0], 10.0f * std::log10(4.0f), 1e-4f);
  EXPECT_NEAR(fp->relative_db[1], 10.0f * std::log10(4.0f), 1e-4f);
  // Total = 6 * 5 + 36 * 1.25 = 75; a middle group holds 3.75 of it.
  const float floor_db = -60.0f - 10.0f * std::log10(3.75f / 75.0f);
  // A share of 1e-6 is -60 dB and a middle group's share of 0.05 is about -13 dB, so an empty
  // group reads about -47 dB relative to the middle.
  EXPECT_NEAR(fp->relative_db[14], floor_db, 1e-3f);
  EXPECT_NEAR(fp->relative_db[15], floor_db, 1e-3f);
  EXPECT_EQ(fp->active_bands, 14u);
}

TEST(MixFingerprint, WidthRatiosPerRegionAreClamped) {
  struct Case {
    float low_side, middle_side, high_side;  // side power with mid 1 in every band
    // Bands 0..14, bands 15..31, bands 32..47, then all 48 together. The last is a ratio of summed
    // powers and not a mean of the other three: in the first case it is 16.86 / 48, about -4.5 dB,
    // where the mean would be -10.
    std::array<float, 4> ratios_db;
  };
  const Case cases[] = {
      {1.0f,
       0.1f,
       0.01f,
       {0.0f, -10.0f, -20.0f, 10.0f * std::log10((15.0f + 1.7f + 0.16f) / 48.0f)}},
      {0.0f, 0.0f, 0.0f, {-48.0f, -48.0f, -48.0f, -48.0f}},  // mono: -90 dB clamped
      {100.0f, 1e5f, 1.0f, {12.0f, 12.0f, 0.0f, 12.0f}},
  };
  for (const Case& c : cases) {
    BandProfile bands = flat_profile(1.0f, 0.0f);
    for (std::size_t i = 0; i < 48; ++i) {
      bands[i].side = i < 15 ? c.low_side : i < 32 ? c.middle_side : c.high_side;
    }
    const std::optional<TonalProfile> fp = tonal_fingerprint(bands);
    ASSERT_TRUE(fp);
    for (std::size_t r = 0; r < 4; ++r) {
      EXPECT_NEAR(fp->ratios_db[r], c.ratios_db[r], 1e-3f) << c.low_side << " region " << r;
    }
  }
}

TEST(MixFingerprint, ActiveGroupsCountSharesAboveTheGate) {
  // Group 0 holds 1, groups 1..15 hold x each: active when x > 0.00012 * (1 + 15 x).
  struct Case {
    float share;
    std::size_t active;
  };
  // At 1.3e-4 the gate lies near 1.202e-4, so all 16 groups pass. At 1.1e-4 it hardly moves and
  // group 0 is left alone.
  for (const Case& c : {Case{1.3e-4f, 16}, Case{1.1e-4f, 1}}) {
    // Divided by three because the share belongs to a group and the profile is filled band by
    // band.
    BandProfile bands = flat_profile(c.share / 3.0f, 0.0f);
    for (std::size_t i = 0; i < 3; ++i) bands[i] = {1.0f / 3.0f, 0.0f};
    const std::optional<TonalProfile> fp = tonal_fingerprint(bands);
    ASSERT_TRUE(fp);
    EXPECT_EQ(fp->active_bands, c.active) << c.share;
  }
}

TEST(MixFingerprint, BandProfileSplitsMidAndSide) {
  SpectrumAnalysis frame;
  frame.bands[0] = {1.0f, 1.0f, 1.0f};   // identical channels: all mid
  frame.bands[1] = {1.0f, 1.0f, -1.0f};  // opposite channels: all side
  frame.bands[2] = {2.0f, 0.0f, 0.0f};   // one channel: half each
  frame.bands[3] = {1.0f, 1.0f, 3.0f};   // an impossible cross term: side 0, not negative
  frame.bands[4] = {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f};
  const BandProfile p = band_profile(frame);
  // Mid is a quarter of left plus right plus twice the cross term, side the same with the cross
  // term subtracted. {1, 1, 3} gives 2 and -1, and the side is raised to 0. The band with a NaN
  // gives 0 for both.
  const MidSide expected[] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}, {2.0f, 0.0f}, {0.0f, 0.0f}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_FLOAT_EQ(p[i].mid, expected[i].mid) << i;
    EXPECT_FLOAT_EQ(p[i].side, expected[i].side) << i;
  }
}

// The estimator written out in double precision from its definition.
struct Reference {
  std::array<double, 5> scores{};
  double confidence = 0.0;
};

// Offset and scale for each network input: the offset is added first, then the scale multiplies.
// Rows 0..13 belong to groups 1..14 and rows 14..17 to the width ratios. reference_estimate
// applies the table and fingerprint_at inverts it, so the row order must suit both.
constexpr std::array<std::array<double, 2>, 18> kStandard = {{
    {3.0820312, 0.11206055},
    {-9.1953125, 0.2565918},
    {-7.7460938, 0.28735352},
    {-6.9960938, 0.35742188},
    {-5.6171875, 0.38208008},
    {-3.3632812, 0.32177734},
    {-1.5585938, 0.30810547},
    {1.34375, 0.3647461},
    {3.8789062, 0.4104004},
    {5.3867188, 0.39672852},
    {6.0117188, 0.34594727},
    {8.199219, 0.31567383},
    {9.652344, 0.2668457},
    {11.035156, 0.20141602},
    {24.058594, 0.09277344},
    {12.0546875, 0.100097656},
    {10.40625, 0.09643555},
    {15.984375, 0.10595703},
}};

Reference reference_estimate(const TonalProfile& fp, const StyleWeights& w) {
  std::array<double, 18> z{};
  for (int i = 0; i < 18; ++i) {
    // The outermost groups, 0 and 15, are not network inputs.
    const double value = i < 14 ? fp.relative_db[i + 1] : fp.ratios_db[i - 14];
    z[i] = (value + kStandard[i][0]) * kStandard[i][1];
  }
  // The confidence figures are taken from the 14 group inputs before the clamp further down. After
  // it no input could exceed 3.5, and the limit of 4.8 would have no effect.
  double sq = 0.0, mx = 0.0, curv = 0.0;
  for (int i = 0; i < 14; ++i) {
    sq += z[i] * z[i];
    mx = std::max(mx, std::fabs(z[i]));
  }
  // Sums second differences, so a jagged curve costs confidence while a steady slope does not.
  for (int i = 0; i < 12; ++i) curv += std::fabs(z[i] - 2.0 * z[i + 1] + z[i + 2]);
  // Each term falls from full to no confidence over a range: RMS from 1.3 to 2.45, largest input
  // from 2.8 to 4.8, mean bend from 2.05 to 3.15. The weakest of the three decides.
  const double a = (2.45 - std::sqrt(sq / 14.0)) / 1.15;
  const double b = (4.8 - mx) * 0.5;
  const double c = (3.15 - curv / 12.0) / 1.1;
  Reference r;
  r.confidence = std::clamp(std::min({a, b, c}), 0.0, 1.0);
  for (double& x : z) x = std::clamp(x, -3.5, 3.5);
  std::array<double, 24> h{};
  for (int k = 0; k < 24; ++k) {
    // A hidden row has 18 weights followed by a bias, hence the stride of 19; output rows have 24
    // and a bias. Weights are in units of 1/4096, so 4096 stands for 1.
    double s = w.hidden[k * 19 + 18];
    for (int i = 0; i < 18; ++i) s += w.hidden[k * 19 + i] * z[i];
    h[k] = std::tanh(s / 4096.0);
  }
  for (int j = 0; j < 5; ++j) {
    double s = w.output[j * 25 + 24];
    for (int k = 0; k < 24; ++k) s += w.output[j * 25 + k] * h[k];
    r.scores[j] = s / 4096.0;
  }
  return r;
}

StyleWeights random_weights(std::uint64_t seed) {
  base::SplitMix64 rng(seed);
  StyleWeights w;
  for (auto& x : w.hidden) x = static_cast<std::int16_t>(rng.next() >> 48);
  // The top 12 bits less 2048 give -2048..2047, about half a unit either way. With 24 hidden
  // values within 1 and a bias, a score stays within 12.5. Hidden weights use the full 16-bit
  // range.
  for (auto& x : w.output) x = static_cast<std::int16_t>(static_cast<int>(rng.next() >> 52) - 2048);
  return w;
}

// A fingerprint whose standardised inputs are `z` (groups 1..14, then the ratios).
TonalProfile fingerprint_at(const std::array<double, 18>& z) {
  TonalProfile fp;
  for (int i = 0; i < 18; ++i) {
    // Inverse of the standardisation. Narrowing to float costs a little precision, so a z value
    // does not come back exactly.
    const float value = static_cast<float>(z[i] / kStandard[i][1] - kStandard[i][0]);
    if (i < 14) {
      fp.relative_db[i + 1] = value;
    } else {
      fp.ratios_db[i - 14] = value;
    }
  }
  fp.active_bands = 16;
  return fp;
}

TEST(MixStyleEstimate, MatchesADoublePrecisionReference) {
  base::SplitMix64 rng(7);
  int estimates = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const StyleWeights w = random_weights(seed);
    std::array<double, 18> z{};
    // Small group inputs keep the confidence up; the ratios reach past the clamp.
    for (int i = 0; i < 18; ++i) z[i] = (rng.next_unit() - 0.5) * (i < 14 ? 1.2 : 9.0);
    const TonalProfile fp = fingerprint_at(z);
    // Reads the same float fingerprint as the estimator, so rounding in fingerprint_at affects
    // both sides alike.
    const Reference ref = reference_estimate(fp, w);
    const std::optional<AssistModelOutput> got = estimate_style(fp, w);
    ASSERT_EQ(got.has_value(), ref.confidence > 0.0) << seed;
    if (!got) continue;
    ++estimates;
    EXPECT_NEAR(got->confidence, ref.confidence, 1e-6) << seed;
    for (int j = 0; j < 5; ++j)
      EXPECT_NEAR(got->values[j], ref.scores[j], 1e-6) << seed << " " << j;
  }
  // Seeds without an estimate are skipped above; this keeps the test from passing with hardly any
  // comparison made.
  EXPECT_GT(estimates, 30);
}

TEST(MixStyleEstimate, OneGroupFarFromTypicalLeavesNoEstimate) {
  const StyleWeights& w = hand_set_style_weights();
  struct Case {
    int input;
    double z;
    bool present;
  };
  // 4.8 itself does not survive the round trip through a float fingerprint exactly.
  const Case cases[] = {
      {0, 4.801, false}, {13, -4.85, false}, {6, 9.0, false}, {6, 4.7, true}, {6, -4.7, true}};
  for (const Case& c : cases) {
    std::array<double, 18> z{};
    // With the other inputs at 0, the largest-input term is the lowest of the three confidence
    // terms, so it alone sets the result: 4.7 leaves (4.8 - 4.7) * 0.5 = 0.05.
    z[c.input] = c.z;
    const std::optional<AssistModelOutput> got = estimate_style(fingerprint_at(z), w);
    EXPECT_EQ(got.has_value(), c.present) << c.input << " " << c.z;
    if (got) {
      EXPECT_NEAR(got->confidence, (4.8 - std::fabs(c.z)) * 0.5, 1e-5);
    }
  }
}

TEST(MixStyleEstimate, InputsAreClampedBeforeTheHiddenLayer) {
  // One hidden unit reads only the overall width ratio, which the confidence ignores.
  StyleWeights w;
  w.hidden[0 * 19 + 17] = 4096;
  // Together with the hidden weight this makes score 0 the tanh of input 17, both weights standing
  // for 1.
  w.output[0 * 25 + 0] = 4096;
  std::array<double, 18> z{};
  const float at_limit = [&] {
    z[17] = 3.5;
    return estimate_style(fingerprint_at(z), w)->values[0];
  }();
  EXPECT_NEAR(at_limit, std::tanh(3.5), 1e-6);
  for (double beyond : {3.6, 9.0, 40.0}) {
    // Without the clamp 40 would give 1.0 in place of 0.99818, a gap the float comparison sees
    // easily.
    z[17] = beyond;
    EXPECT_FLOAT_EQ(estimate_style(fingerprint_at(z), w)->values[0], at_limit) << beyond;
    z[17] = -beyond;
    EXPECT_FLOAT_EQ(estimate_style(fingerprint_at(z), w)->values[0], -at_limit) << beyond;
  }
}

TEST(MixStyleEstimate, HandSetWeightsTurnDownARegionThatStandsOut) {
  // A typical mix gives scores near 0 at full confidence; 6 dB more in the bass
  // groups (1..4) or in the air groups (13, 14) asks for less of that region.
  const StyleWeights& w = hand_set_style_weights();
  const std::optional<TonalProfile> typical =
      tonal_fingerprint(band_profile(test::frame_with_groups(test::kTypicalGroupsDb)));
  ASSERT_TRUE(typical);
  const std::optional<AssistModelOutput> flat = estimate_style(*typical, w);
  ASSERT_TRUE(flat);
  EXPECT_NEAR(flat->confidence, 1.0f, 1e-6f);
  for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(flat->values[j], 0.0f, 0.05f) << j;

  struct Case {
    std::size_t first_group, last_group, score;
  };
  for (const Case& c : {Case{1, 4, 0}, Case{13, 14, 3}}) {
    std::array<float, 16> groups = test::kTypicalGroupsDb;
    // Group levels are in dB, so adding 6 raises the power about four times.
    for (std::size_t g = c.first_group; g <= c.last_group; ++g) groups[g] += 6.0f;
    const std::optional<TonalProfile> fp =
        tonal_fingerprint(band_profile(test::frame_with_groups(groups)));
    ASSERT_TRUE(fp);
    const std::optional<AssistModelOutput> got = estimate_style(*fp, w);
    ASSERT_TRUE(got) << c.score;
    EXPECT_LT(got->values[c.score], -0.5f) << c.score;
    // The region that was raised must get the lowest of the first four scores, not merely a
    // negative one.
    for (std::size_t j = 0; j < 4; ++j) {
      if (j != c.score) {
        EXPECT_GT(got->values[j], got->values[c.score]) << c.score << " " << j;
      }
    }
  }
}

}  // namespace
}  // namespace nattle
