/*
 * Folds a driven signal with a triangle-shaped curve and reduces aliasing by averaging the curve
 * between the previous and the current input, not sampling it at a point. process keeps the last
 * input and its normalized form for the next frame's average, so frames must arrive in order. A
 * reset edge or a note restart clears that history.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "synth/numeric.h"
#include "synth/wavefolder_node.h"

namespace synth {

// A triangle wave of period 4 that is the identity on -1..1: 1.5 folds to 0.5 and 3.5 to -0.5.
// fmod keeps the sign of u, hence the mirrored negative branches.
double wavefold(double u) noexcept {
  const double r = std::fmod(u, 4.0);
  if (r >= -1.0 && r < 1.0) return r;
  if (r >= 1.0 && r < 3.0) return 2.0 - r;
  if (r >= 3.0) return r - 4.0;
  if (r >= -3.0) return -2.0 - r;
  return r + 4.0;
}

// The integral of wavefold from 0, even and periodic: 0.5 at 1, 1 at 2, 0.5 at 3 and 0 at 4.
double wavefold_integral(double v) noexcept {
  const double a = std::fabs(std::fmod(v, 4.0));
  if (a <= 1.0) return 0.5 * a * a;
  if (a <= 3.0) return 1.0 - 0.5 * (a - 2.0) * (a - 2.0);
  return 0.5 * (a - 4.0) * (a - 4.0);
}

double wavefold_mean(double p, double u) noexcept {
  if (p == u) return wavefold(u);
  const double lo = std::min(p, u);
  const double hi = std::max(p, u);
  const double w = hi - lo;
  // The difference of integrals is used only for wide intervals; over a narrow one it would
  // subtract nearly equal numbers and divide the rounding error by a small w.
  if (w >= 2.0) return (wavefold_integral(hi) - wavefold_integral(lo)) / w;
  // At most one cusp inside: the piece the interval starts on, then the one after it.
  const double r0 = std::fmod(lo, 4.0);
  // The next cusp when r0 is 3 or more, which the list does not reach.
  double k = 5.0;
  for (double cusp : {-3.0, -1.0, 1.0, 3.0}) {
    if (cusp > r0) {
      k = cusp;
      break;
    }
  }
  const double s = (r0 >= -1.0 && r0 < 1.0) || r0 < -3.0 || r0 >= 3.0 ? 1.0 : -1.0;
  const double f = wavefold(lo);
  const double g = k - r0;
  if (g >= w) return f + 0.5 * s * w;
  // Averages the two pieces by length, the cusp itself having height s. From 0.5 to 1.5 the halves
  // are 0.75 each, so the mean is 0.75.
  return (g / w) * (f + 0.5 * s * g) + ((w - g) / w) * (s - 0.5 * s * (w - g));
}

void WavefolderNode::process(std::span<const float> in, std::span<const float> p,
                             std::span<float> out) noexcept {
  if (in.size() < 6 || p.size() < 6 || out.size() != 4) {
    invariant_failure("wavefolder node: port or parameter slices of the wrong size");
  }
  const bool reset = in[5] >= 0.5f;
  if (reset && !previous_reset) {
    previous_input = 0.0;
    previous_normalized = 0.0;
  }
  previous_reset = reset;

  WavefolderControls raw;
  raw.drive = p[0] + in[1];
  raw.bias = p[1] + in[2];
  raw.threshold = p[2] + in[3];
  raw.mix = p[3] + in[4];
  raw.output_gain = p[4];
  raw.output_offset = p[5];
  controls = raw.sanitized();
  const WavefolderControls& c = controls;

  // A non-finite sample becomes 0 before it is stored, or it would spoil the next frame's average
  // too.
  const double x = std::isfinite(in[0]) ? static_cast<double>(in[0]) : 0.0;
  const double threshold = c.threshold;
  const double u = (static_cast<double>(c.drive) * x + static_cast<double>(c.bias)) / threshold;
  const double m = wavefold_mean(previous_normalized, u);
  // Averaged over the same two samples as the fold, so dry and folded signals stay aligned in time
  // when mixed.
  const double dry = (previous_input + x) * 0.5;
  previous_input = x;
  previous_normalized = u;

  constexpr double kFloatMax = std::numeric_limits<float>::max();
  const double mix = c.mix;
  const double output =
      static_cast<double>(c.output_offset) +
      static_cast<double>(c.output_gain) * ((1.0 - mix) * dry + mix * m * threshold);
  out[0] = static_cast<float>(clamp_keep_nan(output, -kFloatMax, kFloatMax));
  out[1] = static_cast<float>(m * threshold);
  out[2] = static_cast<float>(dry);
  const double r = std::fmod(u, 4.0);
  out[3] = (r >= 1.0 && r < 3.0) || (r >= -3.0 && r < -1.0) ? -1.0f : 1.0f;
}

void WavefolderNode::restart_on_note(std::span<const float> p) noexcept {
  // Without a seventh control the restart always happens; with one it needs at least 0.5, and NaN
  // skips it.
  if (p.size() > 6 && !(p[6] >= 0.5f)) return;
  previous_input = 0.0;
  previous_normalized = 0.0;
  previous_reset = false;
}

}  // namespace synth
