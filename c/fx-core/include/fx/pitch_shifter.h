#pragma once
// Real-time pitch shift by up to two octaves with constant latency: a delay ring
// read by two Hann-weighted taps half a sweep apart that read faster or slower
// than the writer. One shifter serves one channel, or the two channels of a
// stereo pair, which then share every tap decision so their image stays put.
//
// Each frame in the ring remembers the varispeed it was rendered at, and each
// tap reads at the rate its own frames need: after a change of speed the taps
// still reading the old speed's frames play them at the old compensation, so the
// pitch never bends while the ring turns over. A change of the user's pitch
// glides over 20 ms, and a change of direction (up to down) turns the taps
// round where they are instead of moving them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fx {

class PitchShifter {
 public:
  // Rate: non-finite -> 48000, then 8000..384000. `channels` is 1 or 2. Allocates the
  // ring (4 sweep lengths a channel), its speed tags and the jump search's scratch.
  // [any thread]
  explicit PitchShifter(float sample_rate, std::size_t channels = 1);

  // Once per block, for the frames that follow: `pitch` semitones above the
  // material, which was rendered at `content_speed` source frames per output frame
  // (varispeed moved it by 12 x log2(speed) semitones, taken back here). A
  // non-finite pitch is 0, a non-finite or non-positive speed 1; the whole shift is
  // held to -24..24; pitch changes under 0.001 are ignored. [audio thread]
  void set_shift(float pitch, double content_speed) noexcept;
  // The same for material at speed 1: `semitones` is the whole shift. [audio thread]
  void set_semitones(float semitones) noexcept { set_shift(semitones, 1.0); }
  // One sample in, one out, clamped to -1..1 (a one-channel shifter). [audio thread]
  float process(float sample) noexcept;
  // One frame of a two-channel shifter, in place, each clamped to -1..1. [audio thread]
  void process_pair(float& left, float& right) noexcept;

  std::uint64_t window_frames() const noexcept { return window_frames_; }
  // Samples of one channel's ring.
  std::size_t ring_size() const noexcept { return ring_frames_; }
  // The whole shift asked for the newest frames (pitch and speed together).
  float semitones() const noexcept { return semitones_; }
  // The sweep's advance per sample once a glide has ended: min(|ratio - 1| / window,
  // 0.25), 0 without a shift.
  float phase_step() const noexcept { return phase_step_; }
  float phase() const noexcept { return phase_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  // One read point of the ring: its delay (frames), the extra delay chosen to
  // continue the other tap's waveform, and the read point it is leaving while a
  // re-alignment crossfades.
  struct Tap {
    double delay = 0.0;
    double offset = 0.0;
    double leaving = 0.0;
    float arrived = 1.0f;  // share of the new read point while moving
    bool moving = false;
  };

  void write_frame(const float* frame) noexcept;
  void step(float* frame) noexcept;
  void glide() noexcept;
  void advance_sweep() noexcept;
  void start_shift() noexcept;
  void move_tap(Tap& tap, double rate) noexcept;
  float read_tap(std::size_t channel, double delay) const noexcept;
  float read_moving(std::size_t channel, const Tap& tap) const noexcept;
  double rate_at(double delay) const noexcept;
  // Delay (frames) of a tap at sweep position `position` in [0, 1), without its
  // extra delay: an upward shift shrinks it from one window to 0 over a sweep, a
  // downward one grows it.
  double sweep_delay(float position) const noexcept;
  double aligned_offset(double base_delay, double other_delay) noexcept;
  void guard_coherence(float weight_a, float weight_b) noexcept;
  bool silent_before(double delay) const noexcept;
  float mono_at(std::size_t ring_position) const noexcept;

  std::vector<float> ring_;  // frame-major: ring_[frame * channels_ + channel]
  // Per ring frame: 1 / the speed it was rendered at, the rate factor it needs.
  std::vector<float> rate_tags_;
  std::size_t channels_;
  std::size_t ring_frames_;
  std::uint64_t window_frames_;
  std::uint64_t write_index_ = 0;
  float sample_rate_;
  float phase_ = 0.0f;
  float semitones_ = 0.0f;
  float phase_step_ = 0.0f;
  // The user's pitch (semitones): where it glides to, where it is, and the glide.
  float pitch_target_ = 0.0f;
  float pitch_ = 0.0f;
  float pitch_ratio_ = 1.0f;  // 2^(pitch_ / 12)
  float glide_step_ = 0.0f;
  std::uint64_t glide_left_ = 0;
  std::uint64_t glide_frames_;
  float content_tag_ = 1.0f;        // 1 / speed of the frames being written
  float content_semitones_ = 0.0f;  // -12 x log2(that speed)
  // Direction of the sweep: +1 the taps read faster than the writer, -1 slower.
  int direction_ = 0;
  Tap tap_a_, tap_b_;
  // Coherence of the two taps over the current guard interval (mono sums).
  double sum_ab_ = 0.0, sum_aa_ = 0.0, sum_bb_ = 0.0;
  std::uint64_t guard_count_ = 0;
  std::uint64_t guard_interval_;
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
