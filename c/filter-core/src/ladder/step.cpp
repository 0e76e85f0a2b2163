#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "filter/ladder_filter.h"

namespace filter {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kAccurateTolerance = 1.4210854715202004e-14;  // 2^-46

// The maximum of |v_i| with NaN entries skipped (all NaN stays NaN).
double largest_magnitude(const double v[4]) noexcept {
  double m = std::fabs(v[0]);
  for (int i = 1; i < 4; ++i) m = std::fmax(m, std::fabs(v[i]));
  return m;
}

// The accurate form's size of a residual: +infinity when one is not finite.
double largest_finite_magnitude(const double r[4]) noexcept {
  double m = 0.0;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(r[i])) return kInfinity;
    m = std::fabs(r[i]) > m ? std::fabs(r[i]) : m;
  }
  return m;
}

double basic_tolerance(const double s[4]) noexcept {
  return (largest_magnitude(s) + 1.0) * 1e-10;
}

// sech^2 v from e = exp(-2 |v|).
double sech_squared_from(double e) noexcept {
  return 4.0 * e / ((1.0 + e) * (1.0 + e));
}

// tanh(a) - tanh(b) given ta = tanh a, tb = tanh b, ea = exp(-2 |a|), eb = exp(-2 |b|):
// the residual evaluates each of its five arguments' exponential and tangent once and
// shares them between the slopes, the saturations and the four differences.
double tanh_difference_from(double a, double b, double ta, double tb, double ea,
                            double eb) noexcept {
  if (std::signbit(a) != std::signbit(b)) return ta - tb;
  const double fa = std::fabs(a), fb = std::fabs(b);
  const bool a_smaller = fa < fb;
  const double m = a_smaller ? fa : fb;
  const double M = a_smaller ? fb : fa;
  const double em = a_smaller ? ea : eb;
  const double eM = a_smaller ? eb : ea;
  const double w = -2.0 * em * std::expm1(-2.0 * (M - m)) / ((1.0 + eM) * (1.0 + em));
  double d = fa >= fb ? w : -w;
  if (std::signbit(a)) d = -d;
  return d;
}

// The accurate residual; with a memo, the stage outputs' terms come from it when the
// outputs' bits match and go into it otherwise.
LadderResidual residual_precise(const LadderSolveInput& in, const double y[4],
                                LadderStageMemo* memo) noexcept {
  const double c = in.c;
  const double v[5] = {in.x - in.k * y[3], y[0], y[1], y[2], y[3]};
  std::uint64_t bits[4];
  for (int i = 0; i < 4; ++i) bits[i] = std::bit_cast<std::uint64_t>(y[i]);
  const bool hit = memo != nullptr && memo->valid && bits[0] == memo->y_bits[0] &&
                   bits[1] == memo->y_bits[1] && bits[2] == memo->y_bits[2] &&
                   bits[3] == memo->y_bits[3];
  double t[5], e[5], difference[4];
  t[0] = std::tanh(v[0]);
  e[0] = std::exp(-2.0 * std::fabs(v[0]));
  if (hit) {
    for (int i = 1; i < 5; ++i) {
      t[i] = memo->tanh[i - 1];
      e[i] = memo->exp[i - 1];
    }
    for (int i = 1; i < 4; ++i) difference[i] = memo->difference[i - 1];
  } else {
    for (int i = 1; i < 5; ++i) {
      t[i] = std::tanh(v[i]);
      e[i] = std::exp(-2.0 * std::fabs(v[i]));
    }
    for (int i = 1; i < 4; ++i)
      difference[i] = tanh_difference_from(v[i], v[i + 1], t[i], t[i + 1], e[i], e[i + 1]);
    if (memo != nullptr) {
      memo->valid = true;
      for (int i = 0; i < 4; ++i) {
        memo->y_bits[i] = bits[i];
        memo->tanh[i] = t[i + 1];
        memo->exp[i] = e[i + 1];
      }
      for (int i = 0; i < 3; ++i) memo->difference[i] = difference[i + 1];
    }
  }
  difference[0] = tanh_difference_from(v[0], v[1], t[0], t[1], e[0], e[1]);
  double slope[5], sigma[5];
  for (int i = 0; i < 5; ++i) {
    slope[i] = sech_squared_from(e[i]) * c + (1.0 - c);
    sigma[i] = t[i] * c + v[i] * (1.0 - c);
  }
  LadderResidual out{};
  for (int i = 0; i < 4; ++i) {
    const double drive = c * difference[i] + (v[i] - v[i + 1]) * (1.0 - c);
    out.r[i] = std::fma(-in.G, drive, y[i] - in.s[i]);
    out.diagonal[i] = slope[i + 1] * in.G + 1.0;
    out.scale[i] = std::fabs(in.G) * (std::fabs(sigma[i]) + std::fabs(sigma[i + 1])) +
                   std::fabs(y[i]) + std::fabs(in.s[i]);
  }
  for (int i = 0; i < 3; ++i) out.sub[i] = slope[i + 1] * in.G;
  out.corner = (in.G * in.k) * slope[0];
  return out;
}

