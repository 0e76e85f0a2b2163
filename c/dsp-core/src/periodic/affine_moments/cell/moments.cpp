/*
 * Encloses the eight integrals of a degree-7 cell polynomial, taken along an affine path from x0
 * to x1, against the degree-7 Bernstein basis over [s0, s1]. affine_cell_moments checks its input,
 * then uses whole_step when the interval is exactly [0, 1] and the Gauss rule otherwise. Both
 * routes have a packed and a scalar form and give no result once a bound stops being finite. The
 * estimate entry point hands the work to the midpoint-radius quadrature instead, which needs no
 * table.
 */
#include <algorithm>

#include "dsp/enclosure/packed.h"
#include "dsp/periodic/affine_moments.h"

namespace dsp {

namespace {

// Entry i belongs with weight i below, so the two tables must keep one order. build() tests that
// the ends are finite and ordered, not that the values are right.
constexpr Lanes8 kGaussNodes{{
    {0.019855071751231856, 0.019855071751231912},
    {0.10166676129318658, 0.10166676129318664},
    {0.2372337950418355, 0.23723379504183556},
    {0.40828267875217505, 0.4082826787521751},
    {0.5917173212478248, 0.591717321247825},
    {0.7627662049581644, 0.7627662049581645},
    {0.8983332387068134, 0.8983332387068135},
    {0.9801449282487681, 0.9801449282487682},
}};

constexpr Lanes8 kGaussWeights{{
    {0.050614268145187685, 0.05061426814518857},
    {0.11119051722668596, 0.11119051722668846},
    {0.1568533229389428, 0.15685332293894452},
    {0.1813418916891809, 0.18134189168918108},
    {0.1813418916891809, 0.18134189168918108},
    {0.1568533229389428, 0.15685332293894452},
    {0.11119051722668596, 0.11119051722668846},
    {0.050614268145187685, 0.05061426814518857},
}};

constexpr std::array<double, 8> kBinomials7{1, 7, 21, 35, 35, 21, 7, 1};

// Infinity minus itself and NaN minus itself are NaN, which never equals zero, so this holds for
// finite values alone.
bool finite(double v) noexcept {
  return v - v == 0.0;
}

bool finite(Enclosure e) noexcept {
  return finite(e.lower) && finite(e.upper);
}

bool finite(const Lanes8& lanes) noexcept {
  return std::all_of(lanes.begin(), lanes.end(), [](Enclosure e) { return finite(e); });
}

bool inside_unit(Enclosure e) noexcept {
  return finite(e) && e.lower >= 0.0 && e.upper <= 1.0;
}

bool is_point(Enclosure e, double v) noexcept {
  return e.lower == v && e.upper == v;
}

Enclosure clamp(Enclosure e, double lo, double hi) noexcept {
  return Enclosure::clamp_to(e, {lo, hi});
}

AffineMoments present_if_finite(const Lanes8& m) noexcept {
  if (!finite(m)) return std::nullopt;
  return m;
}

// p(X0 + D t) composed exactly in enclosures, then integrated against the basis.
AffineMoments whole_step(const AffineMomentTable& table, const CellPolynomial& cell, Enclosure x0,
                         Enclosure d, bool packed) noexcept {
  // Horner's rule on the coefficients of t: each round multiplies p by (x0 + d t) and adds the
  // next cell coefficient. After step 0, p is {c7 x0 + c6, c7 d}; after step 6 it has degree 7, so
  // index j + 1 stays within the array.
  Lanes8 p{};
  p[0] = Enclosure::point(cell.c[7]);
  for (std::size_t step = 0; step < 7; ++step) {
    Lanes8 t{};
    for (std::size_t j = 0; j <= step; ++j) {
      t[j] = Enclosure::sparse_add(t[j], Enclosure::sparse_mul(p[j], x0));
      t[j + 1] = Enclosure::sparse_add(t[j + 1], Enclosure::sparse_mul(p[j], d));
    }
    p = t;
    p[0] = Enclosure::sparse_add(p[0], Enclosure::point(cell.c[6 - step]));
  }

  Lanes8 m{};
  if (packed) {
    // Column by column: m_j += P_k x column k for all j, the same sums in the same order.
    const bool avx2 = processor_has_avx2();
    for (std::size_t k = 0; k < 8; ++k) {
      if (p[k].is_exact_zero()) continue;
      Lanes8 column;
      for (std::size_t j = 0; j < 8; ++j) column[j] = table.bernstein_monomial[j][k];
      (avx2 ? packed_enclosure_eval_avx2 : packed_enclosure_eval_sse2)(p[k], column, m);
    }
  } else {
    for (std::size_t j = 0; j < 8; ++j) m[j] = moment_row_dot(p, table.bernstein_monomial, j);
  }
  return present_if_finite(m);
}

struct Node {
  Lanes8 r, q;  // powers of S and of 1 - S
  Enclosure g;  // weight x p(U)
};

// The powers and the weighted value at one node, from its S and y = p(U).
Node node_terms(Enclosure s, Enclosure y, Enclosure weight) noexcept {
  // S lies in [0, 1], hence so does 1 - S; the clamp cuts off only what outward rounding added.
  const Enclosure v = clamp(Enclosure::sparse_add({1.0, 1.0}, Enclosure::neg_strict(s)), 0.0, 1.0);
  Node node;
  node.r[0] = node.q[0] = {1.0, 1.0};
  for (std::size_t m = 1; m < 8; ++m) {
    node.r[m] = Enclosure::sparse_mul(node.r[m - 1], s);
    node.q[m] = Enclosure::sparse_mul(node.q[m - 1], v);
  }
  node.g = Enclosure::sparse_mul(weight, y);
  return node;
}

AffineMoments gauss(const AffineMomentTable& table, const CellPolynomial& cell, Enclosure x0,
                    Enclosure d, Enclosure s0, Enclosure s1, bool packed) noexcept {
  // affine_cell_moments has checked s0.lower <= s1.upper, so the upper end here is not below zero.
  // With s0 = [0.4, 0.6] and s1 = [0.5, 0.5] the difference is about [-0.1, 0.1] and is cut to [0,
  // 0.1].
  const Enclosure w = clamp(Enclosure::sub(s1, s0), 0.0, 1.0);
  Lanes8 acc{};
  if (packed) {
    const bool avx2 = processor_has_avx2();
    Lanes8 u, s, y;
    for (std::size_t i = 0; i < 8; ++i) {
      u[i] = gauss8_node_map(x0, d, table.gauss_nodes, i);
      s[i] = gauss8_node_map(s0, w, table.gauss_nodes, i);
      y[i] = Enclosure::point(cell.c[7]);
    }
    for (std::size_t k = 7; k-- > 0;) {
      const Lanes8 c = [&] {
        Lanes8 row;
        row.fill(Enclosure::point(cell.c[k]));
        return row;
      }();
      if (avx2) {
        packed_enclosure_horner_lanes_avx2(u, c, y);
      } else {
        // This kernel takes one point per call, so each node goes in with spans of length one.
        for (std::size_t i = 0; i < 8; ++i) {
          packed_enclosure_horner_sse2(u[i], std::span(c).subspan(i, 1),
                                       std::span(y).subspan(i, 1));
        }
      }
    }
    if (!finite(y)) return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i) {
      const Node node = node_terms(s[i], y[i], table.gauss_weights[i]);
      if (avx2) {
        gauss_row_accumulate_avx2(node.g, node.r, node.q, kBinomials7, acc);
      } else {
        // Moment j gains g times binomial j times S^j (1 - S)^(7 - j); the last argument picks
        // moments 0 to 3 or 4 to 7.
        reflected_product_accumulate4(node.g, node.r, node.q, kBinomials7, acc, 0);
        reflected_product_accumulate4(node.g, node.r, node.q, kBinomials7, acc, 4);
      }
    }
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      const Enclosure u = gauss8_node_map(x0, d, table.gauss_nodes, i);
      const Enclosure s = gauss8_node_map(s0, w, table.gauss_nodes, i);
      Enclosure y = Enclosure::sparse_mul(Enclosure::point(cell.c[7]), u);
      // The multiplication closes a round and is left out after c[0], so the last operation is the
      // addition of c[0].
      for (std::size_t k = 7; k-- > 0;) {
        y = Enclosure::sparse_add(y, Enclosure::point(cell.c[k]));
        if (k > 0) y = Enclosure::sparse_mul(y, u);
      }
      if (!finite(y)) return std::nullopt;
      const Node node = node_terms(s, y, table.gauss_weights[i]);
      reflected_product_accumulate4(node.g, node.r, node.q, kBinomials7, acc, 0);
      reflected_product_accumulate4(node.g, node.r, node.q, kBinomials7, acc, 4);
    }
  }
  // The nodes ran over [0, 1], so the change of variable to [s0, s1] puts the length w in front of
  // the sum.
  return present_if_finite(scale_lanes(acc, w));
}

}  // namespace

