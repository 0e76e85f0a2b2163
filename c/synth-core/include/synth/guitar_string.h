#pragma once
// One monophonic guitar string: an open-string note, a capo and 24 frets; a note the
// string cannot play is ignored. The fret changes how the string decays, how dark it
// sounds and how softly it is plucked. A new note on a ringing string hands the old
// sound over through a 4 ms crossfade buffer; starts and stops use 3 ms linear fades.
// The model treats the sustain pedal itself. Nothing allocates after construction.

#include <cstdint>
#include <span>
#include <vector>

#include "synth/guitar.h"
#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/string_generator.h"

namespace synth {

enum class StringPosition : std::uint8_t { Open = 0, AtCapo = 1, Fretted = 2, None = 3 };

// How a fretted position shapes the string: multiplies the decay time, adds to the
// damping, multiplies the attack time.
struct FretFactors {
  float decay = 1.0f;
  float damping_offset = 0.0f;
  float attack = 1.0f;
  friend bool operator==(const FretFactors&, const FretFactors&) = default;
};

class GuitarStringModel final : public Instrument {
 public:
  // rate Hz (non-finite -> 48000, clamped 8000..384000). Allocates the string and the
  // 4 ms hand-over tail. [any thread]
  GuitarStringModel(float sample_rate, const GuitarStringParams& params);

  // `fret` counts from the capo, `capo` from the nut.
  static FretFactors fret_factors(StringPosition position, std::uint8_t fret,
                                  std::uint8_t capo) noexcept;

  void note_on(std::uint8_t note, float detune_cents, float velocity) override;
  void note_off(std::uint8_t note) override;
  void set_sustain(bool down) override;
  bool handles_sustain() const override { return true; }
  bool mono_voice_sounding() const override { return active_; }
  void release_all() override;
  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  bool is_idle() const override { return !active_; }
  std::uint32_t active_voice_count() const override { return active_ ? 1 : 0; }
  bool is_note_active(std::uint8_t note) const override {
    return active_ && gate_ && note == note_;
  }
  bool one_voice_per_note() const override { return true; }
  void reset() override;

  const GuitarStringParams& params() const noexcept { return params_; }
  StringPosition position() const noexcept { return position_; }
  std::uint8_t fret() const noexcept { return fret_; }
  std::uint32_t tail_left() const noexcept { return tail_left_; }
  std::size_t tail_length() const noexcept { return tail_.size(); }
  bool releasing() const noexcept { return releasing_; }
  const StringGenerator& string() const noexcept { return string_; }

 private:
  void place() noexcept;
  void hand_over() noexcept;
  void release_string() noexcept;
  void clear() noexcept;
  std::uint32_t noise_seed() const noexcept;
  std::uint32_t fade_frames() const noexcept;

  GuitarStringParams params_;
  std::vector<float> tail_;
  std::uint32_t tail_read_ = 0;
  std::uint32_t tail_left_ = 0;
  std::uint32_t fade_left_ = 0;
  StringGenerator string_;
  GuitarBody body_;
  float rate_;
  float detune_cents_ = 0.0f;
  float ramp_ = 0.0f;
  float ramp_step_ = 1.0f;
  float out_level_ = 0.0f;
  float out_level_coeff_;
  float fade_ = 1.0f;
  float fade_target_ = 1.0f;
  float fade_step_ = 0.0f;
  OnePoleSmoother level_;
  OnePoleSmoother pan_left_;
  OnePoleSmoother pan_right_;
  OnePoleSmoother body_mix_;
  StringPosition position_ = StringPosition::None;
  std::uint8_t fret_ = 0;
  bool gate_ = false;
  std::uint8_t note_ = 0;
  bool active_ = false;
  bool releasing_ = false;
  bool pedal_ = false;
  bool released_ = false;
};

}  // namespace synth
