#pragma once
// The three mix-bus stages that work on the stereo pair as a whole: Contour
// (dynamic cuts of the bass, low mids and harsh upper mids while they are loud),
// Dynamics (a linked RMS compressor with a soft knee and parallel mix, then a
// transient shaper) and Image (width, mono bass, balance, side air); and the
// curves the editor draws from a patch without running audio.

#include <array>
#include <span>

#include "filter/state_variable_filter.h"
#include "fx/mixbus/patch.h"

namespace fx::mixbus {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

class ContourStage {
 public:
  // Band filters at 85, 330 and 4400 Hz (q 1), depths 0. [any thread]
  explicit ContourStage(float rate) noexcept;
  void apply(const ParamValues& values) noexcept;  // [audio thread]
  StereoFrame process(StereoFrame in) noexcept;    // [audio thread]

  // The current cut factor of each band (0 = none), for the meters.
  const std::array<float, 3>& reductions() const noexcept { return reduction_; }
  const std::array<float, 3>& depths() const noexcept { return depth_; }

 private:
  struct BandFilters {
    filter::StateVariableFilter left, right;
  };
  std::array<BandFilters, 3> bands_;
  std::array<float, 3> envelope_{};
  std::array<float, 3> attack_{};
  std::array<float, 3> release_{};
  std::array<float, 3> depth_{};
  std::array<float, 3> reduction_{};
};

class DynamicsStage {
 public:
  explicit DynamicsStage(float rate) noexcept;     // [any thread]
  void apply(const ParamValues& values) noexcept;  // [audio thread]
  StereoFrame process(StereoFrame in) noexcept;    // [audio thread]

  // Metering: the compressor's smoothed gain, the gain after the parallel mix and
  // the sidechain's mean square.
  float gain() const noexcept { return gain_; }
  float mixed_gain() const noexcept { return mixed_gain_; }
  float mean_square() const noexcept { return ms_; }

 private:
  float rate_;
  std::array<filter::StateVariableFilter, 2> sidechain_;
  float slope_ = 0.0f;
  float threshold_ = 0.0f;  // dB
  float attack_coef_ = 1.0f;
  float release_coef_ = 1.0f;
  float mix_ = 0.0f;
  float transient_amount_ = 0.0f;
  float fast_ = 0.0f, slow_ = 0.0f, ms_ = 0.0f;
  float fast_coef_, slow_coef_, ms_coef_;
  float gain_ = 1.0f;
  float mixed_gain_ = 1.0f;
};

class ImageStage {
 public:
  // Side air shelf at 6500 Hz; width 1, no mono bass, unity gains. [any thread]
  explicit ImageStage(float rate) noexcept;
  void apply(const ParamValues& values) noexcept;  // [audio thread]
  StereoFrame process(StereoFrame in) noexcept;    // [audio thread]

 private:
  float gain_left_ = 1.0f, gain_right_ = 1.0f;
  float air_high_ = 0.0f, air_band_ = 0.0f;
  float width_ = 1.0f;
  float mono_mix_ = 0.0f;
  filter::StateVariableFilter mono_bass_;
  filter::StateVariableFilter air_;
};

// The largest cut of each Contour band in positive dB (all 0 with Bypass on).
// [any thread]
std::array<float, 3> contour_depth_db(const Patch& patch) noexcept;
// Overwrites each frequency (Hz) with the Contour gain (dB) at those depths.
// [any thread]
void contour_response_db(const std::array<float, 3>& depths_db, float rate,
                         std::span<float> frequencies) noexcept;
// The Dynamics stage's static output level (dB) for an input level (dB).
// [any thread]
float compressor_transfer_db(const Patch& patch, float input_db) noexcept;

}  // namespace fx::mixbus
