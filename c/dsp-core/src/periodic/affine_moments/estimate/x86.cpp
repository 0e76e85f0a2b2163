// The AVX2 body of the affine-moment quadrature: the eight Gauss nodes as two vectors of
// four lanes. Built with -mavx2 only and calling no header function with external linkage,
// so no AVX2 copy of an inline function can reach baseline callers. Vector lanes are GCC
// vector extensions, whose operations are the element-wise IEEE ones: every lane holds the
// bits the one-node-at-a-time form gives.

#include "dsp/periodic/affine_moments.h"

namespace dsp {

namespace {

using Quad = double __attribute__((vector_size(32)));
using QuadMask = long long __attribute__((vector_size(32)));

Quad splat(double v) noexcept {
  return Quad{v, v, v, v};
}

Quad load(const double* p) noexcept {
  return Quad{p[0], p[1], p[2], p[3]};
}

// clamp(x, 0, 1) lane by lane, -0 and NaN passing through as in the scalar clamp.
Quad clamp_unit(Quad x) noexcept {
  const Quad zero = splat(0.0);
  const Quad one = splat(1.0);
  const Quad low = x < zero ? zero : x;
  return low > one ? one : low;
}

}  // namespace

bool affine_quadrature_sums_avx2(const double* c, const double* nodes, const double* weights,
                                 const double* binomials, double m0, double m1, double m2,
                                 double length, double* sums) noexcept {
  const Quad span = splat(m1 - m0);
  const Quad origin = splat(m0);
  const Quad start = splat(m2);
  const Quad width = splat(length);
  const Quad one = splat(1.0);
  Quad x[2];
  Quad y[2];
  Quad s[2];
  Quad l_power[8][2];
  for (int h = 0; h < 2; ++h) {
    const Quad node = load(nodes + 4 * h);
    x[h] = clamp_unit(span * node + origin);
    y[h] = splat(c[7]);
    s[h] = clamp_unit(node * width + start);
    l_power[0][h] = one;
    l_power[1][h] = clamp_unit(one - s[h]);
  }
  for (int j = 6; j >= 0; --j) {
    const Quad cj = splat(c[j]);
    for (int h = 0; h < 2; ++h) y[h] = y[h] * x[h] + cj;
  }
  const Quad spread = (y[0] - y[0]) + (y[1] - y[1]);
  if (spread[0] != 0.0 || spread[1] != 0.0 || spread[2] != 0.0 || spread[3] != 0.0) return false;
  for (int h = 0; h < 2; ++h) y[h] = y[h] * load(weights + 4 * h);
  for (int p = 2; p < 8; ++p) {
    for (int h = 0; h < 2; ++h) l_power[p][h] = l_power[p - 1][h] * l_power[1][h];
  }
  Quad term[8][2];
  Quad s_power[2] = {one, one};
  for (int k = 0; k < 8; ++k) {
    const Quad binomial = splat(binomials[k]);
    for (int h = 0; h < 2; ++h) {
      term[k][h] = y[h] * binomial * s_power[h] * l_power[7 - k][h];
      s_power[h] = s_power[h] * s[h];
    }
  }
  // Four moments at a time: each block of four node lanes turned into node columns, so that
  // a vector of four sums takes the nodes in increasing order.
  for (int q = 0; q < 2; ++q) {
    Quad sum = splat(0.0);
    for (int h = 0; h < 2; ++h) {
      const Quad a = term[4 * q][h];
      const Quad b = term[4 * q + 1][h];
      const Quad c2 = term[4 * q + 2][h];
      const Quad d = term[4 * q + 3][h];
      const Quad t0 = __builtin_shuffle(a, b, QuadMask{0, 4, 2, 6});
      const Quad t1 = __builtin_shuffle(a, b, QuadMask{1, 5, 3, 7});
      const Quad t2 = __builtin_shuffle(c2, d, QuadMask{0, 4, 2, 6});
      const Quad t3 = __builtin_shuffle(c2, d, QuadMask{1, 5, 3, 7});
      sum = sum + __builtin_shuffle(t0, t2, QuadMask{0, 1, 4, 5});
      sum = sum + __builtin_shuffle(t1, t3, QuadMask{0, 1, 4, 5});
      sum = sum + __builtin_shuffle(t0, t2, QuadMask{2, 3, 6, 7});
      sum = sum + __builtin_shuffle(t1, t3, QuadMask{2, 3, 6, 7});
    }
    for (int lane = 0; lane < 4; ++lane) sums[4 * q + lane] = sum[lane];
  }
  return true;
}

}  // namespace dsp
