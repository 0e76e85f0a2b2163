/*
 * Checks the biquad section designs and the equalizers built from them, mostly by exact float
 * equality, with tolerances kept for comparisons against theory or an outside reference. Sections
 * are compared in two ways: by their five coefficients, or by running the same samples through
 * both and comparing outputs. The later tests rest on the earlier ones, since the equalizers are
 * judged against sections designed directly through Biquad. Because a section carries memory from
 * sample to sample, both sides of a comparison must start from the same state. One test shells out
 * to the sox command and needs it on the path.
 */
#include "fx/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fx/tone_equalizer.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

using namespace fx;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares the design only and ignores the memory, so a section that has already run can be
// matched with a new one. Equality is exact, and a NaN coefficient equals nothing, so a design
// that produced NaN fails even against itself.
bool same_coefficients(const Biquad& a, const Biquad& b) {
  return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool cleared(const Biquad& s) {
  return s.x1 == 0 && s.x2 == 0 && s.y1 == 0 && s.y2 == 0;
}

// The section is taken by value: the caller's memory stays as it was, and the same section can be
// run again from the same starting state.
std::vector<float> run(Biquad s, const std::vector<float>& in) {
  std::vector<float> out;
  for (float x : in) out.push_back(s.process(x));
  return out;
}

TEST(Biquad, ZeroGainDesignsAreTransparent) {
  // The peak is held to the few-ULP tolerance of EXPECT_DOUBLE_EQ, while the shelves below are
  // allowed an absolute error of 1e-12.
  auto peak = design_peak(1000, 0, 48000, 0.707);
  EXPECT_DOUBLE_EQ(peak.b0, 1.0);
  EXPECT_DOUBLE_EQ(peak.b1, peak.a1);
  EXPECT_DOUBLE_EQ(peak.b2, peak.a2);
  for (auto c :
       {design_low_shelf(200, 0, 48000, 0.707), design_high_shelf(8000, 0, 48000, 0.707)}) {
    // Transparent: numerator equals denominator (1, a1, a2).
    EXPECT_NEAR(c.b0, 1.0, 1e-12);
    EXPECT_NEAR(c.b1, c.a1, 1e-12);
    EXPECT_NEAR(c.b2, c.a2, 1e-12);
  }
}

TEST(Biquad, NonFiniteInputGivesIdentity) {
  const BiquadCoefficients id{};
  EXPECT_EQ(design_peak(kNaN, 3, 48000, 1), id);
  EXPECT_EQ(design_low_pass(1000, kNaN, 1), id);
  EXPECT_EQ(design_high_pass(1000, 48000, kNaN), id);
  EXPECT_EQ(design_high_shelf(1000, kNaN, 48000, 1), id);
  EXPECT_EQ(high_pass_coefficients_f32(NAN, 48000, 1), BiquadCoefficientsF32{});

  // Every section design, with a NaN in each argument in turn, is the identity.
  const Biquad identity;
  using Design = Biquad (*)(float, float, float, float);
  // These three share the argument order frequency, gain, rate, Q, which is what lets one args
  // array serve them all.
  const Design with_gain[] = {&Biquad::peaking, &Biquad::low_shelf, &Biquad::high_shelf};
  for (Design d : with_gain) {
    for (int bad = 0; bad < 4; ++bad) {
      // Rebuilt on each pass so that exactly one argument is NaN at a time; a design that checks
      // only some of its arguments is caught, and the printed index names the one it missed.
      float args[4] = {1000.0f, 6.0f, 48000.0f, 0.707f};
      args[bad] = kNaNf;
      const Biquad s = d(args[0], args[1], args[2], args[3]);
      EXPECT_TRUE(same_coefficients(s, identity)) << bad;
      // Equal coefficients alone would not show that the identity passes samples through
      // unchanged, so three are run and compared exactly.
      EXPECT_EQ(run(s, {0.25f, -0.5f, 1.0f}), (std::vector<float>{0.25f, -0.5f, 1.0f}));
    }
  }
  for (auto d : {&Biquad::low_pass, &Biquad::high_pass}) {
    for (int bad = 0; bad < 3; ++bad) {
      float args[3] = {1000.0f, 48000.0f, 0.707f};
      args[bad] = kNaNf;
      EXPECT_TRUE(same_coefficients(d(args[0], args[1], args[2]), identity)) << bad;
    }
  }
}

TEST(Biquad, LowPassHasUnityDcGainAndHighPassZero) {
  // At DC z is 1, so the transfer function reduces to the sum of the numerator over the sum of the
  // denominator, whose leading coefficient is normalised to 1.
  auto dc = [](const BiquadCoefficients& c) { return (c.b0 + c.b1 + c.b2) / (1 + c.a1 + c.a2); };
  EXPECT_NEAR(dc(design_low_pass(500, 44100, 0.707)), 1.0, 1e-12);
  EXPECT_NEAR(dc(design_high_pass(500, 44100, 0.707)), 0.0, 1e-12);
  // A low shelf applies its full gain at DC: 6 dB is 10^0.3, a factor of about 1.995.
  EXPECT_NEAR(dc(design_low_shelf(500, 6, 44100, 0.707)), std::pow(10.0, 6.0 / 20.0), 1e-9);
}

TEST(Biquad, FrequencyAndQAreClampedIntoTheDesignRange) {
  const float r = 48000.0f;
  struct Case {
    const char* name;
    Biquad given, expected;
  };
  // Each pair designs once with an out-of-range value and once with the limit it should land on.
  // At 48 kHz the frequency limits are 0.048 Hz and 23952 Hz. At a rate of 10 Hz, 1e-6 of the rate
  // would be 1e-5 Hz, so the expected 1e-4 Hz shows an absolute floor taking over.
  const Case cases[] = {
      {"above 0.499 r", Biquad::low_pass(30000.0f, r, 0.707f),
       Biquad::low_pass(0.499f * r, r, 0.707f)},
      {"peak above 0.499 r", Biquad::peaking(1e9f, 6.0f, r, 1.0f),
       Biquad::peaking(0.499f * r, 6.0f, r, 1.0f)},
      {"zero", Biquad::high_pass(0.0f, r, 0.707f), Biquad::high_pass(1e-6f * r, r, 0.707f)},
      {"negative, low rate", Biquad::low_pass(-5.0f, 10.0f, 0.707f),
       Biquad::low_pass(1e-4f, 10.0f, 0.707f)},
      {"gain above 120 dB", Biquad::high_shelf(4000.0f, 3e38f, r, 0.707f),
       Biquad::high_shelf(4000.0f, 120.0f, r, 0.707f)},
      {"gain below -120 dB", Biquad::peaking(4000.0f, -3e38f, r, 0.707f),
       Biquad::peaking(4000.0f, -120.0f, r, 0.707f)},
  };
  for (const auto& c : cases) EXPECT_TRUE(same_coefficients(c.given, c.expected)) << c.name;
  // An infinite gain or Q is not finite: the identity, not a clamp.
  EXPECT_TRUE(same_coefficients(Biquad::peaking(4000.0f, kInf, r, 1.0f), Biquad{}));
  EXPECT_TRUE(same_coefficients(Biquad::peaking(4000.0f, -kInf, r, 1.0f), Biquad{}));
  EXPECT_TRUE(same_coefficients(Biquad::low_pass(4000.0f, r, kInf), Biquad{}));
  // A huge but finite Q is clamped, here to 1e4, unlike the infinite one above.
  EXPECT_TRUE(
      same_coefficients(Biquad::low_pass(4000.0f, r, 3e38f), Biquad::low_pass(4000.0f, r, 1e4f)));
}

TEST(Biquad, OverflowSilencesOneSampleAndRestartsFromCleared) {
  // b0 x alone exceeds the largest float: 3e38 x 1.45.
  Biquad boost = Biquad::peaking(4000.0f, 12.0f, 48000.0f, 0.707f);
  // Guards the premise of the test: 3e38 x 1.2 is 3.6e38, already beyond the largest float of
  // about 3.4e38, so the first product overflows whatever the memory holds.
  ASSERT_GT(boost.b0, 1.2f);
  // Fills the memory first; otherwise the cleared check below would pass on a section that had
  // never held anything.
  const auto before = testing_support::noise(16, 3);
  for (float x : before) boost.process(x);
  EXPECT_EQ(boost.process(3e38f), 0.0f);
  EXPECT_TRUE(cleared(boost));
  const auto after = testing_support::noise(64, 4);
  // After the overflow the section must behave exactly like a newly designed one, with no trace of
  // the earlier noise.
  EXPECT_EQ(run(boost, after), run(Biquad::peaking(4000.0f, 12.0f, 48000.0f, 0.707f), after));
}

// Replacing each bad sample with 0 must give the same output throughout, which also shows that
// nothing non-finite stays in the memory: a single NaN in the output would make the vectors
// unequal.
TEST(Biquad, NonFiniteSamplesCountAsZero) {
  const Biquad s = Biquad::low_pass(2000.0f, 48000.0f, 0.707f);
  const std::vector<float> with_bad = {0.5f, kNaNf, -0.25f, kInf, 0.125f, -kInf, 0.0f};
  const std::vector<float> with_zero = {0.5f, 0.0f, -0.25f, 0.0f, 0.125f, 0.0f, 0.0f};
  EXPECT_EQ(run(s, with_bad), run(s, with_zero));
}

TEST(Biquad, RetuneKeepsTheMemory) {
  Biquad s = Biquad::low_pass(2000.0f, 48000.0f, 0.707f);
  for (float x : testing_support::noise(8)) s.process(x);
  // A snapshot of the memory after eight samples, taken because retune changes the section in
  // place.
  const Biquad before = s;
  s.retune(Biquad::high_pass(500.0f, 48000.0f, 0.707f));
  EXPECT_TRUE(same_coefficients(s, Biquad::high_pass(500.0f, 48000.0f, 0.707f)));
  EXPECT_EQ(s.x1, before.x1);
  EXPECT_EQ(s.y2, before.y2);
}

// Impulse responses of the sections against sox's own filters of the same
// design (widths given as Q). sox works on 32-bit integers, so the impulse is
// kept small enough not to clip and scaled back.
TEST(Biquad, ImpulseResponsesMatchSox) {
  const float r = 48000.0f;
  struct Case {
    std::string effect;
    Biquad section;
  };
  // The effect strings order their numbers differently from the designs: equalizer takes
  // frequency, width, gain, while bass and treble take gain first. The -2 asks highpass and
  // lowpass for their two-pole form.
  const Case cases[] = {
      {"equalizer 1000 0.707q 12", Biquad::peaking(1000.0f, 12.0f, r, 0.707f)},
      {"equalizer 3500 2.5q -9", Biquad::peaking(3500.0f, -9.0f, r, 2.5f)},
      {"highpass -2 120 0.707q", Biquad::high_pass(120.0f, r, 0.707f)},
      {"lowpass -2 6000 0.707q", Biquad::low_pass(6000.0f, r, 0.707f)},
      {"lowpass -2 15000 3q", Biquad::low_pass(15000.0f, r, 3.0f)},
      {"bass 6 160 0.707q", Biquad::low_shelf(160.0f, 6.0f, r, 0.707f)},
      {"bass -10 400 0.707q", Biquad::low_shelf(400.0f, -10.0f, r, 0.707f)},
      {"treble 4 7500 0.707q", Biquad::high_shelf(7500.0f, 4.0f, r, 0.707f)},
      {"treble -12 2400 0.707q", Biquad::high_shelf(2400.0f, -12.0f, r, 0.707f)},
  };
  // A power of two, so dividing the reference by it later adds no rounding: a response of 0.0625
  // becomes exactly 0.5.
  constexpr float kImpulse = 0.125f;
  constexpr std::size_t kFrames = 2048;
  testing_support::TempDir dir;
  std::vector<float> impulse(kFrames, 0.0f);
  impulse[0] = kImpulse;
  {
    // The inner scope closes the stream, so the samples are on disk before sox opens the file.
    std::ofstream f(dir / "impulse.raw", std::ios::binary);
    f.write(reinterpret_cast<const char*>(impulse.data()), kFrames * sizeof(float));
  }
  for (const auto& c : cases) {
    const auto out = dir / "response.raw";
    // Raw files have no header, so the input's format, rate and channel count must be spelled out
    // and must match what was written above. The -D switch keeps dither out of the response.
    const std::string command = "sox -D -t f32 -r 48000 -c 1 '" + (dir / "impulse.raw").string() +
                                "' -t f32 '" + out.string() + "' " + c.effect + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<float> reference(kFrames, 0.0f);
    std::ifstream f(out, std::ios::binary);
    f.read(reinterpret_cast<char*>(reference.data()), kFrames * sizeof(float));
    // A short response would leave zeros at the end of reference and be compared as if sox had
    // produced them.
    ASSERT_EQ(f.gcount(), static_cast<std::streamsize>(kFrames * sizeof(float))) << c.effect;

    Biquad s = c.section;
    double worst = 0.0;
    for (std::size_t n = 0; n < kFrames; ++n) {
      // Our section works in floats and needs no headroom, so it gets a full unit impulse; only
      // the reference is scaled.
      const float ours = s.process(n == 0 ? 1.0f : 0.0f);
      worst = std::max(worst, std::fabs(static_cast<double>(ours) - reference[n] / kImpulse));
    }
    EXPECT_LT(worst, 1e-4) << c.effect;
  }
}

TEST(ToneEqualizer, NewEqualizerPassesItsInput) {
  ToneEqualizer eq;
  for (float x : testing_support::noise(256, 9, 3.0)) EXPECT_EQ(eq.process(x), x);
}

// The setters are called in nearly the reverse of the processing order, so the match shows that
// the order is fixed by the equalizer and not by the calls. Only the two peaks run in the order
// they were added.
TEST(ToneEqualizer, RunsPeaksThenShelvesThenPassFilters) {
  const float r = 44100.0f;
  ToneEqualizer eq;
  eq.set_low_pass(9000.0f, r, 0.707f);
  eq.set_high_pass(80.0f, r, 0.707f);
  eq.set_high_shelf(5000.0f, 3.0f, r, 0.707f);
  eq.set_low_shelf(200.0f, -4.0f, r, 0.707f);
  eq.add_peak(1000.0f, 6.0f, r, 1.2f);
  eq.add_peak(2500.0f, -3.0f, r, 0.8f);
  Biquad chain[] = {
      Biquad::peaking(1000.0f, 6.0f, r, 1.2f),     Biquad::peaking(2500.0f, -3.0f, r, 0.8f),
      Biquad::low_shelf(200.0f, -4.0f, r, 0.707f), Biquad::high_shelf(5000.0f, 3.0f, r, 0.707f),
      Biquad::high_pass(80.0f, r, 0.707f),         Biquad::low_pass(9000.0f, r, 0.707f)};
  for (float x : testing_support::noise(2048, 5)) {
    float y = x;
    for (Biquad& s : chain) y = s.process(y);
    // Exact equality makes the order observable: linear filters would commute in exact arithmetic,
    // but rounding differs with the order.
    ASSERT_EQ(eq.process(x), y);
  }
}

// The used equalizer hears different noise before the reset, so any memory left over would
// separate it from the fresh one, as would a reset that dropped the sections.
TEST(ToneEqualizer, ResetClearsEveryMemoryAndKeepsTheDesign) {
  ToneSettings settings;
  settings.low_shelf_db = 4.0f;
  settings.mid_db = -6.0f;
  settings.high_shelf_db = 2.0f;
  ToneEqualizer used = build_tone_equalizer(settings, 48000.0f);
  ToneEqualizer fresh = build_tone_equalizer(settings, 48000.0f);
  for (float x : testing_support::noise(500, 2)) used.process(x);
  used.reset();
  for (float x : testing_support::noise(500, 7)) ASSERT_EQ(used.process(x), fresh.process(x));
}

TEST(ToneEqualizer, ChainSettingsAreClampedToTheirRanges) {
  struct Case {
    const char* name;
    float rate;
    ToneSettings settings;
    float high_pass_hz, low_pass_hz, low_shelf_hz, mid_hz, mid_q, high_shelf_hz;
  };
  // Settings run high-pass, low-pass, low shelf frequency and gain, mid frequency, gain and Q,
  // high shelf frequency and gain. The upper limits for the pass filters, mid and high shelf
  // follow the rate: 0.225, 0.45, 0.315 and 0.405 of it, so 10800, 21600, 15120 and 19440 Hz at 48
  // kHz. The low shelf stops at 600 Hz. Mid Q has a floor of 0.4 but no ceiling at this level.
  const Case cases[] = {
      {"low cut 5 Hz, mid 20 kHz at 48 kHz",
       48000.0f,
       {5, 18000, 160, 0, 20000, 2, 1.2f, 7500, 0},
       20,
       18000,
       160,
       15120,
       1.2f,
       7500},
      {"tops at 48 kHz",
       48000.0f,
       {20000, 30000, 1000, 0, 100, 0, 0.1f, 30000, 0},
       10800,
       21600,
       600,
       120,
       0.4f,
       19440},
      {"bottoms at 48 kHz",
       48000.0f,
       {-1, 10, 10, 0, -5, 0, 0.4f, 100, 0},
       20,
       400,
       40,
       120,
       0.4f,
       1200},
      {"3e38 everywhere",
       48000.0f,
       {3e38f, 3e38f, 3e38f, 0, 3e38f, 0, 3e38f, 3e38f, 0},
       10800,
       21600,
       600,
       15120,
       3e38f,
       19440},
      {"rate below 8 kHz counts as 8 kHz",
       100.0f,
       {5000, 5000, 160, 0, 5000, 0, 1, 5000, 0},
       1800,
       3600,
       160,
       2520,
       1,
       3240},
  };
  for (const auto& c : cases) {
    // The expected sections must be designed at the raised rate too, since coefficients depend on
    // the ratio of frequency to rate.
    const float r = std::max(c.rate, 8000.0f);
    const ToneSettings& s = c.settings;
    const ToneEqualizer eq = build_tone_equalizer(s, c.rate);
    EXPECT_TRUE(
        same_coefficients(eq.high_pass().biquad, Biquad::high_pass(c.high_pass_hz, r, 0.707f)))
        << c.name;
    EXPECT_TRUE(same_coefficients(eq.low_pass().biquad, Biquad::low_pass(c.low_pass_hz, r, 0.707f)))
        << c.name;
    EXPECT_TRUE(same_coefficients(eq.low_shelf().biquad,
                                  Biquad::low_shelf(c.low_shelf_hz, s.low_shelf_db, r, 0.707f)))
        << c.name;
    // Fatal on failure, because the next check indexes the first peak.
    ASSERT_EQ(eq.peaks().size(), 1u);
    EXPECT_TRUE(same_coefficients(eq.peaks()[0], Biquad::peaking(c.mid_hz, s.mid_db, r, c.mid_q)))
        << c.name;
    EXPECT_TRUE(same_coefficients(eq.high_shelf().biquad,
                                  Biquad::high_shelf(c.high_shelf_hz, s.high_shelf_db, r, 0.707f)))
        << c.name;
    // The low shelf gain is 0 dB in each case above, yet its section must still be enabled.
    EXPECT_TRUE(eq.high_pass().enabled && eq.low_pass().enabled && eq.low_shelf().enabled &&
                eq.high_shelf().enabled);
  }
}

// The rate is NaN as well as all nine settings, and the output must still equal the input exactly.
TEST(ToneEqualizer, NaNSettingsLeaveTheirSectionsTransparent) {
  ToneSettings s{kNaNf, kNaNf, kNaNf, kNaNf, kNaNf, kNaNf, kNaNf, kNaNf, kNaNf};
  ToneEqualizer eq = build_tone_equalizer(s, kNaNf);
  for (float x : testing_support::noise(64)) EXPECT_EQ(eq.process(x), x);
}

// The chain redesigns its five fixed sections in place instead of building a
// new equalizer; the sound must not change by a bit.
TEST(BiquadCascade, EqualsTheChainEqualizerBitForBit) {
  struct Case {
    float rate;
    ToneSettings settings;
  };
  // The last two cases hold values outside the limits, so both paths must clamp alike: at 8 kHz
  // the 8200 Hz low-pass becomes 3600 Hz and the 7500 Hz shelf 3240 Hz.
  const Case cases[] = {
      {48000.0f, {85, 18500, 160, 0.5f, 2800, 2, 1.2f, 7500, 2.5f}},
      {44100.0f, {420, 4200, 160, -6, 1750, 6.5f, 1.2f, 7500, -5}},
      {96000.0f, {5, 30000, 10, 9, 20000, -12, 0.1f, 30000, 12}},
      {8000.0f, {200, 8200, 160, 2, 1350, 3, 1.2f, 7500, -4.5f}},
  };
  const auto input = testing_support::noise(4096, 11, 3.0);
  for (const auto& c : cases) {
    ToneEqualizer eq = build_tone_equalizer(c.settings, c.rate);
    BiquadCascade cascade;
    for (float x : input) cascade.process(x);  // memory the redesign must clear
    cascade.set_sections(design_tone_sections(c.settings, c.rate));
    for (float x : input) ASSERT_EQ(cascade.process(x), eq.process(x)) << c.rate;
    // The second pass shows that reset clears the memory of both and keeps their designs.
    cascade.reset();
    eq.reset();
    for (float x : input) ASSERT_EQ(cascade.process(x), eq.process(x)) << c.rate;
  }
}

}  // namespace