LadderSolution closed_form(const LadderSolveInput& in, bool accurate) noexcept {
  const double G = in.G;
  const double a = G / (G + 1.0);
  const double b = G + 1.0;
  const double* s = in.s;
  const double S = ((((0.0 * a + s[0] / b) * a + s[1] / b) * a + s[2] / b) * a + s[3] / b);
  LadderSolution out{};
  out.y[0] = (in.x - S * in.k) / ((a * a) * (a * a) * in.k + 1.0) * a + s[0] / b;
  out.y[1] = a * out.y[0] + s[1] / b;
  out.y[2] = a * out.y[1] + s[2] / b;
  out.y[3] = a * out.y[2] + s[3] / b;
  out.iterations = 0;
  if (accurate) {
    const LadderResidual res = ladder_residual_precise(in, out.y);
    out.residual = largest_finite_magnitude(res.r);
    out.scaled_residual = scaled_max_ratio(res.r, res.scale);
  } else {
    out.residual = largest_magnitude(ladder_residual_basic(in, out.y).r);
  }
  return out;
}

// Forward substitution through the lower bidiagonal part, the corner folded in by
// one rank-one correction.
void newton_direction(const LadderResidual& res, double delta[4]) noexcept {
  double p[4], q[4];
  p[0] = -res.r[0] / res.diagonal[0];
  q[0] = res.corner / res.diagonal[0];
  for (int i = 1; i < 4; ++i) {
    p[i] = (res.sub[i - 1] * p[i - 1] - res.r[i]) / res.diagonal[i];
    q[i] = res.sub[i - 1] * q[i - 1] / res.diagonal[i];
  }
  const double lambda = p[3] / (q[3] + 1.0);
  for (int i = 0; i < 4; ++i) delta[i] = p[i] - q[i] * lambda;
}

template <bool Accurate>
LadderSolution newton(const LadderSolveInput& in, const double guess[4],
                      LadderStageMemo* memo) noexcept {
  const auto residual = [&](const double* y) {
    return Accurate ? residual_precise(in, y, memo) : ladder_residual_basic(in, y);
  };
  const auto measure = [](const LadderResidual& r) {
    return Accurate ? scaled_max_ratio(r.r, r.scale) : largest_magnitude(r.r);
  };
  const double tolerance = basic_tolerance(in.s);
  LadderSolution out{};
  for (int i = 0; i < 4; ++i) out.y[i] = guess[i];
  LadderResidual res = residual(out.y);
  double R = measure(res);
  for (int n = 0; n < 16; ++n) {
    if (n > 0) R = measure(res);
    const bool done = Accurate ? R <= kAccurateTolerance : tolerance >= R;
    if (done) {
      out.iterations = static_cast<std::uint8_t>(n);
      out.residual = Accurate ? largest_finite_magnitude(res.r) : R;
      if (Accurate) out.scaled_residual = R;
      return out;
    }
    double delta[4];
    newton_direction(res, delta);
    double h = 1.0;
    double trial[4];
    LadderResidual trial_res{};
    for (int attempt = 0; attempt < 9; ++attempt) {
      for (int i = 0; i < 4; ++i) trial[i] = out.y[i] + h * delta[i];
      trial_res = residual(trial);
      if (measure(trial_res) < R) break;
      h *= 0.5;
    }
    for (int i = 0; i < 4; ++i) out.y[i] = trial[i];
    res = trial_res;
  }
  out.iterations = 16;
  out.residual = Accurate ? largest_finite_magnitude(res.r) : measure(res);
  if (Accurate) out.scaled_residual = measure(res);
  return out;
}

void count(std::uint64_t& counter) noexcept {
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

double clamp_stage(double v) noexcept {
  return v < -1e6 ? -1e6 : (v > 1e6 ? 1e6 : v);
}

}  // namespace

double ladder_tanh_difference(double a, double b) noexcept {
  if (std::signbit(a) != std::signbit(b)) return std::tanh(a) - std::tanh(b);
  return tanh_difference_from(a, b, 0.0, 0.0, std::exp(-2.0 * std::fabs(a)),
                              std::exp(-2.0 * std::fabs(b)));
}

