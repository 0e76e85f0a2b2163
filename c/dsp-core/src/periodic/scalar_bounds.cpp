#include "dsp/periodic/scalar_bounds.h"

#include <limits>

#include "dsp/spectral_proof/trig.h"

namespace dsp {

std::optional<PhasorBall> phase_rotation_enclosure(double k1, double k2, double c,
                                                   double d) noexcept {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double m = 0.5 * d + 0.5 * c;
  if (m - m != 0.0) return std::nullopt;
  // The half-widths as outward-stepped magnitudes: a point interval still counts one
  // subnormal step, and a NaN end makes the width infinite.
  const double below =
      Enclosure::magnitude(Enclosure::sub(Enclosure::point(m), Enclosure::point(c)));
  const double above =
      Enclosure::magnitude(Enclosure::sub(Enclosure::point(d), Enclosure::point(m)));
  const double rho = below > above ? below : above;
  const TurnSinCos sc = turn_sincos_interval(m, m);
  if (!sc.present) return std::nullopt;
  const PhasorBall centre = ComplexBox::to_ball({sc.cosine, sc.sine});
  double spread = detail::kPhasorRadiusCap;
  if (rho == rho && rho != kInf) {
    const double p1 = k1 * rho;
    const double p2 = k2 * rho;
    if (p1 == p1 && p2 == p2) {
      const double up = next_up(p1 > p2 ? p1 : p2);
      spread = up < detail::kPhasorRadiusCap ? up : detail::kPhasorRadiusCap;
    }
  }
  const double total = centre.radius + spread;
  const double radius = total == total && next_up(total) < detail::kPhasorRadiusCap
                            ? next_up(total)
                            : detail::kPhasorRadiusCap;
  return PhasorBall{centre.c_re, centre.c_im, radius};
}

}  // namespace dsp
