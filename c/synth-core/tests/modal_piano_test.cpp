/*
 * Recomputes the piano voice's tuning, decay and filter values from closed formulas and compares
 * them with what retune and the constructor stored. The helper tuned builds a voice ready for
 * inspection, stretched gives the expected partial frequency, and string_hz turns a stored sine
 * and cosine pair back into hertz. No audio is rendered; the tests read the voice's fields
 * directly.
 */
#include "synth/modal_piano.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

// Note and velocity are set before retune, because the derived fields are read straight after it.
// A voice that was only created still has no partials.
ModalPianoVoice tuned(std::uint8_t note, PianoSettings c = {}, float rate = 48000.0f,
                      float velocity = 0.8f) {
  ModalPianoVoice v(rate, c);
  v.note = note;
  v.velocity = velocity;
  v.retune();
  return v;
}

// Stretched frequency of partial n, as the voice computes it.
float stretched(const ModalPianoVoice& v, int n) {
  const float k = std::min(1.0f, v.note / 127.0f);
  float pos = v.note + (v.pitch_offset + v.controls.fine_tune_cents) / 100.0f;
  // A NaN or infinite tuning falls back to position 69, which is exactly 440 Hz, while k above
  // still follows the played note.
  if (!std::isfinite(pos)) pos = 69.0f;
  const float f0 = 440.0f * std::exp2((pos - 69.0f) / 12.0f);
  const float b = 0.000042f + 0.00046f * std::pow(k, 2.2f);
  return std::sqrt(b * n * n + 1.0f) * (f0 * n);
}

// The pair holds the sine and cosine of the phase step per sample, so atan2 gives radians per
// sample and rate / 2π turns that into hertz. A quarter turn (1, 0) at 48000 Hz gives 12000 Hz.
double string_hz(double s, double c, float rate) {
  return std::atan2(s, c) * rate / 6.283185307179586;
}

// With no pitch offset or fine tuning, note 127 has f0 near 12544 Hz. Partial 1 lands near 12547
// Hz, below 21600, and partial 2 near 25113 Hz, above it. Slots past partial_count must hold sine
// 0 and cosine 1, a rotation by nothing.
TEST(ModalPiano, TopNoteKeepsPartialsBelowTheLimit) {
  const ModalPianoVoice v = tuned(127);
  EXPECT_LT(v.partial_count, 20);
  EXPECT_GT(v.partial_count, 0);
  for (int n = 1; n <= 20; ++n) {
    const ModalPartial& p = v.partials[n - 1];
    if (n <= v.partial_count) {
      EXPECT_LT(stretched(v, n), 21600.0f) << n;
    } else {
      EXPECT_GE(stretched(v, n), 21600.0f) << n;
      EXPECT_EQ(p.a_sin, 0.0);
      EXPECT_EQ(p.a_cos, 1.0);
      EXPECT_EQ(p.b_sin, 0.0);
      EXPECT_EQ(p.b_cos, 1.0);
    }
  }
}

TEST(ModalPiano, StringFrequenciesAreDetunedPartials) {
  const ModalPianoVoice v = tuned(40);
  ASSERT_EQ(v.partial_count, 20);
  const float k = 40.0f / 127.0f;
  for (int n = 1; n <= 20; ++n) {
    const ModalPartial& p = v.partials[n - 1];
    // Detune in cents. For partial 1 of note 40 at spread 1 it is 0.032 + 0.24 + 0.088 = 0.360, so
    // string a is expected about 0.414 cents sharp and string b 0.360 cents flat.
    const float j = (0.032f * n + 0.24f + 0.28f * k) * v.controls.spread;
    const double fn = stretched(v, n);
    EXPECT_NEAR(string_hz(p.a_sin, p.a_cos, 48000.0f), fn * std::exp2(1.15f * j / 1200.0f),
                1e-6 * fn);
    EXPECT_NEAR(string_hz(p.b_sin, p.b_cos, 48000.0f), fn * std::exp2(-j / 1200.0f), 1e-6 * fn);
  }
}

