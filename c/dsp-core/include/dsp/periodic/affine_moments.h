#pragma once
// Building blocks of the affine-moment rule: the 8-point Gauss-Legendre nodes mapped onto
// a segment, the exact moments of the degree-7 Bernstein basis against monomials, lane
// scaling and row dot products, and the eight Bernstein moments of a polynomial along an
// affine segment by binary64 quadrature with one certified error term.

#include <array>
#include <cstddef>
#include <optional>

#include "dsp/enclosure.h"
#include "dsp/periodic/table.h"

namespace dsp {

using Lanes8 = std::array<Enclosure, 8>;
// 8 rows of 8 enclosures; row i, lane k.
using MomentMatrix = std::array<Lanes8, 8>;

// origin + scale x node i, within [0, 1]; [0, 1] when the sum is undefined. i above 7
// aborts. [any thread]
Enclosure gauss8_node_map(Enclosure origin, Enclosure scale, const Lanes8& nodes,
                          std::size_t i) noexcept;

// The table unchanged; a non-finite or crossed entry aborts (the tables are constants).
// [any thread]
Lanes8 check_gauss8_table(const Lanes8& table) noexcept;

// Integrals over [0, 1] of B_(i,7)(t) t^k for k = 0..7, each within one step of the
// exact rational; i above 7 aborts. [any thread]
Lanes8 bernstein_monomial_moments(std::size_t i) noexcept;

// Sum over lanes j of matrix[row][j] x v_j, exact zeros kept; row above 7 aborts.
// [any thread]
Enclosure moment_row_dot(const Lanes8& v, const MomentMatrix& matrix, std::size_t row) noexcept;

// Each lane times f, exact zeros kept (an exactly zero f gives eight exact zeros).
// [any thread]
Lanes8 scale_lanes(const Lanes8& lanes, Enclosure f) noexcept;

// The symmetric error radius of affine_bernstein_moments: `bound`'s magnitude G must be at
// least the sum of the coefficient magnitudes of the polynomial, rx and rs the inflated end
// radii of the two variables, rsum the summed Bernstein-side end radius (with the rounding
// of the segment length), A the binary64 segment length in [0, 1]. Rounded upward; not
// finite when an input is not. [any thread]
double affine_moment_error(Enclosure bound, double rx, double rs, double rsum, double a) noexcept;

// For k = 0..7, the integral over s from mid(e2) to mid(e3) of p(x(s)) B_(k,7)(s) ds, with
// p(x) = sum c_j x^j and x(s) running affinely from mid(e0) to mid(e1); the enclosures also
// hold it for any ends inside e0..e3. `bound` encloses the values of p on [0, 1]; absent
// for non-finite input, ends outside [0, 1], mid(e2) > mid(e3) or a non-finite result. A
// crossed end enclosure aborts. `packed` runs the node lanes four at a time where the
// processor has AVX2, with the same bits. [any thread]
std::optional<Lanes8> affine_bernstein_moments(const std::array<double, 8>& c, Enclosure bound,
                                               Enclosure e0, Enclosure e1, Enclosure e2,
                                               Enclosure e3, bool packed = false) noexcept;

// The AVX2 body of the quadrature: the eight sums over the nodes of
// ((p(x_i) w_i) binomial_k) s_i^k (1 - s_i)^(7-k), x_i = clamp(span node_i + m0),
// s_i = clamp(node_i length + m2), for k = 0..7; false when a p(x_i) is not finite. Tables
// of eight; AVX2 processors only. [any thread]
bool affine_quadrature_sums_avx2(const double* c, const double* nodes, const double* weights,
                                 const double* binomials, double m0, double m1, double m2,
                                 double length, double* sums) noexcept;

// The eight moments m_j, or absent.
using AffineMoments = std::optional<Lanes8>;

// The constants of the cell moments, built once by their owner and then only read.
struct AffineMomentTable {
  MomentMatrix bernstein_monomial;  // row j, column k: the integral of B_j(t) t^k on [0, 1]
  Lanes8 gauss_nodes;               // the 8-point Gauss-Legendre nodes on [0, 1]
  Lanes8 gauss_weights;             // and their weights (summing to 1)

  static AffineMomentTable build() noexcept;
};

// The cell coordinate's slope over a piece: X1 - X0 rounded outward, clamped to [-1, 1].
Enclosure affine_cell_slope(Enclosure x0, Enclosure x1) noexcept;

// m_j = the integral over s from S0 to S1 of p(u(s)) B_j(s) ds, u running affinely from X0
// to X1 while s runs from S0 to S1, for every choice inside the enclosures. S0 = [0, 0]
// with S1 = [1, 1] integrates the composed polynomial exactly; any other piece uses the
// 8-point Gauss rule. `packed` runs the lane kernels (AVX2 where the processor has it) with
// the same bits. Absent for a non-finite coefficient, X0 or X1 outside [0, 1], S0 or S1
// outside [0, 1] or S0.lower > S1.upper, and any non-finite result. Allocates nothing.
// [any thread]
AffineMoments affine_cell_moments(const AffineMomentTable& table, const CellPolynomial& cell,
                                  Enclosure x0, Enclosure x1, Enclosure s0, Enclosure s1,
                                  bool packed) noexcept;

// The estimate route: binary64 quadrature at the midpoints widened by a certified radius
// (affine_bernstein_moments); `estimate` encloses the cell's values on [0, 1]. `packed` as
// there. [any thread]
AffineMoments affine_cell_moments_estimate(const CellPolynomial& cell, Enclosure estimate,
                                           Enclosure x0, Enclosure x1, Enclosure s0,
                                           Enclosure s1, bool packed = false) noexcept;

}  // namespace dsp
