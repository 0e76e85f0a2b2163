#pragma once
// The pluck instrument: every voice is one waveguide string that a note start fills with
// a burst of filtered noise and that then rings down with a settable decay and damping.
// Voices are mono; the mix is scaled by a smoothed output level and added equally to
// both channels. Repeated notes reuse their ringing voice.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/string_generator.h"
#include "synth/pooled_model.h"

namespace synth {

class PluckVoice {
 public:
  // A silent string at `rate` (already guarded) with the settings taken.
  PluckVoice(float rate, const PluckSettings& settings);

  // Starts or re-excites the string; a voice that was stopping is cleared first.
  void start(std::uint8_t note, float detune_cents, float velocity) noexcept;
  // The key-up ring-out: 0.08 s decay.
  void release() noexcept;
  void begin_stop() noexcept { stopping_ = true; }
  // Silent string (seed restored), flags cleared.
  void clear() noexcept;
  // Settings from apply_spec; a released voice keeps its ring-out.
  void take_settings(const PluckSettings& settings) noexcept;
  // reset: cleared and the settings taken again at their own decay.
  void restore() noexcept;
  // Adds frames into `out` (mono) while the string sounds.
  void render_add(std::span<float> out) noexcept;

  bool sounding() const noexcept { return string_.energy() > 1e-9f; }
  bool key_gated() const noexcept { return sounding() && !released_; }
  bool released() const noexcept { return released_; }
  bool stopping() const noexcept { return stopping_; }
  const StringGenerator& string() const noexcept { return string_; }

 private:
  StringGenerator string_;
  float decay_seconds_;
  float damping_;
  float brightness_;
  float pick_position_;
  float stop_fade_ = 1.0f;
  float stop_coeff_;
  bool released_ = false;
  bool stopping_ = false;
};

// The pluck model's voices, each built alike at the rate with the settings.
std::vector<PluckVoice> build_pluck_voices(float rate, std::uint64_t count,
                                           const PluckSettings& settings);

class PluckInstrument final : public PooledModel<PluckVoice> {
 public:
  // rate Hz (non-finite -> 48000, at least 8000), polyphony clamped to 1..64 (0 asks for
  // 16). Allocates every voice and buffer. [any thread]
  PluckInstrument(float sample_rate, std::uint64_t polyphony, const PluckSettings& settings);

  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const PluckSettings& settings() const noexcept { return settings_; }

 private:
  float rate_;
  PluckSettings settings_;
};

}  // namespace synth
