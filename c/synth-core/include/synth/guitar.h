#pragma once
// The guitar instrument: every voice is a waveguide string excited by a velocity-shaped
// pick burst, faded in over a short attack and passed through a guitar body (three
// band-pass resonances mixed with the dry string, then a high-pass and a low-pass).
// Voices are mono; the sum is scaled by a smoothed level and placed in the stereo field
// with smoothed constant-power pan gains. The body is shared with the guitar-string model.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/state_variable_filter.h"
#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/string_generator.h"
#include "synth/pooled_model.h"

namespace synth {

// The seed 0 of the settings stands for this one.
inline constexpr std::uint32_t kGuitarDefaultSeed = 1730458497u;

// Three body resonances, then a 48 Hz high-pass and a low-pass at min(0.32 rate, 8500) Hz.
class GuitarBody {
 public:
  GuitarBody(float rate, float body_size) noexcept;
  // Resonances at 110, 205 and 435 Hz divided by the body size.
  void retune(float body_size) noexcept;
  // Filter states back to silence.
  void clear() noexcept;
  // One sample: mix scales the resonances against the dry string.
  float process(float input, float mix) noexcept;

 private:
  std::array<filter::StateVariableFilter, 5> filters_;
};

class GuitarVoice {
 public:
  // Voice `index` of the pool at `rate` (already guarded) with sanitized settings.
  GuitarVoice(float rate, std::uint32_t index, const GuitarSettings& settings);

  void start(std::uint8_t note, float detune_cents, float velocity) noexcept;
  // The key-up ring-out at the release time (once).
  void release() noexcept;
  void begin_stop() noexcept { stopping_ = true; }
  // Silent: string (seed restored), body, flags, output follower, fade and ramp.
  void clear() noexcept;
  void take_settings(const GuitarSettings& settings) noexcept;
  // Adds frames into `out` (mono) while active.
  void render_add(std::span<float> out) noexcept;

  bool sounding() const noexcept { return active_; }
  bool key_gated() const noexcept { return active_ && !released_; }
  bool released() const noexcept { return released_; }
  float ramp() const noexcept { return ramp_; }
  float ramp_step() const noexcept { return ramp_step_; }
  const StringGenerator& string() const noexcept { return string_; }

  // (index + 1) x 0x9E3779B9 XOR seed (0 read as the default), 0 replaced.
  static std::uint32_t noise_seed(std::uint32_t index, std::uint32_t seed) noexcept;

 private:
  StringGenerator string_;
  GuitarBody body_;
  GuitarSettings settings_;
  std::uint32_t index_;
  float rate_;
  float out_level_ = 0.0f;
  float out_level_coeff_;
  float ramp_ = 0.0f;
  float ramp_step_;
  float stop_fade_ = 1.0f;
  float stop_coeff_;
  bool has_note_ = false;
  std::uint8_t note_ = 0;
  bool released_ = false;
  bool active_ = false;
  bool stopping_ = false;
};

std::vector<GuitarVoice> build_guitar_voices(float rate, std::uint64_t count,
                                             const GuitarSettings& settings);

class GuitarInstrument final : public PooledModel<GuitarVoice> {
 public:
  // rate Hz (non-finite -> 48000, clamped 8000..384000), polyphony 1..64 (0 asks for
  // 16). Allocates every voice and buffer. [any thread]
  GuitarInstrument(float sample_rate, std::uint64_t polyphony, const GuitarSettings& settings);

  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const GuitarSettings& settings() const noexcept { return settings_; }

 private:
  float rate_;
  GuitarSettings settings_;
  OnePoleSmoother pan_left_;
  OnePoleSmoother pan_right_;
};

}  // namespace synth
