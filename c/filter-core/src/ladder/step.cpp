#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "filter/ladder_filter.h"
#include "filter/vector_math.h"
#include "ladder/lanes.h"
#include "ladder/solver_limits.h"

namespace filter {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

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
  return (largest_magnitude(s) + 1.0) * kLadderBasicToleranceScale;
}

// sech^2 v from e = exp(-2 |v|).
double sech_squared_from(double e) noexcept {
  return 4.0 * e / ((1.0 + e) * (1.0 + e));
}

// Two binary64 lanes: each lane of an operation rounds as the scalar operation does, so
// pairing independent divisions keeps their bits and halves the divider's work.
using Pair = double __attribute__((vector_size(16)));

// The terms of one solve's residuals that do not depend on the stage outputs.
struct ResidualTerms {
  const double* s;
  double x;
  double k;
  double G;
  double c;
  double linear;       // 1 - c, the linear share of each stage
  double magnitude_G;  // |G|
  double corner_gain;  // G k
};

ResidualTerms terms_of(const LadderSolveInput& in) noexcept {
  return {in.s, in.x, in.k, in.G, in.c, 1.0 - in.c, std::fabs(in.G), in.G * in.k};
}

// sigma'(v_i) = sech^2 v_i c + (1 - c) for the five arguments, from e_i = exp(-2 |v_i|).
void slopes_from(const double e[5], const ResidualTerms& t, double slope[5]) noexcept {
  for (int i = 0; i < 4; i += 2) {
    const Pair ei = {e[i], e[i + 1]};
    const Pair sech_squared = 4.0 * ei / ((1.0 + ei) * (1.0 + ei));
    slope[i] = sech_squared[0] * t.c + t.linear;
    slope[i + 1] = sech_squared[1] * t.c + t.linear;
  }
  slope[4] = sech_squared_from(e[4]) * t.c + t.linear;
}

// The expm1 argument of tanh(a) - tanh(b) for one sign: -2 (M - m), M and m the larger and
// smaller of |a| and |b|.
[[gnu::always_inline]] inline double difference_argument(double a, double b) noexcept {
  const double fa = std::fabs(a), fb = std::fabs(b);
  return fa < fb ? -2.0 * (fb - fa) : -2.0 * (fa - fb);
}

// tanh(a) - tanh(b) given ta = tanh a, tb = tanh b, ea = exp(-2 |a|), eb = exp(-2 |b|) and
// x = expm1 of difference_argument(a, b): the residual evaluates each of its five
// arguments' exponential and tangent once and shares them between the slopes, the
// saturations and the four differences.
[[gnu::always_inline]] inline double tanh_difference_from(double a, double b, double ta, double tb,
                                                          double ea, double eb, double x) noexcept {
  if (std::signbit(a) != std::signbit(b)) return ta - tb;
  const double fa = std::fabs(a), fb = std::fabs(b);
  const bool a_smaller = fa < fb;
  const double em = a_smaller ? ea : eb;
  const double eM = a_smaller ? eb : ea;
  const double w = -2.0 * em * x / ((1.0 + eM) * (1.0 + em));
  double d = fa >= fb ? w : -w;
  if (std::signbit(a)) d = -d;
  return d;
}

// The stage outputs' tangents and exponentials into t[1..4], e[1..4] and, when the
// outputs' bits match the memo, their neighbour differences into difference[1..3]: true
// then. Otherwise the terms are evaluated (four lanes a call) and the bits go into the
// memo; the caller adds the differences with remember_differences.
bool stage_terms(const double y[4], LadderStageMemo* memo, double t[5], double e[5],
                 double difference[4]) noexcept {
  std::uint64_t bits[4];
  for (int i = 0; i < 4; ++i) bits[i] = std::bit_cast<std::uint64_t>(y[i]);
  const bool hit = memo != nullptr && memo->valid && bits[0] == memo->y_bits[0] &&
                   bits[1] == memo->y_bits[1] && bits[2] == memo->y_bits[2] &&
                   bits[3] == memo->y_bits[3];
  if (hit) {
    for (int i = 1; i < 5; ++i) {
      t[i] = memo->tanh[i - 1];
      e[i] = memo->exp[i - 1];
    }
    for (int i = 1; i < 4; ++i) difference[i] = memo->difference[i - 1];
    return true;
  }
  double arguments[4];
  for (int i = 0; i < 4; ++i) arguments[i] = -2.0 * std::fabs(y[i]);
  tanh4(y, t + 1);
  exp4(arguments, e + 1);
  if (memo == nullptr) return false;
  memo->valid = true;
  for (int i = 0; i < 4; ++i) {
    memo->y_bits[i] = bits[i];
    memo->tanh[i] = t[i + 1];
    memo->exp[i] = e[i + 1];
  }
  return false;
}

