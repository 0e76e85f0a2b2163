/*
 * Drives a bank of detuned, panned oscillators one sample at a time and checks both the returned
 * frame and the state a sample leaves behind. Shared controls and one control entry per oscillator
 * go into render_sample, which gives the separate outputs and their left and right mix. Detune,
 * increment and pan are read back through oscillators(), so a render has to come before those
 * reads, while restart_phases sets phases without one. Several tests run two voices in step on
 * equal inputs and ask for exactly equal samples.
 */
#include "synth/unison_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

std::vector<UnisonOscillatorControls> defaults(std::size_t n) {
  return std::vector<UnisonOscillatorControls>(n);
}

TEST(UnisonVoice, DetuneSpreadsTheOscillatorsSymmetrically) {
  UnisonVoice v(48000.0f, Waveform::Saw, 7);
  UnisonControls c;
  c.detune = 15.0f;
  v.render_sample(440.0f, 0.0f, 0.0f, c, defaults(7));
  // The outermost oscillators get the full detune and the others equal steps between, here 30 / 6
  // = 5 cents. At -15 cents the frequency is 440 x 2^(-15/1200), about 436.2 Hz, and the increment
  // is that over the sample rate, in cycles per sample.
  const double expected[] = {-15, -10, -5, 0, 5, 10, 15};
  for (std::size_t i = 0; i < 7; ++i) {
    const UnisonOscillator& o = v.oscillators()[i];
    EXPECT_NEAR(o.detune_cents, expected[i], 1e-12);
    EXPECT_NEAR(o.oscillator.increment, 440.0 * std::exp2(expected[i] / 1200.0) / 48000.0, 1e-7);
  }
}

TEST(UnisonVoice, CountNormalizationFollowsTheExponent) {
  struct Case {
    std::size_t count;
    float exponent;
    double normalization;
  };
  // The factor is count to the power -exponent: 4^-0.5 = 0.5. NaN acts as exponent 1, and 7 is
  // held to 1, so both give 0.25 for four oscillators; a single oscillator gets 1 whatever the
  // exponent.
  const Case cases[] = {
      {4, 1.0f, 0.25}, {4, 0.5f, 0.5}, {4, 0.0f, 1.0},       {4, NAN, 0.25},
      {1, 1.0f, 1.0},  {1, 0.3f, 1.0}, {16, 1.0f, 1.0 / 16}, {4, 7.0f, 0.25},
  };
  for (const Case& k : cases) {
    UnisonVoice v(48000.0f, Waveform::Saw, k.count);
    // Exponent 0 gives factor 1, so this voice supplies the unscaled outputs. Both voices start
    // fresh and must render the same number of samples, or their phases would no longer match.
    UnisonVoice plain(48000.0f, Waveform::Saw, k.count);
    UnisonControls c;
    c.normalization_exponent = k.exponent;
    UnisonControls unscaled;
    unscaled.normalization_exponent = 0.0f;
    for (int n = 0; n < 3; ++n) {
      const UnisonFrame f = v.render_sample(440.0f, 0.0f, 0.0f, c, defaults(k.count));
      const UnisonFrame g = plain.render_sample(440.0f, 0.0f, 0.0f, unscaled, defaults(k.count));
      EXPECT_EQ(v.normalization(), k.normalization) << k.count << " " << k.exponent;
      for (std::size_t i = 0; i < k.count; ++i) {
        // Scaling in double and rounding once to float is part of the expected result; a product
        // taken in float could differ in the last bit.
        EXPECT_EQ(f.outputs[i],
                  static_cast<float>(static_cast<double>(g.outputs[i]) * k.normalization));
      }
      for (std::size_t i = k.count; i < kMaxUnisonOscillators; ++i) EXPECT_EQ(f.outputs[i], 0.0f);
    }
  }
}

