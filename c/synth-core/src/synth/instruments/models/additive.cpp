/*
 * Builds notes from sine partials: each voice sums a PartialBank and shapes the result with one
 * envelope and a squared-velocity gain. retune() works out amplitude, phase step and per-sample
 * decay for the partials, and runs again for a new note, new parameters or a restore; it leaves
 * phase and the running decay alone, so a sounding note can be retuned in place. The model
 * sanitizes parameters before handing them to its pooled voices, and its shared level glides on
 * apply_spec() but snaps on reset().
 */
#include "synth/additive.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

namespace synth {
namespace {

float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return rate < 8000.0f ? 8000.0f : rate;
}

AdsrControls controls_of(const AdditiveParams& p) noexcept {
  return {p.attack_ms, p.decay_ms, p.sustain_level, p.release_ms};
}

AdsrLaw envelope_for(float rate, const AdditiveParams& p) noexcept {
  AdsrControls c = controls_of(p);
  return AdsrLaw(rate, c, false);
}

std::vector<AdditiveVoice> make_voices(float rate, std::uint64_t polyphony,
                                       const AdditiveParams& params) {
  // A polyphony of 0 still yields one voice, and 64 is the ceiling.
  const std::uint64_t n = polyphony == 0 ? 1 : std::min<std::uint64_t>(polyphony, 64);
  std::vector<AdditiveVoice> voices;
  voices.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) voices.emplace_back(rate, params);
  return voices;
}

}  // namespace

void PartialBank::retune(float pitch, float rate, const AdditiveParams& p) noexcept {
  const float note = std::isfinite(pitch) ? std::clamp(pitch, -150.0f, 150.0f) : 69.0f;
  const float f0 = 440.0f * std::exp2((note - 69.0f) / 12.0f);
  count = std::min<std::uint32_t>(p.partials, kSlots);
  float sum = 0.0f;
  for (std::uint32_t i = 0; i < kSlots; ++i) {
    const float n = static_cast<float>(i + 1);
    if (i >= count) {
      amplitude[i] = 0.0f;
      increment[i] = 0.0f;
      multiplier[i] = 1.0f;
      continue;
    }
    // Per-sample factor, so the loss does not depend on the sample rate. The first partial never
    // decays here; with partial_damping 1 the fourth falls by e^-9 in a second.
    multiplier[i] = std::exp(-3.0f * p.partial_damping * (n - 1.0f) / rate);
    // The stiff-string stretch: higher partials run sharp.
    const float frequency = f0 * n * std::sqrt(1.0f + p.inharmonicity * n * n);
    // Partials near or above half the sample rate would alias, so they are muted. They still
    // occupy a slot below count, and render_add() skips them by their zero amplitude.
    if (frequency >= 0.45f * rate) {
      amplitude[i] = 0.0f;
      increment[i] = 0.0f;
      continue;
    }
    increment[i] = frequency / rate;
    const bool even = (i + 1) % 2 == 0;
    // A positive balance lifts even partials and lowers odd ones by half as much: 0.5 gives 1.5
    // and 0.75. A negative one only lowers the even ones.
    const float balance =
        even ? 1.0f + p.even_balance : 1.0f - 0.5f * std::max(p.even_balance, 0.0f);
    // log2(n) is the distance from the fundamental in octaves: at -6 dB per octave, partial 4 sits
    // at -12 dB, about 0.25.
    amplitude[i] = balance * std::pow(10.0f, p.tilt_db_per_octave * std::log2(n) / 20.0f);
    sum += amplitude[i];
  }
  // Scales the amplitudes to a sum of 1, so loudness does not grow with the number of partials.
  // The threshold avoids dividing by zero when all are muted.
  if (sum > 0x1p-23f) {
    for (float& a : amplitude) a /= sum;
  }
}

// 6.9077554 is ln 1000, so the stop fade falls to 0.001 in 3 ms, or 144 samples at 48000 Hz.
AdditiveVoice::AdditiveVoice(float rate, const AdditiveParams& params) noexcept
    : envelope_(envelope_for(rate, params)),
      params_(params),
      rate_(rate),
      fade_multiplier_(std::exp(-6.9077554f / (0.003f * rate))) {
  bank_.decay.fill(1.0f);
  bank_.multiplier.fill(1.0f);
  bank_.retune(pitch_, rate_, params_);
}

