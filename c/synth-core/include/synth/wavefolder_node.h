#pragma once
// The modular wavefolder: the input folded through a triangle of period 4 and range
// -1..1, anti-aliased by taking the exact mean of the fold over the interval between
// the previous and the current normalised input, with a dry signal delayed by half a
// sample so that the two line up.

#include <span>

#include "synth/generation.h"

namespace synth {

// The triangle fold and its antiderivative (continuous, F(0) = 0).
double wavefold(double u) noexcept;
double wavefold_integral(double v) noexcept;
// The fold's mean over the interval between p and u (its value when they are equal).
double wavefold_mean(double p, double u) noexcept;

struct WavefolderNode {
  WavefolderControls controls;  // the last frame's, sanitised
  double previous_input = 0.0;  // raw
  double previous_normalized = 0.0;
  bool previous_reset = false;

  // [audio thread] inputs: input, drive_cv, bias_cv, threshold_cv, mix_cv, reset (at
  // least 6); parameters in catalog order (at least 6); outputs: output, folded, dry,
  // polarity (exactly 4). Other sizes are a broken invariant.
  void process(std::span<const float> inputs, std::span<const float> parameters,
               std::span<float> outputs) noexcept;
  // [audio thread] With "Reset folding history on note" set (a missing one counts as
  // set), forgets the interval and the reset level.
  void restart_on_note(std::span<const float> parameters) noexcept;
  // [audio thread]
  void copy_from_checkpoint(const WavefolderNode& other) noexcept { *this = other; }
};

}  // namespace synth
