/*
 * Passes each contour field to sanitize_control with its own default, lower and upper bound: times
 * are in milliseconds, with release allowed 30 seconds and the other times 20, sustain runs 0 to 1
 * and curvatures -8 to 8.
 */
#include "synth/contour_params.h"

#include "synth/numeric.h"

namespace synth {

ContourParams ContourParams::sanitized() const noexcept {
  return {sanitize_control(delay, 0.0f, 0.0f, 20000.0f),
          sanitize_control(attack, 5.0f, 0.0f, 20000.0f),
          sanitize_control(hold, 0.0f, 0.0f, 20000.0f),
          sanitize_control(decay, 150.0f, 0.0f, 20000.0f),
          sanitize_control(sustain, 0.7f, 0.0f, 1.0f),
          sanitize_control(release, 250.0f, 0.0f, 30000.0f),
          sanitize_control(attack_curvature, 0.0f, -8.0f, 8.0f),
          sanitize_control(decay_curvature, 0.0f, -8.0f, 8.0f),
          sanitize_control(release_curvature, 0.0f, -8.0f, 8.0f)};
}

}  // namespace synth
