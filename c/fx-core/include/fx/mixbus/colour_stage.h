#pragma once
// Parallel harmonic saturation of the mix bus: only the distortion an
// asymmetric algebraic sigmoid would add, evaluated through its antiderivative
// (no oversampling), high-passed at 173 Hz and mixed onto the untouched signal.

#include <array>

#include "filter/state_variable_filter.h"
#include "fx/mixbus/patch.h"

namespace fx::mixbus {

class ColourStage {
 public:
  // Drive 1, no bias, mix 0: transparent until apply. [any thread]
  explicit ColourStage(float rate) noexcept;

  // Drive and Asymmetry shape the curve whatever the mix; the switch, Amount and
  // Saturation mix only scale the mix. [audio thread]
  void apply(const ParamValues& values) noexcept;
  // One sample of channel 0 or 1; a larger channel is a broken invariant. [audio thread]
  float process(unsigned channel, float x) noexcept;

  float mix() const noexcept { return mix_; }

 private:
  float drive_ = 1.0f;
  float bias_ = 0.0f;
  float bias_level_ = 0.0f;
  float gain_norm_ = 1.0f;
  float mix_ = 0.0f;
  std::array<float, 2> previous_{};
  std::array<filter::StateVariableFilter, 2> filters_;
};

// One test cycle of 64 samples through the stage and its first twelve harmonics.
struct ColourHarmonics {
  std::array<float, 64> input{};
  std::array<float, 64> output{};
  std::array<float, 12> harmonics_db{};  // harmonic 1 first; 0 dB = a full-scale sine
  float fundamental_hz = 0.0f;           // rate / 64
  float level_db = 0.0f;                 // the test level used
};

// The saturation display's analysis of `patch` at `rate` with a sine of
// `level_db` (clamped to -72..24, non-finite: -9); with Bypass on or Colour off
// the output is the input. [any thread]
ColourHarmonics colour_harmonics(const Patch& patch, float rate, float level_db) noexcept;

}  // namespace fx::mixbus
