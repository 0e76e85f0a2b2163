/*
 * Checks how tailor_sound turns a mix report, a kind of sound and an input gain into a patch. The
 * reports come from one fixed spectrum with chosen loudness and peaks, and are forced to the Plain
 * state so that no style suggestion shifts the figures, except where a suggestion is the subject.
 * Threshold and output gain are compared with a separate double precision calculation, the
 * remaining settings with constants or short formulas. The last test runs the chain from spectrum
 * to patch while counting allocations.
 */
#include "nattle/api/mix_assist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/mixbus/tone_stage.h"
#include "mix_frames.h"
#include "testing/allocation_counter.h"

namespace nattle {
namespace {

namespace mb = fx::mixbus;
using mb::Patch;

constexpr MixAssistKind kKinds[] = {MixAssistKind::Balanced, MixAssistKind::Warm,
                                    MixAssistKind::Punchy};

// A usable report of a typical mix at `loudness` with `crest` dB from loudness to peak
// and the typical peak 3 dB below the peak.
MixReport report_with(float loudness, float crest) {
  // Crest is added to loudness: -14 with a crest of 10 gives a peak of -4 and a typical peak of
  // -7.
  const float peak = loudness + crest;
  MixReport r = build_mix_report(48000, test::frame_with_groups(test::kTypicalGroupsDb), loudness,
                                 peak, peak - 3.0f);
  // Plain, so that every kind starts from the default patch.
  r.state = MixReportState::Plain;
  r.style = {};
  return r;
}

TEST(MixAssistTailor, InputIsLimitedAndNonFiniteBecomesZero) {
  const MixReport report = report_with(-14.0f, 10.0f);
  ASSERT_NE(report.state, MixReportState::Unusable);
  struct Case {
    float input, expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity counts as unusable, not as very large: it gives 0, while 30 stops at 24.
  const Case cases[] = {{30.0f, 24.0f}, {-30.0f, -24.0f},
                        {-6.5f, -6.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                        {inf, 0.0f},    {-inf, 0.0f}};
  for (MixAssistKind kind : kKinds) {
    for (const Case& c : cases) {
      EXPECT_EQ(tailor_sound(report, kind, c.input).param(mb::kInput), c.expected) << c.input;
    }
  }
}

TEST(MixAssistTailor, KindsSetTheirColourAndAlwaysEndWithTheLimiter) {
  const Patch defaults = Patch::default_patch();
  MixReport suggested = report_with(-10.0f, 12.0f);
  suggested.state = MixReportState::Suggested;
  // In order: bass, body, presence, air and width, all in dB, as the checks at the end of this
  // test read them back.
  suggested.style = {1.5f, -1.0f, 0.5f, -0.5f, 6.0f};
  // An unusable report (no rate, no figures) still gives a clean patch.
  for (const MixReport& report :
       {report_with(-23.0f, 4.0f), report_with(-8.0f, 20.0f), suggested, MixReport{}}) {
    for (float input : {-12.0f, 0.0f, 9.0f}) {
      const Patch warm = tailor_sound(report, MixAssistKind::Warm, input);
      EXPECT_EQ(warm.param(mb::kSaturationMix), 44.0f);
      EXPECT_EQ(warm.param(mb::kAsymmetry), 68.0f);
      const Patch balanced = tailor_sound(report, MixAssistKind::Balanced, input);
      for (unsigned id : {mb::kDrive, mb::kAsymmetry, mb::kSaturationMix, mb::kColourEnabled}) {
        EXPECT_EQ(balanced.param(id), defaults.param(id)) << id;
      }
      // Holds for each kind, report and input in these loops, the empty report included.
      for (MixAssistKind kind : kKinds) {
        const Patch p = tailor_sound(report, kind, input);
        EXPECT_EQ(p.param(mb::kLimiterEnabled), 1.0f);
        EXPECT_EQ(p.param(mb::kCeiling), -1.0f);
        EXPECT_TRUE(p.is_clean());
      }
    }
  }
  // The suggestion lands in the Tone section and the width of the Balanced sound.
  const Patch p = tailor_sound(suggested, MixAssistKind::Balanced, 0.0f);
  EXPECT_FLOAT_EQ(p.param(mb::kBass), 1.5f);
  EXPECT_FLOAT_EQ(p.param(mb::kBody), -1.0f);
  EXPECT_FLOAT_EQ(p.param(mb::kPresence), 0.5f);
  EXPECT_FLOAT_EQ(p.param(mb::kAir), -0.5f);
  // Width is an amplitude ratio in dB: 6 dB is 10^(6/20) = 1.995, so the setting becomes about
  // 199.5, and 0 dB would give 100.
  EXPECT_NEAR(p.param(mb::kWidth), 100.0f * std::pow(10.0f, 0.3f), 1e-3f);
  // Warm adds its own tone on top of the suggestion.
  EXPECT_FLOAT_EQ(tailor_sound(suggested, MixAssistKind::Warm, 0.0f).param(mb::kBass), 2.15f);
}

// Steps 2 to 6 of the tailoring evaluated directly in double precision for a report
// without suggestion: the kind's tone changes on the default patch, the tone gain over
// the report's bands, then threshold and output gain.
struct Expected {
  double threshold, gain;
};

Expected reference_tailoring(const MixReport& rep, MixAssistKind kind, double input) {
  const double v = std::clamp(input, -24.0, 24.0);
  const double u = rep.loudness, m = rep.peak, p = rep.typical_peak;
  // Maps crest to 0..1: 5 dB or less gives 0, 14 dB or more gives 1, and 10 dB gives 5/9.
  const double g = std::clamp((std::clamp(m - u, 0.0, 32.0) - 5.0) / 9.0, 0.0, 1.0);
  struct Row {
    double o, c1, c2, c3, slope;
  };
  // One row per kind, indexed by the enum value, so the rows must keep the order Balanced, Warm,
  // Punchy. c1 to c3 form a rising line with a cap: with the typical peak 3 dB below the peak,
  // Balanced gets 0.65 * 3 + 5 = 6.95, under its cap of 9.
  const Row rows[] = {
      {-12.5, 0.65, 5, 9, 0.08}, {-12, 0.75, 5.5, 9.5, 0.14}, {-10.5, 0.85, 6, 10, 0.25}};
  const Row& k = rows[static_cast<int>(kind)];
  // Grows as the typical peak stands further above the loudness. At a crest of 20 Balanced reaches
  // 17 - 12.5 + 1.25 = 5.75 and is held at 5; at a crest of 4 Punchy falls below zero and gives 0.
  const double t = std::clamp(p + k.o - u + 1.25, 0.0, 5.0);
  const double level[] = {0.25 * t, 0.3 + 0.1 * t, 0.2 + 0.12 * t};
  const double shape[] = {0.42 * g, 0.9, 0.85};

  Patch patch = Patch::default_patch();
  if (kind == MixAssistKind::Warm) {
    patch.set_param(mb::kBody, 0.9f);
    patch.set_param(mb::kAir, -1.5f);
    patch.set_param(mb::kBass, 0.65f);
  } else if (kind == MixAssistKind::Punchy) {
    patch.set_param(mb::kBody, -1.0f);
    patch.set_param(mb::kPresence, 1.15f);
    patch.set_param(mb::kAir, 1.1f);
  }
  std::array<float, 48> response{};
  std::array<double, 48> f{};
  for (int i = 0; i < 48; ++i) {
    // Centres of 48 bands spaced evenly in pitch from 20 Hz to 20 kHz; the first lies near 21.5 Hz
    // and the last near 18.6 kHz.
    f[i] = 20.0 * std::pow(1000.0, (i + 0.5) / 48.0);
    response[i] = static_cast<float>(f[i]);
  }
  // The array is read and overwritten: frequencies go in, gains in dB come out. That is why f
  // keeps its own copy for the weights below.
  mb::tone_response_db(patch, 48000.0f, response);
  double s0 = 0.0, s1 = 0.0;
  for (int i = 0; i < 48; ++i) {
    const double f2 = f[i] * f[i];
    // Weights treble up and deep bass down: the first factor climbs from 1 towards 2.5 and is 1.75
    // at 1700 Hz, the second is a quarter at 38 Hz.
    const double w = (1 + 1.5 * f2 / (f2 + 1700.0 * 1700.0)) * std::pow(f2 / (f2 + 38.0 * 38.0), 2);
    const double energy = rep.profile[i].mid + rep.profile[i].side;
    s0 += w * energy;
    s1 += w * energy * std::pow(10.0, response[i] / 10.0);
  }
  // Change in weighted energy caused by the tone settings, in dB. The two floors keep the division
  // and the logarithm finite; an empty profile would read -100 dB and be held at -5.
  const double tone =
      std::clamp(10 * std::log10(std::max(s1 / std::max(s0, 1e-15), 1e-10)), -5.0, 5.0);

  const double q = std::max(0.0, (-20 - u) / 5);
  const double knee = std::max(-4 - std::max(v, 0.0),
                               shape[static_cast<int>(kind)] + k.o - (v + u + tone) + t * k.slope +
                                   std::min(level[static_cast<int>(kind)], 0.5));
  // A tone boost uses up headroom, but a tone cut does not add any.
  const double headroom =
      std::min(std::min(k.c1 * (m - p) + k.c2, k.c3) - 1.25 - m - v - std::max(tone, 0.0), knee);
  // The cap rises from 12 to as much as 17 for quiet mixes, unless the input is turned down.
  // Loudness -30 with input 0 gives 17; -14 is too loud and -45 too quiet for the raise, so both
  // stay at 12.
  const double cap =
      v < 0 ? 12.0 : 12 + std::min(1.0, std::max(0.0, (u + 42) / 7)) * 5 * std::min(1.0, q);
  return {std::clamp(v + u + tone - 4, -48.0, 0.0),
          std::clamp(std::min(cap, headroom), -12.0, 18.0)};
}

TEST(MixAssistTailor, ThresholdAndGainFollowLoudnessAndCrest) {
  struct Case {
    float loudness, crest, input;
  };
  // Between them the cases touch both sides of the gain cap, and loudness -8 with input 12 puts
  // the threshold at its upper limit of 0 before tone is added.
  const Case cases[] = {
      {-14.0f, 4.0f, 0.0f},   {-14.0f, 10.0f, 0.0f}, {-14.0f, 20.0f, 0.0f}, {-30.0f, 4.0f, 3.0f},
      {-30.0f, 10.0f, -6.0f}, {-30.0f, 20.0f, 0.0f}, {-8.0f, 10.0f, 12.0f}, {-45.0f, 20.0f, 2.0f},
  };
  for (const Case& c : cases) {
    const MixReport report = report_with(c.loudness, c.crest);
    ASSERT_NE(report.state, MixReportState::Unusable);
    for (MixAssistKind kind : kKinds) {
      const Expected e = reference_tailoring(report, kind, c.input);
      const Patch p = tailor_sound(report, kind, c.input);
      const std::string where = "loudness " + std::to_string(c.loudness) + " crest " +
                                std::to_string(c.crest) + " kind " +
                                std::to_string(static_cast<int>(kind));
      EXPECT_NEAR(p.param(mb::kThreshold), e.threshold, 1e-3) << where;
      EXPECT_NEAR(p.param(mb::kGain), e.gain, 1e-3) << where;
    }
  }
}

TEST(MixAssistTailor, DynamicsFollowTheKind) {
  // Loudness -14, peak -1, typical -4: g = 8/9 and, for Punchy, t = 0.75.
  const MixReport report = report_with(-14.0f, 13.0f);
  struct Case {
    MixAssistKind kind;
    float ratio, attack, release, mix;
  };
  const float g = 8.0f / 9.0f;
  const float t = -4.0f - 10.5f + 14.0f + 1.25f;
  // For Balanced and Warm the same sum gives t = -1.25 and -0.75, which clamps to 0, so their rows
  // hold no t.
  const Case cases[] = {
      {MixAssistKind::Balanced, 1.6f, 32.0f, 165.0f, 38.0f * g},
      {MixAssistKind::Warm, 1.85f, 16.0f, 205.0f, 34.0f + 22.0f * g},
      {MixAssistKind::Punchy, 2.2f, 30.0f + 6.0f * t / 5.0f, 95.0f - 32.0f * t / 5.0f,
       37.0f + 23.0f * g - 11.0f * t / 5.0f},
  };
  for (const Case& c : cases) {
    const Patch p = tailor_sound(report, c.kind, 0.0f);
    EXPECT_FLOAT_EQ(p.param(mb::kRatio), c.ratio);
    EXPECT_NEAR(p.param(mb::kAttack), c.attack, 1e-4f);
    EXPECT_NEAR(p.param(mb::kRelease), c.release, 1e-4f);
    EXPECT_NEAR(p.param(mb::kCompressionMix), c.mix, 1e-4f);
  }
  const Patch punchy = tailor_sound(report, MixAssistKind::Punchy, 0.0f);
  EXPECT_NEAR(punchy.param(mb::kTransients), 16.0f + 22.0f * g + 17.0f * t / 5.0f, 1e-4f);
  EXPECT_EQ(punchy.param(mb::kBassControl), 22.0f);
  EXPECT_NEAR(punchy.param(mb::kHold), 3.0f - 2.0f * t / 5.0f, 1e-5f);
  // Warm drive: 8 - 0.6 (v + m) within 6..18.
  for (const auto& [input, drive] :
       {std::pair{0.0f, 8.6f}, std::pair{20.0f, 6.0f}, std::pair{-24.0f, 18.0f}}) {
    // With the peak at -1, input 0 gives 8.6, input 20 gives -3.4 and is raised to 6, and input
    // -24 gives 23 and is lowered to 18.
    EXPECT_NEAR(tailor_sound(report, MixAssistKind::Warm, input).param(mb::kDrive), drive, 1e-4f);
  }
}

TEST(MixAssistTailor, ReportEstimateAndTailoringAllocateNothing) {
  // Frame and weights are fetched before the counter starts, so that preparing them is not
  // counted.
  const SpectrumAnalysis frame = test::frame_with_groups(test::kTypicalGroupsDb);
  const StyleWeights& weights = hand_set_style_weights();
  testing_support::AllocationCounter counter;
  const MixReport report = build_mix_report(48000, frame, -14.0f, -1.0f, -5.0f, weights);
  const std::optional<TonalProfile> fp = tonal_fingerprint(report.profile);
  const std::optional<AssistModelOutput> estimate = estimate_style(*fp, weights);
  float sum = 0.0f;
  for (MixAssistKind kind : kKinds) sum += tailor_sound(report, kind, 1.0f).param(mb::kGain);
  // Paused before the checks, since the test framework may allocate by itself.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  // Shows that the counted call really went through the style estimate and did not stop at a plain
  // or unusable report.
  EXPECT_EQ(report.state, MixReportState::Suggested);
  EXPECT_TRUE(estimate);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace nattle
