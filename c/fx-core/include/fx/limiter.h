#pragma once
// The stereo-linked brickwall peak limiter of the effects library: no
// look-ahead, instant attack, optional hold, exponential release that can slow
// down under sustained limiting, and a hard clamp to the ceiling.

#include <cstdint>

namespace fx {

struct LimiterSettings {
  float ceiling_db = -0.445528f;          // -18 .. 0; the default is exactly 0.95 linear
  float release_ms = 60.0f;               // 5 .. 1000
  float hold_ms = 0.0f;                   // 0 .. 100
  float adaptive_release_percent = 0.0f;  // 0 .. 100
};

struct PeakLimiter {
  float sample_rate = 48000.0f;
  float ceiling = 0.95f;              // linear, 0.01 .. 1
  float fast_release = 0.0f;          // coefficient
  float slow_release = 0.0f;          // coefficient at six times the release
  std::uint32_t hold_length = 0;      // samples
  float adaptive_amount = 0.0f;       // 0 .. 1
  float activity_coefficient = 0.0f;  // 120 ms smoother
  float activity = 0.0f;              // 0 .. 1, how much of the time the limiter works
  std::uint32_t hold_counter = 0;
  float gain = 1.0f;

  // Rate clamped to 1000 .. 768000 Hz (NaN or infinite -> 48000), default
  // settings, then `set_ceiling_and_release`. [any thread]
  PeakLimiter(float sample_rate, float ceiling, float release_ms) noexcept;

  // Sanitises `settings` in place (NaN -> default, then clamped) and applies
  // them; a running hold counter is cut to the new hold. [audio thread]
  void configure(LimiterSettings& settings) noexcept;
  // A linear ceiling (NaN -> 0.95, clamped to 0.01 .. 1) and a release (NaN ->
  // 60 ms, clamped to 1 .. 5000 ms) applied directly. [audio thread]
  void set_ceiling_and_release(float ceiling, float release_ms) noexcept;

  // One frame in place; non-finite samples count as 0. [audio thread]
  void process(float& left, float& right) noexcept;
  // Gain 1, activity 0, hold counter 0; settings stay. [audio thread]
  void reset() noexcept;

 private:
  void set_release(float release_ms) noexcept;
};

}  // namespace fx