double scaled_max_ratio(const double r[4], const double e[4]) noexcept {
  double largest = 0.0;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(r[i]) || !std::isfinite(e[i])) return kInfinity;
    double ratio;
    if (e[i] == 0.0) {
      ratio = r[i] == 0.0 ? 0.0 : kInfinity;
    } else {
      ratio = std::fabs(r[i]) / e[i];
    }
    largest = i == 0 || ratio > largest ? ratio : largest;
  }
  return largest;
}

LadderResidual ladder_residual_basic(const LadderSolveInput& in, const double y[4]) noexcept {
  const double c = in.c;
  const double v[5] = {in.x - in.k * y[3], y[0], y[1], y[2], y[3]};
  double sigma[5], slope[5];
  for (int i = 0; i < 5; ++i) {
    if (c != 0.0) {
      const double t = std::tanh(v[i]);
      sigma[i] = t * c + v[i] * (1.0 - c);
      slope[i] = (1.0 - t * t) * c + (1.0 - c);
    } else {
      sigma[i] = v[i];
      slope[i] = 1.0;
    }
  }
  LadderResidual out{};
  for (int i = 0; i < 4; ++i) {
    out.r[i] = (y[i] - in.s[i]) - (sigma[i] - sigma[i + 1]) * in.G;
    out.diagonal[i] = slope[i + 1] * in.G + 1.0;
  }
  for (int i = 0; i < 3; ++i) out.sub[i] = slope[i + 1] * in.G;
  out.corner = in.k * in.G * slope[0];
  return out;
}

LadderResidual ladder_residual_precise(const LadderSolveInput& in, const double y[4]) noexcept {
  return residual_precise(in, y, nullptr);
}

LadderSolution solve_ladder_basic(const LadderSolveInput& input, const double guess[4]) noexcept {
  if (input.c == 0.0) return closed_form(input, false);
  return newton<false>(input, guess, nullptr);
}

LadderSolution solve_ladder_precise(const LadderSolveInput& input, const double guess[4]) noexcept {
  if (input.c == 0.0) return closed_form(input, true);
  return newton<true>(input, guess, nullptr);
}

LadderStepResult ladder_step(LadderFilter& f, double x, bool accurate) noexcept {
  LadderSolveInput in{};
  for (int i = 0; i < 4; ++i) in.s[i] = f.states[i];
  in.G = f.g;
  in.k = f.k;
  in.c = f.precision == 1 ? f.parameters.precise[kLadderSaturation]
                          : static_cast<double>(f.parameters.single[kLadderSaturation]);
  in.x = x;
  const LadderSolution solution =
      accurate ? (in.c == 0.0 ? closed_form(in, true) : newton<true>(in, f.outputs, &f.memo))
               : solve_ladder_basic(in, f.outputs);
  f.last_iterations = solution.iterations;
  f.last_residual = solution.residual;
  if (accurate) {
    if (!(solution.scaled_residual <= kAccurateTolerance)) count(f.solver_misses);
  } else if (!std::isfinite(solution.residual) || !(solution.residual <= basic_tolerance(in.s))) {
    count(f.solver_misses);
  }
  for (int i = 0; i < 4; ++i) {
    const double y = solution.y[i];
    const double s = f.states[i];
    const double next = 2.0 * y - s;
    if (accurate) {
      if (!std::isfinite(y)) {
        count(f.sanitized_values);
        f.outputs[i] = 0.0;
      } else {
        if (std::fabs(next) > 1e6 || std::fabs(y) > 1e6 || !std::isfinite(next))
          count(f.sanitized_values);
        f.outputs[i] = clamp_stage(y);
      }
      f.states[i] = std::isfinite(next) ? clamp_stage(next) : 0.0;
    } else {
      if (!std::isfinite(y) || !std::isfinite(next) || std::fabs(next) > 1e6 || std::fabs(y) > 1e6)
        count(f.sanitized_values);
      f.outputs[i] = !std::isfinite(y) || std::fabs(y) < 1e-30 ? 0.0 : clamp_stage(y);
      f.states[i] = !std::isfinite(next) || std::fabs(next) < 1e-30 ? 0.0 : clamp_stage(next);
    }
  }
  LadderStepResult out{};
  out.u = x - f.k * f.outputs[3];
  for (int i = 0; i < 4; ++i) out.y[i] = f.outputs[i];
  return out;
}

}  // namespace filter
