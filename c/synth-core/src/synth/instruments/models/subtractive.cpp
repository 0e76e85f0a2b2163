/*
 * Generates notes from two oscillators and noise, passed through a resonant filter whose cutoff
 * follows velocity, key and an envelope, then scaled by a second envelope. The model sanitises
 * parameters, owns the voice pool and hands each voice a copy of new parameters. A voice
 * recomputes pitch, cutoff and both envelopes for each frame, and it clears itself when the
 * amplitude envelope goes idle or a fast stop has faded out. Rendering adds to a mono buffer.
 */
#include "synth/subtractive.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace synth {
namespace {

float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return rate < 8000.0f ? 8000.0f : rate;
}

AdsrLaw envelope(float rate, const float (&set)[4]) noexcept {
  AdsrControls c{set[0], set[1], set[2], set[3]};
  return AdsrLaw(rate, c, false);
}

// Zeroes the level in whichever precision the variant holds. The AdsrLaw64 alternative also
// carries a compensation term, which would otherwise leak from the old note into the next.
void silence(AdsrLaw& law) noexcept {
  law.set_stage(AdsrStage::Idle);
  std::visit([](auto& a) { a.level = 0; }, law.law);
  if (auto* a = std::get_if<AdsrLaw64>(&law.law)) a->compensation = 0.0;
}

// Result is in cycles per frame. With at most 40 Hz and a rate of at least 8000 it cannot exceed
// 0.005, so one subtraction is enough to wrap the phase.
float lfo_increment(float hz, float rate) noexcept {
  const float f = std::isfinite(hz) ? hz : 1.0f;
  return std::min(std::max(f, 0.0f), 40.0f) / rate;
}

std::vector<SubtractiveVoice> make_voices(float rate, std::uint64_t polyphony,
                                          const SubtractiveParams& params) {
  // Zero polyphony means a single voice here, and 64 is the ceiling.
  const std::uint64_t n = polyphony == 0 ? 1 : std::min<std::uint64_t>(polyphony, 64);
  std::vector<SubtractiveVoice> voices;
  voices.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The | 1 keeps the seed non-zero. The xorshift generator in render_add would stay at zero for
    // good if it started there.
    const std::uint32_t seed =
        static_cast<std::uint32_t>((i + 1) * 2654435769ull) | 1u;  // modulo 2^32
    voices.emplace_back(rate, seed, params);
  }
  return voices;
}

}  // namespace

// The rate is divided by without a check, so it must be positive and finite; the model passes it
// through guarded_rate first. fade_multiplier_ reaches 0.001 after 3 ms.
SubtractiveVoice::SubtractiveVoice(float sample_rate, std::uint32_t seed,
                                   const SubtractiveParams& params) noexcept
    : sample_rate_(sample_rate),
      filter_env_(envelope(sample_rate, params.filter_envelope)),
      amp_(envelope(sample_rate, params.amp_envelope)),
      filter_(sample_rate),
      seed_(seed),
      noise_(seed),
      fade_multiplier_(std::exp(-6.9077554f / (0.003f * sample_rate))),
      params_(params) {
  for (BandLimitedOscillator& o : osc_) {
    o.sample_rate = sample_rate;
    o.increment = std::min(0.45f * sample_rate, 440.0f) / sample_rate;
    o.leak = BandLimitedOscillator::leak_for(sample_rate, o.increment);
  }
  lfo_increment_ = lfo_increment(params.lfo_rate_hz, sample_rate);
  take_params(params);
}