TEST(UnisonVoice, StereoSpreadPansTheOuterOscillatorsHard) {
  UnisonVoice v(48000.0f, Waveform::Sine, 2);
  UnisonControls c;
  c.stereo_spread = 1.0f;
  c.detune = 0.0f;
  c.normalization_exponent = 0.0f;
  v.render_sample(440.0f, 0.0f, 0.0f, c, defaults(2));
  const UnisonFrame f = v.render_sample(440.0f, 0.0f, 0.0f, c, defaults(2));
  const auto& left = v.oscillators()[0].pan_gains;
  const auto& right = v.oscillators()[1].pan_gains;
  // The gains follow sqrt(1 - pan) and sqrt(1 + pan), so their squares sum to 2 at either edge
  // just as the centre's 1 and 1 do. With a zero gain on the far side, each channel of the mix
  // holds one oscillator alone.
  EXPECT_EQ(left[0], std::sqrt(2.0));
  EXPECT_EQ(left[1], 0.0);
  EXPECT_EQ(right[0], 0.0);
  EXPECT_EQ(right[1], std::sqrt(2.0));
  EXPECT_EQ(f.left, static_cast<float>(f.outputs[0] * std::sqrt(2.0)));
  EXPECT_EQ(f.right, static_cast<float>(static_cast<double>(f.outputs[1]) * std::sqrt(2.0)));

  UnisonVoice one(48000.0f, Waveform::Saw, 1);
  // A lone oscillator sits at the centre of the spread, so neither 2400 cents nor full stereo
  // spread may move it.
  c.detune = 2400.0f;
  one.render_sample(440.0f, 0.0f, 0.0f, c, defaults(1));
  EXPECT_EQ(one.oscillators()[0].detune_cents, 0.0);
  EXPECT_EQ(one.oscillators()[0].pan_gains, (std::array<double, 2>{1.0, 1.0}));
}

TEST(UnisonVoice, FrequenciesAreHeldBelowTheLimit) {
  struct Case {
    float frequency, offset, ratio;
    double increment;
  };
  // The increment is (frequency + offset) x ratio over the rate, held between 0 and 0.45: 440 +
  // 30000 is cut to 21600 / 48000, and 440 - 1000 stops at 0. NaN is replaced separately in each
  // input, by 440 Hz, offset 0 or ratio 1.
  const Case cases[] = {
      {30000.0f, 0.0f, 1.0f, 0.45},        {440.0f, 30000.0f, 1.0f, 0.45},
      {NAN, 0.0f, 1.0f, 440.0 / 48000},    {440.0f, NAN, 1.0f, 440.0 / 48000},
      {440.0f, 0.0f, NAN, 440.0 / 48000},  {440.0f, -1000.0f, 1.0f, 0.0},
      {100.0f, 0.0f, 3.0f, 300.0 / 48000},
  };
  for (const Case& k : cases) {
    UnisonVoice v(48000.0f, Waveform::Saw, 1);
    std::vector<UnisonOscillatorControls> o(1);
    o[0].ratio = k.ratio;
    v.render_sample(k.frequency, k.offset, 0.0f, UnisonControls{}, o);
    EXPECT_NEAR(v.oscillators()[0].oscillator.increment, k.increment, 1e-7)
        << k.frequency << " " << k.offset;
  }
  // The limit is 0.45 of the rate after sanitizing: NaN acts as 48000, and 1000 is raised to 8000,
  // giving 3600.
  EXPECT_EQ(UnisonVoice(NAN, Waveform::Saw, 1).frequency_limit(), 21600.0);
  EXPECT_EQ(UnisonVoice(1000.0f, Waveform::Saw, 1).frequency_limit(), 3600.0);
}

TEST(UnisonVoice, RestartPhasesSpreadAroundTheNoteStart) {
  struct Case {
    std::size_t count;
    float start, span, offset;
    std::vector<float> phases;
  };
  // Each phase is start + offset + span x spread / 2, wrapped into [0, 1). With three oscillators
  // and span 1 this gives -0.5, 0 and 0.5, hence 0.5, 0, 0.5; a start of exactly 1 wraps to 0.
  const Case cases[] = {
      {3, 0.0f, 1.0f, 0.0f, {0.5f, 0.0f, 0.5f}},
      {3, 0.25f, 0.0f, 0.0f, {0.25f, 0.25f, 0.25f}},
      {2, 0.0f, 0.5f, -0.75f, {0.0f, 0.5f}},  // -1 and -0.5 wrapped
      {1, NAN, NAN, NAN, {0.0f}},
      {2, 1.0f, 0.0f, 0.0f, {0.0f, 0.0f}},
  };
  for (const Case& k : cases) {
    UnisonVoice v(48000.0f, Waveform::Triangle, k.count);
    UnisonControls c;
    c.note_start_phase = k.start;
    c.phase_span = k.span;
    std::vector<UnisonOscillatorControls> o(k.count);
    for (auto& x : o) x.restart_phase = k.offset;
    v.restart_phases(c, o);
    for (std::size_t i = 0; i < k.count; ++i) {
      const BandLimitedOscillator& b = v.oscillators()[i].oscillator;
      EXPECT_FLOAT_EQ(b.phase, k.phases[i]) << k.count << " " << i;
      // The triangle's state must be set along with the phase: -1 at phase 0, 0 at 0.25 and 1 at
      // 0.5.
      EXPECT_FLOAT_EQ(b.triangle_state, 1.0f - 4.0f * std::fabs(k.phases[i] - 0.5f));
    }
  }
}