// Every field of the accurate residual at y from its five arguments v = (u, y1..y4), their
// tangents t, exponentials e = exp(-2 |v|) and neighbour differences t_i - t_(i+1).
[[gnu::always_inline]] inline void residual_from_terms(const ResidualTerms& in, const double y[4],
                                                       const double v[5], const double t[5],
                                                       const double e[5],
                                                       const double difference[4],
                                                       LadderResidual& out) noexcept {
  const double c = in.c;
  double slope[5], sigma[5];
  slopes_from(e, in, slope);
  for (int i = 0; i < 5; ++i) sigma[i] = t[i] * c + v[i] * in.linear;
  for (int i = 0; i < 4; ++i) {
    const double drive = c * difference[i] + (v[i] - v[i + 1]) * in.linear;
    out.r[i] = std::fma(-in.G, drive, y[i] - in.s[i]);
    out.diagonal[i] = slope[i + 1] * in.G + 1.0;
    out.scale[i] = in.magnitude_G * (std::fabs(sigma[i]) + std::fabs(sigma[i + 1])) +
                   std::fabs(y[i]) + std::fabs(in.s[i]);
  }
  for (int i = 0; i < 3; ++i) out.sub[i] = slope[i + 1] * in.G;
  out.corner = in.corner_gain * slope[0];
}

// The accurate residual at y into `out`, every field written; with a memo, the stage
// outputs' terms come from it when the outputs' bits match and go into it otherwise.
// Every tangent and expm1 goes through the four-lane forms (even for one lane they cost
// less than the scalar functions), the stage outputs' exponentials too; the input stage's
// one exponential is the scalar exp, which costs less than a four-lane call. Each term
// always takes the same road, so the memo never changes a value.
void residual_precise(const ResidualTerms& in, const double y[4], LadderStageMemo* memo,
                      LadderResidual& out) noexcept {
  const double v[5] = {in.x - in.k * y[3], y[0], y[1], y[2], y[3]};
  double t[5], e[5], difference[4];
  double lanes[4], values[4];
  for (int i = 0; i < 4; ++i) lanes[i] = v[0];
  tanh4(lanes, values);
  t[0] = values[0];
  e[0] = std::exp(-2.0 * std::fabs(v[0]));
  if (stage_terms(y, memo, t, e, difference)) {
    for (int i = 0; i < 4; ++i) lanes[i] = difference_argument(v[0], v[1]);
    expm1_4(lanes, values);
    difference[0] = tanh_difference_from(v[0], v[1], t[0], t[1], e[0], e[1], values[0]);
  } else {
    for (int i = 0; i < 4; ++i) lanes[i] = difference_argument(v[i], v[i + 1]);
    expm1_4(lanes, values);
    for (int i = 0; i < 4; ++i)
      difference[i] =
          tanh_difference_from(v[i], v[i + 1], t[i], t[i + 1], e[i], e[i + 1], values[i]);
    if (memo != nullptr) {
      for (int i = 0; i < 3; ++i) memo->difference[i] = difference[i + 1];
    }
  }
  residual_from_terms(in, y, v, t, e, difference, out);
}

// max |r_i| / e_i under scaled_max_ratio's rules, the four divisions in two pairs.
[[gnu::always_inline]] inline double scaled_ratio(const double r[4], const double e[4]) noexcept {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(r[i]) || !std::isfinite(e[i])) return kInfinity;
  }
  double quotient[4];
  for (int i = 0; i < 4; i += 2) {
    const Pair q = Pair{std::fabs(r[i]), std::fabs(r[i + 1])} / Pair{e[i], e[i + 1]};
    quotient[i] = q[0];
    quotient[i + 1] = q[1];
  }
  double largest = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double ratio = e[i] == 0.0 ? (r[i] == 0.0 ? 0.0 : kInfinity) : quotient[i];
    largest = i == 0 || ratio > largest ? ratio : largest;
  }
  return largest;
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
    out.scaled_residual = scaled_ratio(res.r, res.scale);
  } else {
    out.residual = largest_magnitude(ladder_residual_basic(in, out.y).r);
  }
  return out;
}

