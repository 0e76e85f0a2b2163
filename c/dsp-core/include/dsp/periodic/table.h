#pragma once
// Periodic tables read between their samples: every interval between two samples becomes a
// degree-7 polynomial through the eight samples at offsets -3..+4 around it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dsp {

// p(x) = sum c_m x^m for the local coordinate x in [0, 1] from one sample to the next.
struct CellPolynomial {
  std::array<double, 8> c{};
  friend bool operator==(const CellPolynomial&, const CellPolynomial&) = default;
};

// Row j: the coefficients (x^0..x^7) of the Lagrange basis polynomial of node j - 3.
using InterpolationMatrix = std::array<std::array<double, 8>, 8>;

// The coefficients of the basis polynomial of node k - 3 over the nodes -3..4, in
// binary64; k above 7 aborts. [any thread]
std::array<double, 8> lagrange8_basis(std::size_t k) noexcept;

// The eight bases as an interpolation matrix. [any thread]
InterpolationMatrix lagrange8_matrix() noexcept;

// `cells` cells, cell e fitted through samples (e - 3 .. e + 4) AND mask; an index past
// the samples aborts, as does a failed allocation. [builder's thread]
std::vector<CellPolynomial> interpolate_periodic_table(std::size_t cells,
                                                       std::span<const double> samples,
                                                       std::uint64_t mask,
                                                       const InterpolationMatrix& m);

}  // namespace dsp