AffineMomentTable AffineMomentTable::build() noexcept {
  AffineMomentTable table;
  for (std::size_t j = 0; j < 8; ++j) table.bernstein_monomial[j] = bernstein_monomial_moments(j);
  table.gauss_nodes = check_gauss8_table(kGaussNodes);
  table.gauss_weights = check_gauss8_table(kGaussWeights);
  return table;
}

// For x0 and x1 inside [0, 1], which affine_cell_moments checks first, the true difference is
// within [-1, 1], so the clamp drops only rounding excess.
Enclosure affine_cell_slope(Enclosure x0, Enclosure x1) noexcept {
  return clamp(Enclosure::sub(x1, x0), -1.0, 1.0);
}

AffineMoments affine_cell_moments(const AffineMomentTable& table, const CellPolynomial& cell,
                                  Enclosure x0, Enclosure x1, Enclosure s0, Enclosure s1,
                                  bool packed) noexcept {
  if (!std::all_of(cell.c.begin(), cell.c.end(), [](double c) { return finite(c); })) {
    return std::nullopt;
  }
  if (!inside_unit(x0) || !inside_unit(x1)) return std::nullopt;
  const Enclosure d = affine_cell_slope(x0, x1);
  // On the full interval s equals t, so the basis integrals come from the table and no quadrature
  // is needed.
  if (is_point(s0, 0.0) && is_point(s1, 1.0)) return whole_step(table, cell, x0, d, packed);
  // Rejects ends that are surely reversed; overlapping enclosures pass, as their true order is
  // unknown.
  if (!inside_unit(s0) || !inside_unit(s1) || !(s0.lower <= s1.upper)) return std::nullopt;
  return gauss(table, cell, x0, d, s0, s1, packed);
}

// The callee takes the larger of the estimate and the summed coefficient magnitudes, so a small
// estimate has no effect, a larger one widens the result and a non-finite one gives none.
AffineMoments affine_cell_moments_estimate(const CellPolynomial& cell, Enclosure estimate,
                                           Enclosure x0, Enclosure x1, Enclosure s0,
                                           Enclosure s1, bool packed) noexcept {
  return affine_bernstein_moments(cell.c, estimate, x0, x1, s0, s1, packed);
}

}  // namespace dsp
