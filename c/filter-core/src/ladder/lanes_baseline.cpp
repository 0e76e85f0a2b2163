// The lockstep kernel in 128-bit halves, for processors without the vector math's wide road:
// its math functions are the scalar ones lane by lane, as tanh4, exp4 and expm1_4 are there.
#include "ladder/lanes_kernel.h"

namespace filter {
namespace {

template <double (*F)(double)>
V4 each_lane(V4 v) noexcept {
  return V4{F(v[0]), F(v[1]), F(v[2]), F(v[3])};
}
double scalar_tanh(double x) noexcept {
  return std::tanh(x);
}
double scalar_exp(double x) noexcept {
  return std::exp(x);
}
double scalar_expm1(double x) noexcept {
  return std::expm1(x);
}

V4 tanh_lanes(V4 v) noexcept {
  return each_lane<scalar_tanh>(v);
}
V4 exp_lanes(V4 v) noexcept {
  return each_lane<scalar_exp>(v);
}
V4 expm1_lanes(V4 v) noexcept {
  return each_lane<scalar_expm1>(v);
}
[[gnu::always_inline]] inline V4 scalar_exp_lanes(V4 x, M4 active) noexcept {
  double e[4] = {0.0, 0.0, 0.0, 0.0};
  for (int j = 0; j < 4; ++j) {
    if (active[j]) e[j] = std::exp(x[j]);
  }
  return V4{e[0], e[1], e[2], e[3]};
}
V4 fused_multiply_add(V4 a, V4 b, V4 c) noexcept {
  return V4{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1]), std::fma(a[2], b[2], c[2]),
            std::fma(a[3], b[3], c[3])};
}

}  // namespace

namespace ladder_lanes_baseline {

void step(LaneSteps& steps) noexcept {
  step_four(steps);
}

void step_pair(LaneSteps& first, LaneSteps& second) noexcept {
  step_both(first, second);
}

void scalar_exp(const double x[4], double out[4]) noexcept {
  store(out, scalar_exp_lanes(load(x), M4{-1, -1, -1, -1}));
}

}  // namespace ladder_lanes_baseline
}  // namespace filter