// Can be called while a note sounds: oscillator phases, filter memory and velocity are not
// touched.
void SubtractiveVoice::take_params(const SubtractiveParams& p) noexcept {
  params_ = p;
  AdsrControls f{p.filter_envelope[0], p.filter_envelope[1], p.filter_envelope[2],
                 p.filter_envelope[3]};
  AdsrControls a{p.amp_envelope[0], p.amp_envelope[1], p.amp_envelope[2], p.amp_envelope[3]};
  filter_env_.reconfigure(f);
  amp_.reconfigure(a);
  const Waveform waves[2] = {p.osc1_waveform, p.osc2_waveform};
  for (int k = 0; k < 2; ++k) {
    BandLimitedOscillator& o = osc_[k];
    // Entering triangle from another shape, the integrator state is set to the value a triangle
    // has at the current phase: -1 at phase 0, 0 at 0.25 and 1 at 0.5. The test needs the old
    // waveform, so it must precede the assignment below.
    if (waves[k] == Waveform::Triangle && o.waveform != Waveform::Triangle) {
      o.triangle_state = 1.0f - 4.0f * std::fabs(o.phase - 0.5f);
    }
    o.waveform = waves[k];
  }
  const float w1 = std::isfinite(p.osc1_pulse_width) ? p.osc1_pulse_width : 0.5f;
  osc_[0].pulse_width = std::clamp(w1, 0.05f, 0.95f);
  osc_[1].pulse_width = std::min(p.osc2_pulse_width, 0.95f);
  lfo_increment_ = lfo_increment(p.lfo_rate_hz, sample_rate_);
}

// Oscillator, LFO and noise state are kept, so the next note starts at whatever phase they had
// reached; reset() rewinds those too.
void SubtractiveVoice::clear() noexcept {
  silence(filter_env_);
  silence(amp_);
  filter_.ic1eq = 0.0f;
  filter_.ic2eq = 0.0f;
  fast_stop_ = false;
  fade_ = 1.0f;
}

void SubtractiveVoice::start(std::uint8_t note, float detune_cents, float velocity) noexcept {
  // A note retriggered while sounding keeps its envelope levels and filter memory, which avoids a
  // jump. A voice that is idle or in a fast stop begins from silence.
  if (fast_stop_ || !sounding()) clear();
  const float detune = std::isfinite(detune_cents) ? detune_cents : 0.0f;
  pitch_ = static_cast<float>(note) + detune / 100.0f;
  const float v = std::isfinite(velocity) ? velocity : 0.0f;
  velocity_ = std::clamp(v, 0.0f, 1.0f);
  // Loudness uses the squared velocity, while the cutoff below uses the plain one: 0.5 gives a
  // gain of 0.25.
  velocity_gain_ = velocity_ * velocity_;
  filter_env_.set_stage(AdsrStage::Attack);
  amp_.set_stage(AdsrStage::Attack);
}

void SubtractiveVoice::release() noexcept {
  // An idle envelope is skipped, so a late release does not set a finished one running again.
  if (filter_env_.stage() != AdsrStage::Idle) filter_env_.set_stage(AdsrStage::Release);
  if (amp_.stage() != AdsrStage::Idle) amp_.set_stage(AdsrStage::Release);
}

void SubtractiveVoice::reset() noexcept {
  clear();
  for (BandLimitedOscillator& o : osc_) {
    o.phase = 0.0f;
    // Matches the triangle value at phase 0. Together with the restored noise seed, this makes the
    // oscillators and noise start alike after each reset.
    o.triangle_state = -1.0f;
  }
  lfo_phase_ = 0.0f;
  noise_ = seed_;
  pitch_ = 60.0f;
  velocity_ = 0.0f;
  velocity_gain_ = 0.0f;
}

