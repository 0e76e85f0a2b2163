#pragma once
// Midpoint-radius enclosures of phase rotations.

#include <optional>

#include "dsp/phasor_ball.h"

namespace dsp {

// A ball holding e^(2 pi i theta) for every theta in [c, d] cycles, for a rate of 2 pi
// enclosed by [k1, k2]; absent when the midpoint is not finite or its sine and cosine are
// not available. The radius is at most 4. [any thread]
std::optional<PhasorBall> phase_rotation_enclosure(double k1, double k2, double c,
                                                   double d) noexcept;

}  // namespace dsp
