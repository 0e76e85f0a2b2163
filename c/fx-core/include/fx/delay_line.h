#pragma once
// Echo: a delay whose time in ms comes with every sample, with feedback and a
// wet/dry blend.

#include <cstddef>
#include <vector>

namespace fx {

class DelayLine {
 public:
  // Maximum delay in ms: clamped to 0 .. 60000, 0 when not finite. Rate in Hz:
  // clamped to 1000 .. 768000, 48000 when not finite. Allocates the ring; the
  // only allocating operation.
  DelayLine(float max_delay_ms, float sample_rate);

  void set_feedback(float value) noexcept;  // 0 .. 0.99; non-finite ignored
  void set_mix(float share) noexcept;       // 0 .. 1; non-finite ignored

  // One sample delayed by `delay_ms` (at most the ring allows). A delay of 0,
  // below 0 or not finite passes the input through and stores it; a non-finite
  // input counts as 0. [audio thread]
  float process(float x, float delay_ms) noexcept;
  // Clears the ring; the settings stay. [audio thread]
  void reset() noexcept;

  float feedback() const noexcept { return feedback_; }
  float mix() const noexcept { return mix_; }
  float sample_rate() const noexcept { return sample_rate_; }
  std::size_t ring_size() const noexcept { return ring_.size(); }

 private:
  float sample_rate_;
  std::vector<float> ring_;
  std::size_t position_ = 0;
  float feedback_ = 0.3f;
  float mix_ = 0.5f;
};

}  // namespace fx
