/*
 * Renders piano voices frame by frame: decaying partials driven by rotating phasors, a short burst
 * of filtered noise for the hammer, and a tone filter on the partials. PianoVoice::render_add
 * picks the modal or sampled path, applies the stop fade and adds to the buffers. A modal voice
 * ends itself once burst, partials and filter have all gone quiet.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/modal_piano.h"
#include "synth/numeric.h"

namespace synth {
namespace {

constexpr float kSilence = 0.00001f;

// Rotates a unit phasor and pulls its length back to 1 (first-order Newton step).
void rotate(double& c, double& s, double rc, double rs) noexcept {
  // Both products need the old c and s, so the results go into temporaries first.
  const double nc = c * rc - s * rs;
  const double ns = c * rs + s * rc;
  // For a squared length of 1.0002, k is 0.9999, which cancels the drift before rounding errors
  // can build up.
  const double k = (3.0 - (nc * nc + ns * ns)) / 2.0;
  c = nc * k;
  s = ns * k;
}

}  // namespace

// The half-frame offset centres the window, so a burst of length 1 gets the full value 1. length
// must not be 0; strike() sets it to at least 1.
float hammer_window(std::uint32_t position, std::uint32_t length) noexcept {
  const float x = std::sin(std::numbers::pi_v<float> * (static_cast<float>(position) + 0.5f) /
                           static_cast<float>(length));
  return std::pow(std::max(x, 0.0f), 1.6f);
}

// The burst's filter coefficients depend on the sample rate alone and are saved across the wipe.
// Phasors are left turned; strike() sets them back when it starts an inactive voice.
void ModalPianoVoice::clear_render_state() noexcept {
  active = false;
  damped = false;
  partial_count = 0;
  out = {0.0f, 0.0f};
  const float lp = burst.lowpass_coeff;
  const float hp = burst.highpass_coeff;
  burst = HammerBurst{};
  burst.lowpass_coeff = lp;
  burst.highpass_coeff = hp;
  for (ModalPartial& p : partials) {
    p.level = 0.0f;
    p.excitation = 0.0f;
    p.amplitude = 0.0f;
  }
}

std::array<float, 2> ModalPianoVoice::render_frame() noexcept {
  if (partial_count < 0 || partial_count > kPartials) {
    invariant_failure("modal piano: partial count past the mode table");
  }
  float left = 0.0f;
  float right = 0.0f;
  float peak = 0.0f;
  for (int j = 0; j < partial_count; ++j) {
    ModalPartial& p = partials[j];
    if (damped) {
      p.excitation *= p.damper;
      p.amplitude *= p.damper;
    } else {
      p.excitation *= p.prompt;
      p.amplitude *= p.aftersound;
    }
    // level chases the stored energy instead of jumping to it, which softens the strike.
    p.level += (p.amplitude + p.excitation - p.level) * coeff_smooth;
    // Sines are taken before the rotation, so a fresh note starts at phase 0 with output 0.
    const float s1 = static_cast<float>(p.state[1]);
    const float s2 = static_cast<float>(p.state[3]);
    rotate(p.state[0], p.state[1], p.a_cos, p.a_sin);
    rotate(p.state[2], p.state[3], p.b_cos, p.b_sin);
    peak = std::max({peak, std::fabs(p.amplitude + p.excitation), std::fabs(p.level)});
    left += p.level * (0.64f * s1 + 0.36f * s2);
    right += p.level * (0.36f * s1 + 0.64f * s2);
  }

  float noise = 0.0f;
  if (burst.running()) {
    HammerBurst& b = burst;
    b.noise = b.noise * 1664525u + 1013904223u;
    // The upper 24 bits divided by 8388607.5 cover 0 to 2, giving noise from -1 to 1.
    const float white = static_cast<float>(b.noise >> 8) / 8388607.5f - 1.0f;
    b.lowpass1 += (white - b.lowpass1) * b.lowpass_coeff;
    b.lowpass2 += (b.lowpass1 - b.lowpass2) * b.lowpass_coeff;
    b.highpass += (b.lowpass2 - b.highpass) * b.highpass_coeff;
    // Two low-passes minus a slower one leave a band between roughly 75 and 420 Hz.
    const float band = b.lowpass2 - b.highpass;
    noise = (b.velocity * 0.16f + 0.14f) * hammer_window(b.position, b.length) * band * b.gain;
    b.position += 1;
  }

  out[0] += (left - out[0]) * tone_coeff;
  out[1] += (right - out[1]) * tone_coeff;

  // peak includes the energy that level has not yet reached, so a note just struck is not mistaken
  // for a finished one.
  if (!burst.running() && peak < kSilence && std::fabs(out[0]) < kSilence &&
      std::fabs(out[1]) < kSilence) {
    clear_render_state();
    return {0.0f, 0.0f};
  }
  return {gain_left * (noise + 0.58f * out[0]), gain_right * (noise + 0.58f * out[1])};
}

// A modal voice keeps its kind and goes silent through active, whereas a sampled one becomes Idle.
// detune_cents is zeroed before sampled_step() reads it. The return value is the new increment, or
// 0 for modal.
double PianoVoice::reset() noexcept {
  double result = 0.0;
  if (kind == PianoVoiceKind::Modal) {
    if (modal) modal->clear_render_state();
  } else {
    kind = PianoVoiceKind::Idle;
    envelope = 0.0f;
    layer = 0;
    position = 0.0;
    note = 60;
    detune_cents = 0.0f;
    velocity_squared = 0.0f;
    tone_state = {0.0f, 0.0f};
    increment = sampled_step(60, 0);
    result = increment;
  }
  fading = false;
  fade_gain = 1.0f;
  return result;
}

void PianoVoice::render_add(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t frames = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < frames; ++i) {
    if (kind == PianoVoiceKind::Idle) return;
    std::array<float, 2> frame{};
    if (kind == PianoVoiceKind::Modal) {
      if (!modal || !modal->active) return;
      frame = modal->render_frame();
    } else {
      frame = render_sampled_frame();
    }
    if (fading) {
      frame[0] *= fade_gain;
      frame[1] *= fade_gain;
      fade_gain *= fade_factor;
      // frame is a local copy, so this last faded frame is still added; the next pass then returns
      // early.
      if (fade_gain < 0.001f) reset();
    }
    left[i] += frame[0];
    right[i] += frame[1];
  }
}

}  // namespace synth
