#pragma once
// Periodic tables read between their samples: every interval between two samples becomes a
// degree-7 polynomial through the eight samples at offsets -3..+4 around it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dsp/enclosure.h"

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

// One period of a waveform as N cells (N a power of two), cell j covering phases
// [j/N, (j+1)/N) in its local coordinate [0, 1]. The cells are 64-byte aligned, one cache
// line each. Read-only once built; may be read from any thread.
class PeriodicTable {
 public:
  // The table through `samples` (s_j at phase j/N): cell j is the degree-7 polynomial
  // through s_(j-3) .. s_(j+4), taken cyclically, with c0 = s_j exactly. A count that is
  // not a power of two or differs from the samples aborts, as does a failed allocation.
  // Non-finite samples are carried into the cells. [builder's thread]
  static PeriodicTable from_samples(std::size_t n, std::span<const double> samples);

  std::size_t size() const noexcept { return size_; }
  std::span<const CellPolynomial> cells() const noexcept { return {cells_.get(), size_}; }

  // An enclosure of every value the waveform takes on [a, b] (cycles), cell by cell; absent
  // for more than one period boundary, more than four cells in a period, or a NaN or
  // infinite end. [any thread]
  std::optional<Enclosure> hull(double a, double b) const noexcept;

  // The hull over [a, b] relative to the period starting at the integer phase `origin`;
  // absent for more than four cells. [any thread]
  std::optional<Enclosure> segment_hull(double a, double b, double origin) const noexcept;

 private:
  struct AlignedFree {
    void operator()(CellPolynomial* p) const noexcept;
  };
  std::unique_ptr<CellPolynomial[], AlignedFree> cells_;
  std::size_t size_ = 0;
};

// The hulls of PeriodicTable over any list of cells (one period, cell j covering phases
// [j/N, (j+1)/N)); absent for an empty list. [any thread]
std::optional<Enclosure> frame_phase_range(std::span<const CellPolynomial> cells, double a,
                                           double b) noexcept;
std::optional<Enclosure> periodic_segment_hull(std::span<const CellPolynomial> cells, double a,
                                               double b, double origin) noexcept;

}  // namespace dsp