void SubtractiveVoice::render_add(std::span<float> out) noexcept {
  if (!sounding()) {
    clear();
    return;
  }
  const float rate = sample_rate_;
  const SubtractiveParams& p = params_;
  const float details[2] = {p.osc1_detune_cents, p.osc2_detune_cents};
  const float octaves[2] = {static_cast<float>(p.osc1_octave), static_cast<float>(p.osc2_octave)};
  for (float& frame : out) {
    const float w = std::sin(2.0f * std::numbers::pi_v<float> * lfo_phase_);
    lfo_phase_ += lfo_increment_;
    if (lfo_phase_ >= 1.0f) lfo_phase_ -= 1.0f;
    const float vibrato = p.lfo_pitch_cents * w;
    for (int k = 0; k < 2; ++k) {
      // Pitch is in semitones. With pitch_ 69, octave -1, 10 cents of detune and no vibrato, pk is
      // 57.1 and f about 221.3 Hz. A non-finite sum falls back to 69, which is 440 Hz.
      float pk = (details[k] + vibrato) / 100.0f + octaves[k] * 12.0f + pitch_;
      if (!std::isfinite(pk)) pk = 69.0f;
      pk = std::clamp(pk, -150.0f, 150.0f);
      float f = 440.0f * std::exp2((pk - 69.0f) / 12.0f);
      if (!std::isfinite(f)) f = 440.0f;
      BandLimitedOscillator& o = osc_[k];
      // Capping at 0.45 of the rate holds the oscillator below the Nyquist limit.
      o.increment = std::min(0.45f * rate, f) / rate;
      o.leak = BandLimitedOscillator::leak_for(rate, o.increment);
    }
    const float s1 = osc_[0].sample() * p.osc1_level;
    const float s2 = osc_[1].sample();
    // One 32-bit xorshift step; the shift amounts and their order belong together. The top 24 bits
    // are then scaled to run from -1 to just under 1.
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    const float n = static_cast<float>(noise_ >> 8) * 0x1p-23f - 1.0f;
    const float e = filter_env_.next_level();
    // The exponent is a sum of octaves. Full velocity with velocity_to_cutoff 1 adds two, and
    // pitch 72 with key_tracking 1 adds one, so 1000 Hz becomes 8000 Hz before the envelope's
    // share.
    const float cutoff =
        p.cutoff_hz * std::exp2(2.0f * p.velocity_to_cutoff * velocity_ +
                                p.key_tracking * (pitch_ - 60.0f) / 12.0f +
                                p.filter_envelope_octaves * std::clamp(e, 0.0f, 1.0f));
    filter_.set_cutoff_resonance(cutoff, p.resonance);
    const float x = s1 + p.osc2_level * s2 + p.noise_level * n;
    const float y = filter_.step(x);
    const float a = amp_.next_level();
    float value = std::clamp(a, 0.0f, 1.0f) * y * velocity_gain_;
    bool done = false;
    if (fast_stop_) {
      value *= fade_;
      fade_ *= fade_multiplier_;
      done = fade_ < 0.001f;
    }
    // Checked after next_level(), which may just have finished the release. The last value is
    // still mixed in before clear() wipes the voice.
    if (amp_.stage() == AdsrStage::Idle) done = true;
    frame += value;
    if (done) {
      clear();
      return;
    }
  }
}

// params_ is sanitised with sample_rate_, so sample_rate_ has to be declared ahead of it.
SubtractiveModel::SubtractiveModel(float sample_rate, std::uint64_t polyphony,
                                   const SubtractiveParams& params)
    : PooledModel(make_voices(guarded_rate(sample_rate), polyphony,
                              params.sanitized(guarded_rate(sample_rate))),
                  false,
                  OnePoleSmoother::for_level(params.sanitized(guarded_rate(sample_rate)).level,
                                             guarded_rate(sample_rate))),
      sample_rate_(guarded_rate(sample_rate)),
      params_(params.sanitized(sample_rate_)) {}

void SubtractiveModel::stop_all() {
  pool_.clear_holds();
  for (SubtractiveVoice& v : pool_.voices()) {
    if (v.sounding()) v.begin_fast_stop();
  }
}

void SubtractiveModel::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Subtractive) return;
  const SubtractiveParams* p = std::get_if<SubtractiveParams>(&spec.params);
  if (p == nullptr) return;
  params_ = p->sanitized(sample_rate_);
  // A non-finite level leaves the previous target standing.
  if (std::isfinite(params_.level)) level_.target = params_.level;
  for (SubtractiveVoice& v : pool_.voices()) v.take_params(params_);
}

void SubtractiveModel::render(std::span<float> left, std::span<float> right) {
  render_with_level(left, right);
}

void SubtractiveModel::reset() {
  restore_voices([](SubtractiveVoice& v) { v.reset(); });
  snap_level(params_.level);
}

}  // namespace synth
