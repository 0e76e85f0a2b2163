/*
 * Builds the monomial coefficients of one degree-7 Lagrange basis polynomial on the nodes -3 to 4,
 * where index k stands for node k - 3. Numerators and denominator are exact integers, so the
 * single division is the only rounding to enclose.
 */
#include "dsp/periodic/harmonic/certificate.h"

#include <cstdint>

#include "dsp/invariant.h"

namespace dsp {

std::array<Enclosure, 8> lagrange8_basis_certified(std::size_t k) noexcept {
  if (k > 7) invariant_failure("a Lagrange-8 node index is at most 7");
  // Products of at most seven factors of magnitude at most 7: far inside 64 bits.
  std::array<std::int64_t, 8> num{1, 0, 0, 0, 0, 0, 0, 0};
  std::int64_t den = 1;
  std::size_t degree = 0;
  for (std::size_t j = 0; j < 8; ++j) {
    if (j == k) continue;
    const std::int64_t d = static_cast<std::int64_t>(j) - 3;
    ++degree;
    num[degree] = num[degree - 1];
    // Multiplies the product so far by (x - d) in place. Going downwards keeps num[m - 1] at its
    // old value until it has been used.
    for (std::size_t m = degree - 1; m >= 1; --m) num[m] = num[m - 1] - num[m] * d;
    num[0] = num[0] * -d;
    den = den * (static_cast<std::int64_t>(k) - static_cast<std::int64_t>(j));
  }
  std::array<Enclosure, 8> out{};
  if (den == 0) {
    out.fill(Enclosure::whole());
    return out;
  }
  constexpr double kTiny = 0x1p-1074;
  for (std::size_t m = 0; m < 8; ++m) {
    const double q = static_cast<double>(num[m]) / static_cast<double>(den);
    // For k = 3 both num[0] and den are 144, so the constant term is 1 widened by one step each
    // way.
    out[m] = q == 0.0 ? Enclosure{-kTiny, kTiny} : Enclosure{next_down(q), next_up(q)};
  }
  return out;
}

}  // namespace dsp
