#pragma once
// The harmonic certificate of one period of a waveform held as cells: the coefficients of
// its harmonics 1..a from the cell start values, and a proven bound on the distance
// between the cells and the truncated series over the whole period, kept as its five
// terms. Also the Lagrange-8 basis coefficients as certified enclosures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/enclosure.h"
#include "dsp/periodic/table.h"
#include "dsp/spectral_proof/fft.h"

namespace dsp {

// The coefficients (x^0..x^7) of the basis polynomial of node k - 3 over the nodes -3..4,
// each within one step of the exact rational; k above 7 aborts. [any thread]
std::array<Enclosure, 8> lagrange8_basis_certified(std::size_t k) noexcept;

// c_k of S_a(x) = sum_k 2 Re(c_k e^(2 pi i k x)).
struct HarmonicCoefficient {
  double re = 0.0;
  double im = 0.0;
  friend bool operator==(const HarmonicCoefficient&, const HarmonicCoefficient&) = default;
};

struct HarmonicCertificate {
  std::vector<HarmonicCoefficient> coefficients;  // c_1 .. c_a
  double sample_error = 0.0;                      // E: series minus table at the N sample points
  double cell_error = 0.0;           // B: cells minus their 8-point interpolants (Bernstein)
  double interpolation_error = 0.0;  // I: the interpolants' distance from the series
  double rounding_error = 0.0;       // R: the evaluation of the cells
  double phase_error = 0.0;          // P: the rounding of the harmonic phases
  double total_error = 0.0;          // T >= E 493/315 + B + I + R + P: the certified distance
  double amplitude_bound = 0.0;      // >= sum_k 2 (|Re c_k| + |Im c_k|)

  // The certificate of `cells` (N a power of two, cell j covering [j/N, (j+1)/N)) for
  // harmonics 1..a; absent for a = 0, a >= N/2, a non-finite coefficient, N above 65536
  // or any bound that is not finite and non-negative. A count that is not a power of two
  // aborts. Allocates. [any thread]
  static std::optional<HarmonicCertificate> build(std::span<const CellPolynomial> cells,
                                                  std::uint64_t harmonics);
};

// c_k = (0.5 / N) (X_re[N-k] + X_re[k], X_im[k] - X_im[N-k]) for k = first..last from a
// forward transform of N = re.size() values; an index outside the arrays aborts.
// [any thread]
std::vector<HarmonicCoefficient> harmonic_coefficients(std::span<const double> re,
                                                       std::span<const double> im,
                                                       std::size_t first, std::size_t last);

// Row m: lagrange8_basis_certified(m).
std::array<std::array<Enclosure, 8>, 8> lagrange_basis_table() noexcept;

// (cos, sin) of 2 pi k / N as certified enclosures for k = first .. end - 1; absent when
// any angle cannot be certified (N = 0). first >= end gives an empty list. [any thread]
std::optional<std::vector<ComplexEnclosure>> harmonic_twiddles(std::uint64_t n, std::uint64_t first,
                                                               std::uint64_t end);

}  // namespace dsp
