#pragma once
// Real-time pitch shift by up to two octaves with constant latency: a delay ring
// read by two Hann-weighted taps half a sweep apart that read faster or slower
// than the writer. One shifter serves one channel, or the two channels of a
// stereo pair, which then share every tap decision so their image stays put.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fx {

class PitchShifter {
 public:
  // Rate: non-finite -> 48000, then 8000..384000. `channels` is 1 or 2. Allocates the
  // ring (4 sweep lengths a channel) and the jump search's scratch. [any thread]
  explicit PitchShifter(float sample_rate, std::size_t channels = 1);

  // Once per block; non-finite -> 0, clamped to -24..24; changes under 0.001 are ignored. [audio thread]
  void set_semitones(float semitones) noexcept;
  // One sample in, one out, clamped to -1..1 (a one-channel shifter). [audio thread]
  float process(float sample) noexcept;
  // One frame of a two-channel shifter, in place, each clamped to -1..1. [audio thread]
  void process_pair(float& left, float& right) noexcept;

  std::uint64_t window_frames() const noexcept { return window_frames_; }
  // Samples of one channel's ring.
  std::size_t ring_size() const noexcept { return ring_frames_; }
  float semitones() const noexcept { return semitones_; }
  float phase_step() const noexcept { return phase_step_; }
  float phase() const noexcept { return phase_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  void write_frame(const float* frame) noexcept;
  void step(float* frame) noexcept;
  float read_tap(std::size_t channel, double delay) const noexcept;
  double tap_delay(float position, double offset) const noexcept;
  double aligned_offset(float position, double other_delay) noexcept;
  void settle(float q, float weight_a, float weight_b) noexcept;
  float mono_at(std::size_t ring_position) const noexcept;

  std::vector<float> ring_;  // frame-major: ring_[frame * channels_ + channel]
  std::size_t channels_;
  std::size_t ring_frames_;
  std::uint64_t window_frames_;
  std::uint64_t write_index_ = 0;
  float sample_rate_;
  float phase_ = 0.0f;
  float semitones_ = 0.0f;
  float ratio_ = 1.0f;
  float phase_step_ = 0.0f;
  // Extra delay of each tap (frames, >= 0), chosen when the tap jumps back so that its
  // new read point continues the waveform the other tap is playing: without it the
  // jump slips the phase by a fraction of a period every sweep, which moves the mean
  // pitch off by up to one sweep rate and makes the two taps cancel.
  double offset_a_ = 0.0;
  double offset_b_ = 0.0;
  // A heard tap that is re-aligned crossfades from its previous extra delay.
  double previous_offset_a_ = 0.0;
  double previous_offset_b_ = 0.0;
  float move_share_a_ = 1.0f;
  float move_share_b_ = 1.0f;
  bool moving_a_ = false;
  bool moving_b_ = false;
  // Frames left during which the weaker tap is re-aligned (after a change of shift),
  // and how often (frames).
  std::uint64_t settling_frames_ = 0;
  std::uint64_t settle_interval_ = 240;
  // Share of the shifted taps in the output (0 = plain pass-through), moved by
  // `fade_step_` a sample, so that starting and ending a shift never jumps the delay.
  float shifted_share_ = 0.0f;
  float fade_step_;
  // Scratch of the jump search, sized at construction: the playing tap's last quarter
  // window, the jumping tap's candidates over half a window more, and their running
  // energy.
  std::vector<float> reference_;
  std::vector<float> candidates_;
  std::vector<double> energy_;
};

}  // namespace fx
