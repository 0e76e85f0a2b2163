/*
 * Checks the rules that turn tonal levels into advice: matching the tone of a reference,
 * suggesting presets and limiting the moves proposed by a model. The inputs are hand-made level
 * sets, so no audio is analysed and each expected number can be worked out from its table row.
 * Tests for missing or too quiet input expect an empty result, and the tables cover the
 * arithmetic, the limits and the order of the branches.
 */
#include "nattle/service/spectrum/tonal_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fx/mixbus/param_table.h"

namespace nattle {
namespace {

namespace id = fx::mixbus;
using fx::mixbus::Patch;

// Sets just the four group levels and the correlation; bands and curve keep their defaults, so the
// expectations here cannot rest on them.
SpectrumAnalysis with_levels(std::array<float, 4> tonal, float correlation = 0.8f) {
  SpectrumAnalysis a;
  a.tonal = tonal;
  a.correlation = correlation;
  return a;
}

TEST(MixToneMatch, MovesOnlyTheBalanceAndTurnsToneOn) {
  Patch start = Patch::default_patch();
  // Tone starts switched off so that the match has to turn it on, and the width set next has to
  // come through unchanged.
  start.set_param(id::kToneEnabled, 0.0f);
  start.set_param(id::kWidth, 150.0f);
  struct Case {
    std::array<float, 4> mine, reference;
    std::array<float, 4> gains;  // Bass, Body, Presence, Air
  };
  // The gains equal 0.63 times each difference from the mean difference. In the first row the
  // differences are 0, 0, 0, 6 with mean 1.5, so 4.5 * 0.63 = 2.835 and -1.5 * 0.63 = -0.945. In
  // the last row 40 dB is cut to 30, the mean is 7.5, and 14.175 and -4.725 are limited to 4 and
  // -4.
  const Case cases[] = {
      // 6 dB brighter in the high group only.
      {{-20, -20, -20, -20}, {-20, -20, -20, -14}, {-0.945f, -0.945f, -0.945f, 2.835f}},
      // The same level offset everywhere moves nothing.
      {{-20, -30, -25, -40}, {-10, -20, -15, -30}, {0, 0, 0, 0}},
      // A group below the floor on one side counts as no difference.
      {{-80, -20, -20, -20}, {-20, -20, -20, -14}, {-0.945f, -0.945f, -0.945f, 2.835f}},
      // Differences are limited to 30 dB and the gains to 4 dB.
      {{-60, -20, -20, -20}, {-20, -20, -20, -20}, {4, -4, -4, -4}},
  };
  for (const Case& c : cases) {
    const auto got = tone_match(with_levels(c.mine), with_levels(c.reference), start);
    ASSERT_TRUE(got);
    Patch want = start;
    want.set_param(id::kToneEnabled, 1.0f);
    const unsigned gains[] = {id::kBass, id::kBody, id::kPresence, id::kAir};
    for (std::size_t g = 0; g < 4; ++g) {
      EXPECT_NEAR(got->param(gains[g]), c.gains[g], 1e-5f) << g;
      // Copies the gains already checked with a tolerance, so the exact comparison below tests
      // that no other parameter moved.
      want.set_param(gains[g], got->param(gains[g]));
    }
    EXPECT_EQ(*got, want);
  }
}

TEST(MixToneMatch, NeedsSignalOnBothSides) {
  const SpectrumAnalysis loud = with_levels({-20, -20, -20, -20});
  // A group at exactly -75 dB still counts as silent; the last check shows that a single group at
  // -74.9 dB is enough.
  const SpectrumAnalysis quiet = with_levels({-75, -76, -90, -120});
  EXPECT_FALSE(tone_match(quiet, loud, Patch::default_patch()));
  EXPECT_FALSE(tone_match(loud, quiet, Patch::default_patch()));
  EXPECT_TRUE(tone_match(loud, with_levels({-120, -120, -120, -74.9f}), Patch::default_patch()));
}

TEST(MixPresetSuggestions, EachBranchPicksItsPreset) {
  struct Case {
    std::array<float, 4> levels;
    float correlation;
    std::array<unsigned, 3> want;
  };
  // The second and third rows differ only in correlation, which shows that it is tested before
  // brightness. A first pick of 0 can mean silence or no match; the third pick, 19 or 48, tells
  // these two rows apart.
  const Case cases[] = {
      {{-80, -80, -80, -80}, 0.5f, {0, 6, 19}},    // below the floor
      {{-20, -20, -20, -20}, 0.0f, {24, 6, 19}},   // nearly uncorrelated
      {{-20, -20, -20, -20}, 0.5f, {43, 6, 19}},   // bright
      {{-5, -20, -30, -40}, 0.5f, {67, 13, 30}},   // heavy lows
      {{-20, -10, -25, -40}, 0.5f, {67, 60, 48}},  // heavy low-mids
      {{-20, -20, -24, -45}, 0.5f, {25, 6, 48}},   // dull top
      {{-20, -20, -24, -30}, 0.5f, {0, 6, 48}},    // none of them
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggest_presets(with_levels(c.levels, c.correlation)), c.want)
        << c.levels[0] << " " << c.levels[1] << " " << c.levels[2] << " " << c.levels[3];
  }
}

// A profile with 14 active bands, a flat balance and side 10 dB below mid.
TonalProfile flat_profile() {
  TonalProfile p;
  p.active_bands = 14;
  p.ratios_db = {0, 0, 0, -10};
  return p;
}

TEST(MixAssistMoves, NeedsAProfileAModelAndEnoughBands) {
  const SpectrumAnalysis a = with_levels({-20, -20, -20, -20});
  // The first four values drive the tone moves, the fifth the width, and the last number is the
  // confidence.
  const AssistModelOutput model{{1, 1, 1, 1, 1}, 1.0f};
  const auto moves = assist_moves(a, flat_profile(), model);
  ASSERT_TRUE(moves);
  // 1 * (1 - 0.82 e^(-1/3.5)) * 0.75, at full intensity, gate and confidence.
  for (float m : moves->moves) EXPECT_NEAR(m, 0.287842f, 1e-5f);
  // The width has the same curve but a factor of 0.70: 0.383789 * 0.70 = 0.268653.
  EXPECT_NEAR(moves->width_move, 0.268653f, 1e-5f);

  TonalProfile eight = flat_profile();
  eight.active_bands = 8;
  TonalProfile nan_level = flat_profile();
  nan_level.relative_db[7] = std::numeric_limits<float>::quiet_NaN();
  TonalProfile nan_ratio = flat_profile();
  // Infinity is refused as well as NaN, and one such value is enough.
  nan_ratio.ratios_db[3] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(assist_moves(a, eight, model));
  EXPECT_FALSE(assist_moves(a, nan_level, model));
  EXPECT_FALSE(assist_moves(a, nan_ratio, model));
  EXPECT_FALSE(assist_moves(a, std::nullopt, model));
  EXPECT_FALSE(assist_moves(a, flat_profile(), std::nullopt));
  EXPECT_FALSE(
      assist_moves(with_levels({-20, -20, -20, -20}, std::nanf("")), flat_profile(), model));
  EXPECT_FALSE(assist_moves(with_levels({-80, -80, -80, -80}), flat_profile(), model));
  // Nine active bands is the smallest accepted count. The profile is reused, so this must follow
  // the refusal with eight.
  eight.active_bands = 9;
  EXPECT_TRUE(assist_moves(a, eight, model));
}

TEST(MixAssistMoves, LimitsTheMovesAndTheWidening) {
  struct Case {
    const char* what;
    float side_ratio_db, correlation;
    AssistModelOutput model;
    float boosted_region_db;  // relative level of profile bands 2..4
    std::array<float, 4> moves;
    float width;
  };
  // In the first row four moves of 1.25 have length sqrt(4 * 1.5625) = 2.5. The two rows with
  // correlation 0.2 differ only in the sign of the width value, so only widening is blocked. In
  // the faded row the boost drops to 0 while the cut keeps its full 0.287842.
  const Case cases[] = {
      {"long vector scaled to 2.5",
       -10,
       0.8f,
       {{6, 6, 6, 6, 0}, 1},
       0,
       {1.25f, 1.25f, 1.25f, 1.25f},
       0},
      {"practically mono", -32, 0.8f, {{0, 0, 0, 0, 1}, 1}, 0, {0, 0, 0, 0}, 0},
      {"already wide: no widening", -10, 0.2f, {{0, 0, 0, 0, 3}, 1}, 0, {0, 0, 0, 0}, 0},
      {"already wide: narrowing allowed",
       -10,
       0.2f,
       {{0, 0, 0, 0, -3}, 1},
       0,
       {0, 0, 0, 0},
       -1.65f},
      {"widening capped", -10, 0.8f, {{0, 0, 0, 0, 5}, 1}, 0, {0, 0, 0, 0}, 1.7f},
      {"boost into a missing region fades",
       -10,
       0.8f,
       {{1, -1, 0, 0, 0}, 1},
       -29,
       {0, -0.287842f, 0, 0},
       0},
      {"half confidence", -10, 0.8f, {{1, 0, 0, 0, 0}, 0.5f}, 0, {0.143921f, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // Built afresh for each row, so that one row's side ratio and band levels do not reach the
    // next.
    TonalProfile profile = flat_profile();
    profile.ratios_db[3] = c.side_ratio_db;
    for (std::size_t p = 2; p <= 4; ++p) profile.relative_db[p] = c.boosted_region_db;
    const auto got =
        assist_moves(with_levels({-20, -20, -20, -20}, c.correlation), profile, c.model);
    ASSERT_TRUE(got) << c.what;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got->moves[i], c.moves[i], 1e-5f) << c.what;
    EXPECT_NEAR(got->width_move, c.width, 1e-5f) << c.what;
  }
}

}  // namespace
}  // namespace nattle
