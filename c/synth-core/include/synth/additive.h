#pragma once
// The additive instrument: each voice sums up to 32 sine partials of a stretched
// harmonic series, tilted in dB per octave, balanced between even and odd partials and
// normalised to a sum of 1, every partial decaying faster the higher it is, all under one
// amplitude envelope. Voices are mono; the mix is scaled by a smoothed level and added
// equally to both channels.

#include <array>
#include <cstdint>
#include <span>

#include "synth/adsr_law.h"
#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/pooled_model.h"

namespace synth {

struct PartialBank {
  static constexpr std::size_t kSlots = 32;
  std::array<float, kSlots> phase{};      // cycles
  std::array<float, kSlots> increment{};  // cycles per frame
  std::array<float, kSlots> amplitude{};
  std::array<float, kSlots> decay{};       // starts at 1
  std::array<float, kSlots> multiplier{};  // decay per frame
  std::uint32_t count = 0;                 // partials in use

  // Increments, amplitudes and decay multipliers for `pitch` (semitones) at `rate` Hz;
  // phases and decay states stay. Partials reaching 0.45 x rate are silenced.
  void retune(float pitch, float rate, const AdditiveParams& params) noexcept;
};

class AdditiveVoice {
 public:
  AdditiveVoice(float rate, const AdditiveParams& params) noexcept;

  void start(std::uint8_t note, float detune_cents, float velocity) noexcept;
  void release() noexcept;
  void begin_fast_stop() noexcept { fast_stop_ = true; }
  // New fields: envelope coefficients (level and stage stay) and the partials retuned.
  void take_params(const AdditiveParams& params) noexcept;
  // Silent, phases 0, decay states 1, pitch 60, velocity gain 0.
  void restore() noexcept;
  // Adds frames into `out` (mono) while the envelope sounds.
  void render_add(std::span<float> out) noexcept;

  bool sounding() const noexcept { return envelope_.stage() != AdsrStage::Idle; }
  bool key_gated() const noexcept {
    const AdsrStage s = envelope_.stage();
    return s == AdsrStage::Attack || s == AdsrStage::Decay || s == AdsrStage::Sustain;
  }
  const PartialBank& bank() const noexcept { return bank_; }
  const AdsrLaw& envelope() const noexcept { return envelope_; }

 private:
  void silence() noexcept;

  AdsrLaw envelope_;
  AdditiveParams params_;
  PartialBank bank_;
  float rate_;
  float pitch_ = 60.0f;
  float velocity_gain_ = 0.0f;
  float fade_ = 1.0f;
  float fade_multiplier_;
  bool fast_stop_ = false;
};

class AdditiveModel final : public PooledModel<AdditiveVoice> {
 public:
  // A non-finite rate plays at 48000 Hz, one below 8000 at 8000; polyphony 0 gives one
  // voice, more than 64 gives 64. Allocates every voice and buffer. [any thread]
  AdditiveModel(float sample_rate, std::uint64_t polyphony, const AdditiveParams& params);

  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const AdditiveParams& params() const noexcept { return params_; }

 private:
  float sample_rate_;
  AdditiveParams params_;
};

}  // namespace synth
