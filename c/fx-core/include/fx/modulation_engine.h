#pragma once
// Chorus: a sine LFO sweeps a short delay between 0 and a depth in ms; the
// delayed signal, read with cubic interpolation, is blended with the dry one.
// No feedback.

#include <cstddef>
#include <vector>

namespace fx {

class ModulationEngine {
 public:
  // Rate in Hz: clamped to 1000 .. 384000, 48000 when not finite. Allocates the
  // ring (room for 24 ms plus the interpolation neighbours); the only
  // allocating operation.
  explicit ModulationEngine(float sample_rate);

  void set_rate(float hz) noexcept;    // 0 .. 20 Hz; non-finite -> 0.5
  void set_depth(float ms) noexcept;   // 0 .. 24 ms; non-finite -> 6
  void set_mix(float share) noexcept;  // 0 .. 1; non-finite -> 0.4

  // One sample; a non-finite input counts as 0. [audio thread]
  float process(float x) noexcept;
  // Clears the ring and the LFO phase; the settings stay. [audio thread]
  void reset() noexcept;

  float rate() const noexcept { return lfo_rate_hz_; }
  float depth() const noexcept { return depth_ms_; }
  float mix() const noexcept { return mix_; }
  float sample_rate() const noexcept { return sample_rate_; }
  std::size_t ring_size() const noexcept { return ring_.size(); }

 private:
  float at_delay(std::size_t k) const noexcept;  // the sample written k writes ago

  float sample_rate_;
  std::vector<float> ring_;
  std::size_t position_ = 0;
  float phase_ = 0.0f;  // radians
  float lfo_rate_hz_ = 0.5f;
  float depth_ms_ = 6.0f;
  float mix_ = 0.4f;
};

}  // namespace fx