TEST(ModalPiano, NanTuningPlaysA440) {
  PianoSettings c;
  c.fine_tune_cents = std::numeric_limits<float>::quiet_NaN();
  // Zero spread puts string a exactly on the partial, so the frequency below needs no detune term.
  c.spread = 0.0f;
  const ModalPianoVoice v = tuned(30, c);
  const ModalPartial& p = v.partials[0];
  const double f1 =
      std::sqrt((0.000042f + 0.00046f * std::pow(30.0f / 127.0f, 2.2f)) + 1.0f) * 440.0;
  EXPECT_NEAR(string_hz(p.a_sin, p.a_cos, 48000.0f), f1, 1e-4);
}

TEST(ModalPiano, SpreadAndPlacement) {
  PianoSettings none;
  none.spread = 0.0f;
  const ModalPianoVoice flat = tuned(80, none);
  for (int n = 0; n < flat.partial_count; ++n) {
    EXPECT_EQ(flat.partials[n].a_sin, flat.partials[n].b_sin);
    EXPECT_EQ(flat.partials[n].a_cos, flat.partials[n].b_cos);
  }
  EXPECT_EQ(flat.gain_left, 1.0f);
  EXPECT_EQ(flat.gain_right, 1.0f);

  PianoSettings wide;
  wide.spread = 1.0f;
  const ModalPianoVoice centre = tuned(62, wide);
  EXPECT_EQ(centre.gain_left, 1.0f);
  EXPECT_EQ(centre.gain_right, 1.0f);
  const ModalPianoVoice high = tuned(100, wide);
  EXPECT_LT(high.gain_left, 1.0f);
  EXPECT_GT(high.gain_right, 1.0f);
}

TEST(ModalPiano, DecayFactors) {
  PianoSettings c;
  c.release_ms = 0.0f;
  const ModalPianoVoice v = tuned(50, c);
  // A release of 0 ms is held at 0.001 s, which is 48 samples here. The factor exp(-11.512925 /
  // 48), about 0.787, brings the level down to 1e-5 after those 48 samples instead of dividing by
  // zero.
  const float floor = std::exp(-11.512925f / (0.001f * 48000.0f));
  for (int n = 0; n < v.partial_count; ++n) EXPECT_EQ(v.partials[n].damper, floor) << n;
  // Prompt decay of partial 1 from the documented law.
  const float k = 50.0f / 127.0f;
  const float d = 1.18f * c.decay_length + 0.45f;
  const float i = (0.45f * d + 0.65f) * std::max(1.35f - 0.85f * k, 0.28f);
  EXPECT_EQ(v.partials[0].prompt, std::exp(-11.512925f / (i * 48000.0f)));
}

TEST(ModalPiano, ToneFilterAndConstruction) {
  PianoVoice voice = PianoVoice::create(48000.0f, PianoSettings{});
  ASSERT_NE(voice.modal, nullptr);
  EXPECT_EQ(voice.modal->note, 60);
  EXPECT_EQ(voice.modal->tone_coeff, 0.5f);
  EXPECT_EQ(voice.modal->partial_count, 0);
  EXPECT_EQ(voice.level.value, 1.0f);
  EXPECT_EQ(voice.level.target, 0.0f);
  // 0.003 s is 144 samples, and exp(-6.9077554) is one thousandth, so the distance to the target
  // shrinks a thousandfold in that time.
  EXPECT_EQ(voice.level.coeff, std::exp(-6.9077554f / (48000.0f * 0.003f)));
  PianoSettings bright;
  bright.brightness = 1.0f;
  // At this low rate the expected corner is 0.42 of the sample rate, 3360 Hz, which gives a
  // coefficient of about 0.929.
  const ModalPianoVoice v = tuned(60, bright, 8000.0f, 1.0f);
  EXPECT_EQ(v.tone_coeff, 1.0f - std::exp(-6.2831855f * (0.42f * 8000.0f) / 8000.0f));
}

}  // namespace
}  // namespace synth