// Forward substitution through the lower bidiagonal part, the corner folded in by
// one rank-one correction. The step p and the corner's column q share each row's
// divisor, so their divisions go in one pair (q's lane subtracts +0, which changes no
// value).
[[gnu::always_inline]] inline void newton_direction(const LadderResidual& res,
                                                    double delta[4]) noexcept {
  double p[4], q[4];
  Pair pq = Pair{-res.r[0], res.corner} / res.diagonal[0];
  p[0] = pq[0];
  q[0] = pq[1];
  for (int i = 1; i < 4; ++i) {
    pq = (res.sub[i - 1] * pq - Pair{res.r[i], 0.0}) / res.diagonal[i];
    p[i] = pq[0];
    q[i] = pq[1];
  }
  const double lambda = p[3] / (q[3] + 1.0);
  for (int i = 0; i < 4; ++i) delta[i] = p[i] - q[i] * lambda;
}

// Damped Newton from `guess`: at most kLadderNewtonSteps steps, each trying up to
// kLadderStepTrials points, its length halved after each trial whose measure does not fall.
// The residual of the accepted trial, and its measure, carry over to the next step.
template <bool Accurate>
LadderSolution newton(const LadderSolveInput& in, const double guess[4],
                      LadderStageMemo* memo) noexcept {
  const ResidualTerms terms = terms_of(in);
  const auto evaluate = [&](const double* y, LadderResidual& into) {
    if constexpr (Accurate) {
      residual_precise(terms, y, memo, into);
    } else {
      into = ladder_residual_basic(in, y);
    }
  };
  const auto measure = [](const LadderResidual& r) {
    return Accurate ? scaled_ratio(r.r, r.scale) : largest_magnitude(r.r);
  };
  const double tolerance = basic_tolerance(in.s);
  LadderSolution out;
  out.scaled_residual = 0.0;
  for (int i = 0; i < 4; ++i) out.y[i] = guess[i];
  // The current residual and a trial's; an accepted trial swaps them.
  LadderResidual buffers[2];
  LadderResidual* res = &buffers[0];
  LadderResidual* trial_res = &buffers[1];
  evaluate(out.y, *res);
  double R = measure(*res);
  int n = 0;
  for (; n < kLadderNewtonSteps; ++n) {
    const bool done = Accurate ? R <= kLadderAccurateTolerance : tolerance >= R;
    if (done) break;
    double delta[4];
    newton_direction(*res, delta);
    double h = 1.0;
    double trial[4];
    double trial_measure = 0.0;
    for (int attempt = 0; attempt < kLadderStepTrials; ++attempt) {
      for (int i = 0; i < 4; ++i) trial[i] = out.y[i] + h * delta[i];
      evaluate(trial, *trial_res);
      trial_measure = measure(*trial_res);
      if (trial_measure < R) break;
      h *= kLadderStepShrink;
    }
    for (int i = 0; i < 4; ++i) out.y[i] = trial[i];
    std::swap(res, trial_res);
    R = trial_measure;
  }
  out.iterations = static_cast<std::uint8_t>(n);
  out.residual = Accurate ? largest_finite_magnitude(res->r) : R;
  if (Accurate) out.scaled_residual = R;
  return out;
}

void count(std::uint64_t& counter) noexcept {
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

}  // namespace

double ladder_tanh_difference(double a, double b) noexcept {
  if (std::signbit(a) != std::signbit(b)) return std::tanh(a) - std::tanh(b);
  return tanh_difference_from(a, b, 0.0, 0.0, std::exp(-2.0 * std::fabs(a)),
                              std::exp(-2.0 * std::fabs(b)), std::expm1(difference_argument(a, b)));
}

double scaled_max_ratio(const double r[4], const double e[4]) noexcept {
  return scaled_ratio(r, e);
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
  LadderResidual out;
  residual_precise(terms_of(in), y, nullptr, out);
  return out;
}

LadderSolution solve_ladder_basic(const LadderSolveInput& input, const double guess[4]) noexcept {
  if (input.c == 0.0) return closed_form(input, false);
  return newton<false>(input, guess, nullptr);
}

LadderSolution solve_ladder_precise(const LadderSolveInput& input, const double guess[4]) noexcept {
  if (input.c == 0.0) return closed_form(input, true);
  return newton<true>(input, guess, nullptr);
}

