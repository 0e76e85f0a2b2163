#pragma once
// The Limit stage of the mix bus: makeup gain, then a look-ahead limiter that
// keeps the reconstructed (8 times oversampled) output under the ceiling. It
// works in blocks of 128 frames, delays by 384 frames, predicts the largest
// gain each block boundary may take, holds and releases those gains per block
// and blends each frame between its block's two boundary gains along a smooth
// ramp. Fixed-size state only: nothing allocates after construction.

#include <array>
#include <cstdint>

#include "fx/mixbus/stereo_stages.h"

namespace fx::mixbus {

inline constexpr unsigned kLimiterBlock = 128;
inline constexpr unsigned kLimiterLatency = 3 * kLimiterBlock;  // frames

// Sanitised on every use: a non-finite field takes the default given here, any
// other is clamped to the range noted.
struct LimiterSettings {
  float gain_db = 0.0f;         // makeup, -24..24
  float ceiling_db = -1.0f;     // -24..0
  float release_ms = 75.0f;     // 5..1000
  float hold_ms = 0.0f;         // 0..200
  float release_adapt = 0.35f;  // 0..1, release stretching by the average depth
  float link = 1.0f;            // 0..1, stereo link of the requests
  float release_link = 1.0f;    // 0..1, link of the two releases
  float curve = 0.65f;          // 0..1, share of the smooth curve in the in-block ramp

  LimiterSettings sanitized() const noexcept;
  friend bool operator==(const LimiterSettings&, const LimiterSettings&) = default;
};

// One frame after makeup as the gains will see it: x, and the share B = x * r
// that the block's ending boundary gain multiplies (A = x - B goes with the
// starting boundary).
struct GainedFrame {
  float left = 0.0f, right = 0.0f;
  float late_left = 0.0f, late_right = 0.0f;
};

// What one new frame tells about the peaks around it, and which boundaries of
// the blocks it sees (previous, current, next) share in them.
struct PeakPrediction {
  float peak_left = 0.0f, peak_right = 0.0f;
  bool affects_previous = false, affects_current = false, affects_next = false;
};

// The peak bound of the last 129 gained frames at the eight interpolation phases.
class TruePeakPredictor {
 public:
  static constexpr unsigned kWindow = 129;
  static constexpr unsigned kPhases = 8;

  // `frames_left_in_block` 1..128 counts the new frame; peaks stay 0 (and no
  // flag is set) when no interpolated point can exceed `threshold`. [audio thread]
  PeakPrediction push(const GainedFrame& frame, unsigned frames_left_in_block,
                      float threshold) noexcept;
  void reset() noexcept;

 private:
  // Each entry twice, so that the window is always 129 contiguous entries.
  std::array<float, 2 * kWindow> left_{}, right_{}, late_left_{}, late_right_{};
  std::array<float, 2 * kWindow> variation_{};
  GainedFrame previous_{};
  unsigned position_ = 0;
  unsigned non_silent_ = 0;
};

class Limiter {
 public:
  // `rate` in Hz (non-finite: 48000, at least 1). [any thread]
  Limiter(float rate, const LimiterSettings& settings) noexcept;

  // New settings: the makeup glides to a new gain over about 6 ms, a new ceiling
  // acts at the next boundary prediction, the rest from the next boundary on.
  // [audio thread]
  void set(const LimiterSettings& settings) noexcept;
  // One frame in, the frame of 384 calls earlier out (silence for the first
  // 384); a non-finite input sample counts as silence. [audio thread]
  StereoFrame process(StereoFrame in) noexcept;
  // Empty delay and predictor, unit boundary gains, makeup at its target. [audio thread]
  void reset() noexcept;

  // The smaller channel gain applied to the latest output frame (1 before 385
  // frames), for the gain-reduction readout.
  float applied_gain() const noexcept { return applied_gain_; }
  // The gains of the latest boundary computed (left, right).
  StereoFrame boundary_gains() const noexcept { return current_; }
  float makeup() const noexcept { return makeup_; }
  float threshold() const noexcept { return threshold_; }
  std::uint64_t frames() const noexcept { return n_; }
  const LimiterSettings& settings() const noexcept { return settings_; }

 private:
  struct Slot {
    float request_left = 1.0f, request_right = 1.0f;
    float gain_left = 1.0f, gain_right = 1.0f;
  };

  void compute_boundary(Slot& slot) noexcept;

  LimiterSettings settings_;
  float rate_;
  float block_ms_;
  float adapt_coef_;
  float makeup_coef_;
  float makeup_ = 1.0f, makeup_target_ = 1.0f;
  float threshold_ = 1.0f;
  std::uint64_t n_ = 0;
  std::array<GainedFrame, kLimiterLatency> delay_{};
  std::array<float, kLimiterLatency> delay_ramp_{};
  std::array<Slot, 8> slots_{};
  StereoFrame current_{1.0f, 1.0f};
  std::uint32_t hold_left_ = 0, hold_right_ = 0;
  float depth_left_ = 0.0f, depth_right_ = 0.0f;
  float applied_gain_ = 1.0f;
  TruePeakPredictor predictor_;
};

}  // namespace fx::mixbus
