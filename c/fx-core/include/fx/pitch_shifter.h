#pragma once
// Real-time pitch shift of one channel by up to two octaves with constant latency:
// a delay ring read by two Hann-weighted taps half a sweep apart that read faster
// or slower than the writer.

#include <cstdint>
#include <vector>

namespace fx {

class PitchShifter {
 public:
  // Rate: non-finite -> 48000, then 8000..384000. Allocates the ring (4 sweep lengths). [any thread]
  explicit PitchShifter(float sample_rate);

  // Once per block; non-finite -> 0, clamped to -24..24; changes under 0.001 are ignored. [audio thread]
  void set_semitones(float semitones) noexcept;
  // One sample in, one out, clamped to -1..1. [audio thread]
  float process(float sample) noexcept;

  std::uint64_t window_frames() const noexcept { return window_frames_; }
  std::size_t ring_size() const noexcept { return ring_.size(); }
  float semitones() const noexcept { return semitones_; }
  float phase_step() const noexcept { return phase_step_; }
  float phase() const noexcept { return phase_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  float read_tap(double delay) const noexcept;

  std::vector<float> ring_;
  std::uint64_t window_frames_;
  std::uint64_t write_index_ = 0;
  float sample_rate_;
  float phase_ = 0.0f;
  float semitones_ = 0.0f;
  float ratio_ = 1.0f;
  float phase_step_ = 0.0f;
};

}  // namespace fx