// The envelope must hold an AdsrLaw32: std::get throws otherwise, and a throw in a noexcept
// function terminates the program.
void AdditiveVoice::silence() noexcept {
  envelope_.set_stage(AdsrStage::Idle);
  std::get<AdsrLaw32>(envelope_.law).level = 0.0f;
  fast_stop_ = false;
  fade_ = 1.0f;
}

void AdditiveVoice::start(std::uint8_t note, float detune_cents, float velocity) noexcept {
  // Ends a stop fade in progress, which would otherwise go on to silence the new note. Without
  // one, the envelope level is not zeroed before the new attack.
  if (fast_stop_) silence();
  const float cents = std::isfinite(detune_cents) ? detune_cents : 0.0f;
  pitch_ = static_cast<float>(note) + cents / 100.0f;
  const float v = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
  velocity_gain_ = v * v;
  bank_.retune(pitch_, rate_, params_);
  bank_.decay.fill(1.0f);
  envelope_.set_stage(AdsrStage::Attack);
}

void AdditiveVoice::release() noexcept {
  if (key_gated()) envelope_.set_stage(AdsrStage::Release);
}

void AdditiveVoice::take_params(const AdditiveParams& params) noexcept {
  params_ = params;
  AdsrControls c = controls_of(params);
  envelope_.reconfigure(c);
  bank_.retune(pitch_, rate_, params_);
}

void AdditiveVoice::restore() noexcept {
  silence();
  bank_.phase.fill(0.0f);
  bank_.decay.fill(1.0f);
  pitch_ = 60.0f;
  velocity_gain_ = 0.0f;
  bank_.retune(pitch_, rate_, params_);
}

void AdditiveVoice::render_add(std::span<float> out) noexcept {
  PartialBank& b = bank_;
  for (float& frame : out) {
    if (!sounding()) return;
    float s = 0.0f;
    for (std::uint32_t i = 0; i < b.count; ++i) {
      if (b.amplitude[i] == 0.0f) continue;
      s += std::sin(2.0f * std::numbers::pi_v<float> * b.phase[i]) * b.amplitude[i] * b.decay[i];
      b.phase[i] += b.increment[i];
      // One subtraction is enough, since an audible partial steps by less than 0.45 of a cycle.
      if (b.phase[i] >= 1.0f) b.phase[i] -= 1.0f;
      b.decay[i] *= b.multiplier[i];
      // Flushing to zero keeps long decays out of the slow subnormal range.
      if (b.decay[i] < 1e-9f) b.decay[i] = 0.0f;
    }
    const float e = envelope_.next_level();
    float value = s * std::clamp(e, 0.0f, 1.0f) * velocity_gain_;
    if (fast_stop_) {
      value *= fade_;
      fade_ *= fade_multiplier_;
      if (fade_ < 0.001f) silence();
    }
    frame += value;
  }
}

// The base is built before params_ and sample_rate_, so its arguments have to be sanitized from
// the constructor's own parameters.
AdditiveModel::AdditiveModel(float sample_rate, std::uint64_t polyphony,
                             const AdditiveParams& params)
    : PooledModel(make_voices(guarded_rate(sample_rate), polyphony, params.sanitized()), false,
                  OnePoleSmoother::for_level(params.sanitized().level, guarded_rate(sample_rate))),
      sample_rate_(guarded_rate(sample_rate)),
      params_(params.sanitized()) {}

void AdditiveModel::stop_all() {
  pool_.clear_holds();
  for (AdditiveVoice& v : pool_.voices()) {
    if (v.sounding()) v.begin_fast_stop();
  }
}

void AdditiveModel::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Additive) return;
  const AdditiveParams* p = std::get_if<AdditiveParams>(&spec.params);
  if (p == nullptr) return;
  params_ = p->sanitized();
  if (std::isfinite(params_.level)) level_.target = params_.level;
  for (AdditiveVoice& v : pool_.voices()) v.take_params(params_);
}

void AdditiveModel::render(std::span<float> left, std::span<float> right) {
  render_with_level(left, right);
}

void AdditiveModel::reset() {
  restore_voices([](AdditiveVoice& v) { v.restore(); });
  snap_level(params_.level);
}

}  // namespace synth
