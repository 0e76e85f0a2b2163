#pragma once
// A downward gate for one mono channel: peak detector with its own decay, open
// and close levels (hysteresis), hold, attack and release smoothing, and a
// limited or full range (120 dB and more fade linearly to silence).

#include <cstdint>
#include <span>

namespace fx {

struct GateSettings {
  float threshold_db = -50.0f;        // -120 .. 0
  float hysteresis_db = 4.0f;         // 0 .. 24
  float attack_ms = 1.0f;             // 0 .. 100
  float hold_ms = 20.0f;              // 0 .. 2000
  float release_ms = 80.0f;           // 0 .. 5000
  float range_db = 80.0f;             // 0 .. 120
  float detector_release_ms = 15.0f;  // 0.1 .. 500
};

class NoiseGate {
 public:
  // Default settings; a rate below 1000 Hz or NaN counts as 1000 Hz. [any thread]
  explicit NoiseGate(float sample_rate) noexcept;

  // Sanitises `settings` in place (NaN -> default, then clamped) and derives
  // levels, coefficients and hold; the signal state stays. [audio thread]
  void configure(GateSettings& settings) noexcept;
  // In place; a non-finite sample counts as 0. [audio thread]
  void process(std::span<float> block) noexcept;
  // Envelope 0, gain 1, hold counter 0, closed; settings stay. [audio thread]
  void reset() noexcept;

  float sample_rate() const noexcept { return rate_; }
  const GateSettings& settings() const noexcept { return settings_; }
  float gain() const noexcept { return gain_; }
  float envelope() const noexcept { return envelope_; }
  bool is_open() const noexcept { return open_; }
  std::uint64_t hold_length() const noexcept { return hold_length_; }
  float floor_gain() const noexcept { return floor_gain_; }
  float fade_step() const noexcept { return fade_step_; }

 private:
  std::uint64_t hold_counter_ = 0;
  std::uint64_t hold_length_ = 0;  // samples
  float rate_;
  GateSettings settings_;
  float envelope_ = 0.0f;  // linear
  float gain_ = 1.0f;      // linear
  float decay_ = 0.0f;     // detector decay factor per sample
  float attack_ = 1.0f;
  float release_ = 1.0f;
  float open_level_ = 0.0f;
  float close_level_ = 0.0f;
  float floor_gain_ = 0.0f;
  float fade_step_ = 0.0f;  // per-sample fall at full range, else 0
  bool open_ = false;
};

}  // namespace fx