namespace {

double saturation_of(const LadderFilter& f) noexcept {
  return f.precision == 1 ? f.parameters.precise[kLadderSaturation]
                          : static_cast<double>(f.parameters.single[kLadderSaturation]);
}

LadderSolveInput solve_input_of(const LadderFilter& f, double x) noexcept {
  LadderSolveInput in{};
  for (int i = 0; i < 4; ++i) in.s[i] = f.states[i];
  in.G = f.g;
  in.k = f.k;
  in.c = saturation_of(f);
  in.x = x;
  return in;
}

// Checks and sanitises a solution and advances the states.
LadderStepResult finish_step(LadderFilter& f, const LadderSolveInput& in,
                             const LadderSolution& solution, bool accurate) noexcept {
  f.last_iterations = solution.iterations;
  f.last_residual = solution.residual;
  if (accurate) {
    if (!(solution.scaled_residual <= kLadderAccurateTolerance)) count(f.solver_misses);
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
        if (std::fabs(next) > kLadderValueLimit || std::fabs(y) > kLadderValueLimit ||
            !std::isfinite(next))
          count(f.sanitized_values);
        f.outputs[i] = clamp_ladder_value(y);
      }
      f.states[i] = std::isfinite(next) ? clamp_ladder_value(next) : 0.0;
    } else {
      if (!std::isfinite(y) || !std::isfinite(next) || std::fabs(next) > kLadderValueLimit ||
          std::fabs(y) > kLadderValueLimit)
        count(f.sanitized_values);
      f.outputs[i] =
          !std::isfinite(y) || std::fabs(y) < kLadderFlushBelow ? 0.0 : clamp_ladder_value(y);
      f.states[i] = !std::isfinite(next) || std::fabs(next) < kLadderFlushBelow
                        ? 0.0
                        : clamp_ladder_value(next);
    }
  }
  LadderStepResult out{};
  out.u = in.x - f.k * f.outputs[3];
  for (int i = 0; i < 4; ++i) out.y[i] = f.outputs[i];
  return out;
}

}  // namespace

LadderStepResult ladder_step(LadderFilter& f, double x, bool accurate) noexcept {
  const LadderSolveInput in = solve_input_of(f, x);
  const LadderSolution solution =
      accurate ? (in.c == 0.0 ? closed_form(in, true) : newton<true>(in, f.outputs, &f.memo))
               : solve_ladder_basic(in, f.outputs);
  return finish_step(f, in, solution, accurate);
}

void step_lanes(LadderFilter* const filters[], const double x[], LadderStepResult steps[],
                LadderOutputsPrecise taps[], std::size_t count) noexcept {
  // The AVX2 build of the kernel runs on the vector math's wide road and the baseline build
  // on the scalar one: each calls its road's math functions itself, so the build must follow
  // the road. Both give the same bits.
  const bool wide = vector_math_wide();
  void (*const step_four)(LaneSteps&) noexcept =
      wide ? ladder_lanes_avx2::step : ladder_lanes_baseline::step;
  void (*const step_pair)(LaneSteps&, LaneSteps&) noexcept =
      wide ? ladder_lanes_avx2::step_pair : ladder_lanes_baseline::step_pair;
  // A group ready to step waits for the next one, so that the two solves run side by side.
  LaneSteps groups[2];
  LaneSteps* waiting = nullptr;
  for (std::size_t first = 0; first < count; first += 4) {
    const std::size_t lanes = count - first < 4 ? count - first : 4;
    // A vector call costs about what two solves cost alone: it runs with two to four
    // saturating filters (the lanes beyond them padding, which cost no math call); otherwise
    // each filter steps alone (a linear one has its closed form), with the same bits either
    // way.
    LaneSteps& four = waiting == &groups[0] ? groups[1] : groups[0];
    bool lockstep = lanes >= 2;
    for (std::size_t j = 0; j < lanes && lockstep; ++j) {
      four.filter[j] = filters[first + j];
      four.x[j] = x[first + j];
      four.c[j] = saturation_of(*filters[first + j]);
      lockstep = four.c[j] != 0.0;
    }
    if (lockstep) {
      for (std::size_t j = lanes; j < 4; ++j) {
        four.filter[j] = four.filter[0];
        four.x[j] = four.x[0];
        four.c[j] = four.c[0];
      }
      four.lanes = static_cast<int>(lanes);
      four.step = steps == nullptr ? nullptr : steps + first;
      four.taps = taps == nullptr ? nullptr : taps + first;
      if (waiting == nullptr) {
        waiting = &four;
      } else {
        step_pair(*waiting, four);
        waiting = nullptr;
      }
      continue;
    }
    for (std::size_t j = first; j < first + lanes; ++j) {
      const LadderStepResult step = ladder_step(*filters[j], x[j], true);
      if (steps != nullptr) steps[j] = step;
      if (taps != nullptr) taps[j] = ladder_taps(step);
    }
  }
  if (waiting != nullptr) step_four(*waiting);
}

void ladder_step_lanes(LadderFilter* const filters[], const double x[], LadderStepResult out[],
                       std::size_t count) noexcept {
  step_lanes(filters, x, out, nullptr, count);
}

}  // namespace filter
