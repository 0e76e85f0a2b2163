/*
 * Computes the coefficient tables for a decimator: sixteen weights for the halfband stages and a
 * symmetric final filter held as 64 side taps and a centre. Both are sinc curves under the same
 * Kaiser window, whose shape comes from the Bessel series, and each set is normalised by its own
 * sum. design() passes the processor's feature bits to design_for(), which fills the tables and
 * picks the vector settings.
 */
#include "synth/phase_reconstruction/decimator/kernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/cpu_features.h"

namespace synth {

namespace decimator_design {

// Sums q^s / (s!)^2, where q is a quarter of the squared Bessel argument. It stops once a term is
// below 2^-52 of the sum, or at s = 63, so the loop is bounded.
double bessel_i0(double q) noexcept {
  double sum = 1.0;
  double term = 1.0;
  for (int s = 1;; ++s) {
    const double sd = static_cast<double>(s);
    term = (q / (sd * sd)) * term;
    sum = sum + term;
    if (sum * 0x1p-52 > term || s == 63) break;
  }
  return sum;
}

namespace {

// Kaiser window (beta 10) at v in [-1, 1].
double kaiser(double v, double normaliser) noexcept {
  // The clamp keeps a rounding error near |v| = 1 from giving sqrt a negative value.
  const double a = std::sqrt(std::max(1.0 - v * v, 0.0)) * 10.0;
  const double q = (a * a) * 0.25;
  return bessel_i0(q) / normaliser;
}

}  // namespace

FinalTaps final_taps() noexcept {
  const double normaliser = bessel_i0(25.0);
  FinalTaps out;
  for (int j = 0; j <= 64; ++j) {
    const double m = static_cast<double>(j - 64);
    // At j = 64, m is zero and the quotient would be 0/0; its limit is 1.36659280431156 / pi =
    // 0.435.
    const double ideal = j == 64 ? 0.435 : std::sin(m * 1.36659280431156) / (m * std::numbers::pi);
    out.taps[static_cast<std::size_t>(j)] = ideal * kaiser(m * 0.015625, normaliser);
  }
  double sum = out.taps[1] + out.taps[0];
  for (std::size_t j = 2; j < 64; ++j) sum = sum + out.taps[j];
  // Taps 0 to 63 stand for both sides, so their sum counts twice and the centre once.
  out.normaliser = (sum + sum) + out.taps[64];
  return out;
}

}  // namespace decimator_design

DecimatorKernel DecimatorKernel::design_for(std::uint32_t cpu_features) noexcept {
  DecimatorKernel kernel;
  const double normaliser = decimator_design::bessel_i0(25.0);
  std::array<double, 16> raw{};
  for (int k = 0; k < 16; ++k) {
    // t takes the odd values -31 to -1, so the sinc's division by t is never by zero.
    const double t = static_cast<double>(2 * k - 31);
    raw[static_cast<std::size_t>(k)] = decimator_design::kaiser(t * 0.03125, normaliser) *
                                       (std::sin(t * 1.5707963267948966) / (t * std::numbers::pi));
  }
  double sum = raw[1] + raw[0];
  for (std::size_t k = 2; k < 16; ++k) sum = sum + raw[k];
  // The sixteen weights sum to 0.25 up to rounding, so a mirrored set of 32 sums to 0.5.
  const double scale = 0.25 / sum;
  for (std::size_t k = 0; k < 16; ++k) kernel.halfband[k] = raw[k] * scale;

  const decimator_design::FinalTaps final = decimator_design::final_taps();
  for (std::size_t j = 0; j < 64; ++j) kernel.final_side[j] = final.taps[j] / final.normaliser;
  kernel.final_centre = final.taps[64] / final.normaliser;

  kernel.vector_level = (cpu_features & base::kCpuAvx512f) != 0 ? 2
                        : (cpu_features & base::kCpuAvx) != 0   ? 1
                                                                : 0;
  kernel.packed_avx2 = (cpu_features & base::kCpuAvx2) != 0 ? 1 : 0;
  return kernel;
}

DecimatorKernel DecimatorKernel::design() noexcept {
  return design_for(base::cpu_features());
}

}  // namespace synth
