/*
 * Works out the constants of a modal piano note: for each partial, two slightly detuned rotation
 * steps and three decay factors, plus pan gains and a tone filter. retune() derives them from
 * note, pitch offset, velocity and controls, so those must be set before it runs. The renderer
 * then needs just multiplications and additions for the partials.
 */
#include "synth/modal_piano.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {
namespace {

float one_pole(float hz, float rate) noexcept {
  return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * hz / rate);
}

float cents_factor(float cents) noexcept {
  if (!std::isfinite(cents)) cents = 0.0f;
  // The range is eight octaves either way, so the top factor is 2^8 = 256. NaN and infinity count
  // as no detune.
  cents = std::max(cents, -9600.0f);
  return cents > 9600.0f ? 256.0f : std::exp2(cents / 1200.0f);
}

// 11.512925 is ln(100000): a value falls to 0.00001 of its start after the given seconds, the same
// level the renderer treats as silence.
float per_frame_decay(float seconds, float rate) noexcept {
  return std::exp(-11.512925f / (std::max(seconds, 0.001f) * rate));
}

// The floor of 0.1 holds the gain at about 0.316 or more and keeps negative values out of the
// square root.
float gain_of(float x) noexcept {
  return std::sqrt(std::isnan(x) ? 0.1f : std::max(0.1f, x));
}

}  // namespace

ModalPianoVoice::ModalPianoVoice(float rate, const PianoSettings& c) noexcept
    : sample_rate(rate),
      controls(c),
      coeff_420(one_pole(420.0f, rate)),
      coeff_75(one_pole(75.0f, rate)),
      coeff_smooth(1.0f - std::exp(-1.0f / (0.0014f * rate))) {
  burst.lowpass_coeff = coeff_420;
  burst.highpass_coeff = coeff_75;
}

// Partials below the frequency limit keep their phase and energy, so a ringing note can be retuned
// without a restart.
void ModalPianoVoice::retune() noexcept {
  const float rate = sample_rate;
  const float k = std::min(1.0f, static_cast<float>(note) / 127.0f);
  float position = static_cast<float>(note) + (pitch_offset + controls.fine_tune_cents) / 100.0f;
  if (!std::isfinite(position)) position = 69.0f;
  position = std::clamp(position, -150.0f, 150.0f);
  const float f0 = 440.0f * std::exp2((position - 69.0f) / 12.0f);

  // Stiffness makes upper partials sharp. For note 60, b is about 0.00013, which puts partial 10
  // about 0.65 % above ten times f0.
  const float b = 0.000042f + 0.00046f * std::pow(k, 2.2f);
  const float d = 1.18f * controls.decay_length + 0.45f;
  const float a = std::max(1.35f - 0.85f * k, 0.28f);
  const float e = std::max(9.2f - 6.3f * k, 1.4f) * d;
  const float i = (0.45f * d + 0.65f) * a;
  const float h = 1.3f - 0.42f * k;

  // Note 62 sits in the centre. Note 94 with spread 1 gives 0.18, so left is about 0.91 and right
  // about 1.09.
  const float o = (static_cast<float>(note) - 62.0f) * 0.015625f * 0.36f * controls.spread;
  gain_left = gain_of(1.0f - o);
  gain_right = gain_of(1.0f + o);

  const float limit = 0.42f * rate;
  const float candidate = (0.55f * velocity + 0.45f) * (9200.0f * controls.brightness) + 3400.0f;
  const float tone_hz = std::isnan(candidate) ? limit : std::min(limit, candidate);
  tone_coeff = one_pole(tone_hz, rate);

  partial_count = 0;
  bool silent = false;
  for (int n = 1; n <= kPartials; ++n) {
    ModalPartial& p = partials[n - 1];
    const float fn = static_cast<float>(n);
    const float freq = std::sqrt(b * fn * fn + 1.0f) * (f0 * fn);
    // Frequencies rise with n, so once one partial is too high the rest are as well. The live ones
    // thus form an unbroken run that partial_count can describe.
    if (silent || freq >= 0.45f * rate) {
      silent = true;
      p = ModalPartial{};
      continue;
    }
    // The two strings are detuned by 1.15j cents up and j cents down, and their slow beating gives
    // the tone its movement.
    const float j = (0.032f * fn + 0.24f + 0.28f * k) * controls.spread;
    const double wa =
        static_cast<double>(cents_factor(1.15f * j)) * freq * (2.0 * std::numbers::pi) / rate;
    const double wb =
        static_cast<double>(cents_factor(-j)) * freq * (2.0 * std::numbers::pi) / rate;
    p.a_sin = std::sin(wa);
    p.a_cos = std::cos(wa);
    p.b_sin = std::sin(wb);
    p.b_cos = std::cos(wb);
    // For note 60 with decay_length 1, the first partial's prompt part lasts about 1.3 s and its
    // aftersound about 10.1 s. Higher partials get shorter times.
    const float prompt = i / std::max(std::pow(fn, 0.68f), 1.0f);
    const float after = e / std::max(std::pow(fn, 0.46f), 1.0f);
    const float damper = (controls.release_ms / 1000.0f) * h / (0.06f * (fn - 1.0f) + 1.0f);
    p.prompt = per_frame_decay(prompt, rate);
    p.aftersound = per_frame_decay(after, rate);
    p.damper = per_frame_decay(damper, rate);
    partial_count = n;
  }
}

PianoVoice PianoVoice::create(float sample_rate, const PianoSettings& controls) {
  PianoVoice v;
  v.kind = PianoVoiceKind::Modal;
  v.output_rate = sample_rate;
  v.modal = std::make_unique<ModalPianoVoice>(sample_rate, controls);
  v.level.value = 1.0f;
  v.level.target = 0.0f;
  v.level.coeff = std::exp(-6.9077554f / (std::max(sample_rate, 8000.0f) * 0.003f));
  v.fade_factor = v.level.coeff;
  return v;
}

}  // namespace synth
