#pragma once
// The subtractive instrument: a polyphonic two-oscillator voice with noise, a resonant
// low-pass state-variable filter swept by its own envelope, key tracking and velocity,
// a sine vibrato and an amplitude envelope. Voices are mono; the model mixes them,
// scales the mix by a smoothed output level and adds it equally to both channels.

#include <array>
#include <cstdint>
#include <span>

#include "filter/state_variable_filter.h"
#include "synth/adsr_law.h"
#include "synth/generation.h"
#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/pooled_model.h"

namespace synth {

class SubtractiveVoice {
 public:
  // [any thread] Idle, with both oscillators at 440 Hz, then the parameters taken.
  SubtractiveVoice(float sample_rate, std::uint32_t seed, const SubtractiveParams& params) noexcept;

  // [audio thread] Copies the fields the voice reads and reconfigures both envelopes
  // (levels and stages stay).
  void take_params(const SubtractiveParams& params) noexcept;
  // [audio thread] A silent or fast-stopping voice starts from zero; a sounding one keeps
  // its envelope levels and filter state.
  void start(std::uint8_t note, float detune_cents, float velocity) noexcept;
  // Both envelopes that are not idle go to release.
  void release() noexcept;
  void begin_fast_stop() noexcept { fast_stop_ = true; }
  // Back to the built state (oscillator phases 0, noise from the seed).
  void reset() noexcept;
  // [audio thread] Adds `out.size()` frames (mono) into `out`; a silent voice clears
  // itself and adds nothing.
  void render_add(std::span<float> out) noexcept;

  bool sounding() const noexcept { return amp_.stage() != AdsrStage::Idle; }
  bool key_gated() const noexcept {
    const AdsrStage s = amp_.stage();
    return s == AdsrStage::Attack || s == AdsrStage::Decay || s == AdsrStage::Sustain;
  }
  bool fast_stopping() const noexcept { return fast_stop_; }
  float pitch() const noexcept { return pitch_; }
  float velocity() const noexcept { return velocity_; }
  const BandLimitedOscillator& oscillator(int k) const noexcept { return osc_[k]; }
  const AdsrLaw& amp_envelope() const noexcept { return amp_; }
  const AdsrLaw& filter_envelope() const noexcept { return filter_env_; }

 private:
  void clear() noexcept;

  float sample_rate_;
  AdsrLaw filter_env_;
  AdsrLaw amp_;
  filter::StateVariableFilter filter_;
  std::uint32_t seed_;
  std::uint32_t noise_;
  float pitch_ = 60.0f;
  float velocity_ = 0.0f;
  float velocity_gain_ = 0.0f;
  float fade_ = 1.0f;
  float fade_multiplier_ = 1.0f;
  bool fast_stop_ = false;
  std::array<BandLimitedOscillator, 2> osc_{};
  SubtractiveParams params_;
  float lfo_phase_ = 0.0f;
  float lfo_increment_ = 0.0f;
};

class SubtractiveModel final : public PooledModel<SubtractiveVoice> {
 public:
  // A non-finite rate plays at 48000 Hz, one below 8000 at 8000; polyphony 0 gives one
  // voice, more than 64 gives 64. Allocates every voice and scratch buffer. [any thread]
  SubtractiveModel(float sample_rate, std::uint64_t polyphony, const SubtractiveParams& params);

  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const SubtractiveParams& params() const noexcept { return params_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  float sample_rate_;
  SubtractiveParams params_;
};

}  // namespace synth
