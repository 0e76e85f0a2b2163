/*
 * One four-operator FM voice. A routing table says which operators modulate others and which are
 * carriers, meaning they are heard; apply_params() copies it together with the operator settings,
 * and tune() turns those plus pitch and velocity into phase steps and gains, so tune() has to
 * follow any change to them. render() runs the operators from 3 down to 0, mixes the carriers and
 * applies the stop fade. The voice counts as active as long as a carrier's envelope is not idle,
 * whatever the modulators do.
 */
#include "synth/fm_voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

namespace synth {
namespace {

struct Routing {
  std::uint8_t masks[4];
  bool carriers[4];
};

// Bit j of an operator's mask is set when operator j modulates it.
constexpr Routing kRoutings[6] = {
    {{0x02, 0x04, 0x08, 0x00}, {true, false, false, false}},
    {{0x06, 0x00, 0x08, 0x00}, {true, false, false, false}},
    {{0x02, 0x00, 0x08, 0x00}, {true, false, true, false}},
    {{0x0e, 0x00, 0x00, 0x00}, {true, false, false, false}},
    {{0x00, 0x00, 0x08, 0x00}, {true, true, true, false}},
    {{0x00, 0x00, 0x00, 0x00}, {true, true, true, true}},
};

float guard_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return rate < 8000.0f ? 8000.0f : rate;
}

AdsrLaw default_envelope(float rate) noexcept {
  AdsrControls c{5.0f, 150.0f, 0.7f, 250.0f};
  return AdsrLaw(rate, c, false);
}

float finite_or_zero(float x) noexcept {
  return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

// The default envelopes only fill the array; apply_params() reconfigures all four straight away.
FmVoice::FmVoice(float sample_rate) noexcept
    : rate_(guard_rate(sample_rate)),
      fade_decay_(std::exp(-6.9077554f / (0.003f * rate_))),
      envelope_{default_envelope(rate_), default_envelope(rate_), default_envelope(rate_),
                default_envelope(rate_)} {
  apply_params(FmParams{});
}

void FmVoice::apply_params(const FmParams& params) noexcept {
  // An algorithm number above 5 falls back to the first routing.
  const Routing& r = kRoutings[params.algorithm <= 5 ? params.algorithm : 0];
  int carriers = 0;
  for (int k = 0; k < 4; ++k) {
    const FmOperatorParams& op = params.operators[k];
    AdsrControls c{op.attack_ms, op.decay_ms, op.sustain_level, op.release_ms};
    envelope_[k].reconfigure(c);
    ratio_[k] = op.ratio;
    detune_[k] = op.detune_cents;
    level_[k] = op.level;
    sensitivity_[k] = op.velocity_sensitivity;
    routing_[k] = r.masks[k];
    carrier_[k] = r.carriers[k];
    carriers += r.carriers[k] ? 1 : 0;
  }
  // Averages the carriers, so routings with more of them are not louder by count: two carriers get
  // 0.5 each.
  carrier_gain_ = 1.0f / static_cast<float>(carriers);
  feedback_ = params.feedback * std::numbers::pi_v<float>;
}

float FmVoice::envelope_level(int op) const noexcept {
  return std::get<AdsrLaw32>(envelope_[op].law).level;
}

void FmVoice::set_level(int op, float level) noexcept {
  std::get<AdsrLaw32>(envelope_[op].law).level = level;
}

bool FmVoice::is_active() const noexcept {
  for (int k = 0; k < 4; ++k) {
    if (carrier_[k] && envelope_[k].stage() != AdsrStage::Idle) return true;
  }
  return false;
}

void FmVoice::reset() noexcept {
  for (int k = 0; k < 4; ++k) {
    envelope_[k].set_stage(AdsrStage::Idle);
    set_level(k, 0.0f);
  }
  history_[0] = history_[1] = 0.0f;
  fading_ = false;
  fade_gain_ = 1.0f;
}

void FmVoice::start(std::uint8_t note, float cents, float velocity) noexcept {
  // A voice that is idle or fading out starts from zero levels and full fade gain. One still
  // sounding keeps its levels and feedback history, so a retrigger does not cut them to zero.
  // Phases are left alone in both cases.
  if (fading_ || !is_active()) {
    for (int k = 0; k < 4; ++k) set_level(k, 0.0f);
    history_[0] = history_[1] = 0.0f;
    fading_ = false;
    fade_gain_ = 1.0f;
  }
  position_ = static_cast<float>(note) + finite_or_zero(cents) / 100.0f;
  velocity_ = std::clamp(finite_or_zero(velocity), 0.0f, 1.0f);
  velocity_squared_ = velocity_ * velocity_;
  tune();
  for (AdsrLaw& e : envelope_) e.set_stage(AdsrStage::Attack);
}

void FmVoice::tune() noexcept {
  const float p = std::isfinite(position_) ? std::clamp(position_, -150.0f, 150.0f) : 69.0f;
  const float base = 440.0f * std::exp2((p - 69.0f) / 12.0f);
  const float cap = 0.45f * rate_;
  for (int k = 0; k < 4; ++k) {
    const float c = std::max(finite_or_zero(detune_[k]), -9600.0f);
    // Detune is held to eight octaves either way: 9600 cents is 2^8 = 256, and the lower limit is
    // applied one line earlier.
    const float factor = c > 9600.0f ? 256.0f : std::exp2(c / 1200.0f);
    float f = base * ratio_[k] * factor;
    if (!(f <= cap)) f = cap;  // a NaN frequency takes the cap too
    increment_[k] = static_cast<double>(f) / static_cast<double>(rate_);
    // Sensitivity blends between a fixed level and one that follows velocity: velocity 0.5 with
    // sensitivity 0.6 gives 0.3 + 0.4 = 0.7 of the level. With sensitivity 0 velocity has no
    // effect here.
    gain_[k] = level_[k] * (velocity_ * sensitivity_[k] + (1.0f - sensitivity_[k]));
  }
}

void FmVoice::take_params(const FmParams& params) noexcept {
  const bool was_sounding = is_active();
  apply_params(params);
  // New routing can name other carriers. If the voice was idle, or its new carriers are, all
  // envelopes go idle, so a former modulator cannot start sounding by itself.
  if (!was_sounding || !is_active()) reset();
  tune();
}

// Goes further than reset(), which keeps the phases, pitch and velocity.
void FmVoice::restore() noexcept {
  reset();
  phase_ = {};
  position_ = 60.0f;
  velocity_ = 0.0f;
  velocity_squared_ = 0.0f;
  tune();
}

bool FmVoice::key_gated() const noexcept {
  for (int k = 0; k < 4; ++k) {
    const AdsrStage s = envelope_[k].stage();
    if (carrier_[k] &&
        (s == AdsrStage::Attack || s == AdsrStage::Decay || s == AdsrStage::Sustain)) {
      return true;
    }
  }
  return false;
}

void FmVoice::release() noexcept {
  for (AdsrLaw& e : envelope_) {
    const AdsrStage s = e.stage();
    // Idle operators are skipped, so a release does not wake them.
    if (s == AdsrStage::Attack || s == AdsrStage::Decay || s == AdsrStage::Sustain) {
      e.set_stage(AdsrStage::Release);
    }
  }
}

void FmVoice::begin_stop_fade() noexcept {
  if (is_active()) fading_ = true;
}

void FmVoice::render(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t frames = std::min(left.size(), right.size());
  for (std::size_t f = 0; f < frames; ++f) {
    if (!is_active()) {
      reset();
      return;
    }
    float y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 3; k >= 0; --k) {
      float m = 0.0f;
      if (k == 3) {
        // Operator 3 modulates itself with the mean of its last two outputs, which damps the
        // sample-to-sample flipping that strong feedback can cause.
        m = feedback_ * 0.5f * (history_[0] + history_[1]);
      } else {
        float sum = 0.0f;
        for (int j = k + 1; j < 4; ++j) {
          if (routing_[k] & (1u << j)) sum += y[j];
        }
        // Modulation is in radians: a modulator output of 1 shifts the phase by 8, a little over
        // one cycle.
        m = 8.0f * sum;
      }
      const float level = envelope_[k].next_level();
      const float s = static_cast<float>(std::sin(2.0 * std::numbers::pi * phase_[k] + m));
      y[k] = s * level * gain_[k];
      phase_[k] += increment_[k];
      // One subtraction suffices because tune() caps the step at 0.45 of a cycle.
      if (phase_[k] >= 1.0) phase_[k] -= 1.0;
    }
    history_[1] = history_[0];
    history_[0] = y[3];
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
      if (carrier_[k]) sum += y[k];
    }
    float out = carrier_gain_ * velocity_squared_ * sum;
    if (fading_) {
      out *= fade_gain_;
      fade_gain_ *= fade_decay_;
      // out is already computed, so this last faded frame is still added below; the next pass
      // finds the voice idle and returns.
      if (fade_gain_ < 0.001f) reset();
    }
    if (!is_active()) reset();
    left[f] += out;
    right[f] += out;
  }
}

}  // namespace synth