TEST(UnisonVoice, CopiesRenderAlikeWithoutAllocating) {
  UnisonVoice a(44100.0f, Waveform::Pulse, 16);
  UnisonVoice b(44100.0f, Waveform::Pulse, 16);
  UnisonControls c;
  c.phase_span = 0.7f;
  const auto o = defaults(16);
  a.restart_phases(c, o);
  // Moves the source well away from a fresh voice's state, so that a copy which missed part of it
  // could show up as differing frames.
  for (int n = 0; n < 100; ++n) a.render_sample(220.0f, 1.0f, 0.1f, c, o);
  int differing = 0;
  testing_support::AllocationCounter counter;
  b.copy_from(a);
  for (int n = 0; n < 1000; ++n) {
    const UnisonFrame x = a.render_sample(220.0f, 1.0f, 0.1f, c, o);
    const UnisonFrame y = b.render_sample(220.0f, 1.0f, 0.1f, c, o);
    differing += x.left != y.left || x.right != y.right || x.outputs != y.outputs;
  }
  // Read before the assertions, so that nothing they allocate can enter the count; the loop
  // tallies mismatches in an int for the same reason.
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(allocations, 0u);
}

// Controls that change from sample to sample, some not finite, play exactly as their
// sanitized values would, and the oscillators follow each change.
TEST(UnisonVoice, ChangingControlsPlayAsTheirSanitizedValues) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    float detune, spread, level;  // as given
    float clean_detune, clean_spread, clean_level;
  };
  const Step steps[] = {
      {15.0f, 0.6f, 1.0f, 15.0f, 0.6f, 1.0f},  {kNaN, 0.6f, 1.0f, 15.0f, 0.6f, 1.0f},
      {40.0f, 2.0f, 1.0f, 40.0f, 1.0f, 1.0f},  {40.0f, kNaN, 9.0f, 40.0f, 0.6f, 4.0f},
      {-3.0f, 0.25f, 0.5f, 0.0f, 0.25f, 0.5f}, {15.0f, 0.6f, 1.0f, 15.0f, 0.6f, 1.0f}};
  UnisonVoice given(48000.0f, Waveform::Saw, 5);
  UnisonVoice clean(48000.0f, Waveform::Saw, 5);
  const auto o = defaults(5);
  for (int n = 0; n < 600; ++n) {
    // From one sample to the next the index moves by 1 or 2 either way, so no two neighbouring
    // samples use the same step. Some neighbours still share sanitized values, such as steps 0 and
    // 1, where 15 is followed by NaN.
    const Step& s = steps[(n / 7 + n % 3) % std::size(steps)];
    UnisonControls a, b;
    a.detune = s.detune;
    a.stereo_spread = s.spread;
    a.level = s.level;
    b.detune = s.clean_detune;
    b.stereo_spread = s.clean_spread;
    b.level = s.clean_level;
    const UnisonFrame x = given.render_sample(330.0f, 0.0f, 0.0f, a, o);
    const UnisonFrame y = clean.render_sample(330.0f, 0.0f, 0.0f, b, o);
    ASSERT_TRUE(x.left == y.left && x.right == y.right && x.outputs == y.outputs) << n;
    // And both follow this sample's values, not the first ones they were given.
    for (const UnisonOscillator& osc : given.oscillators()) {
      // Exact equality holds because the control is widened to double before it is multiplied by
      // the spread; a value kept from an earlier step would fail here.
      ASSERT_EQ(osc.detune_cents, static_cast<double>(s.clean_detune) * osc.spread) << n;
      ASSERT_EQ(osc.pan, std::clamp(osc.spread * static_cast<double>(s.clean_spread), -1.0, 1.0))
          << n;
    }
  }
}

TEST(UnisonVoiceDeath, CopyBetweenCountsAborts) {
  UnisonVoice a(48000.0f, Waveform::Saw, 3);
  const UnisonVoice b(48000.0f, Waveform::Saw, 4);
  EXPECT_DEATH(a.copy_from(b), "oscillator counts differ");
}

}  // namespace
}  // namespace synth
