#include "filter/ladder_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filter/state_variable_filter.h"
#include "filter/vector_math.h"
#include "ladder/lanes.h"
#include "scipy_reference.h"
#include "testing/allocation_counter.h"

namespace filter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

TEST(LadderFilter, ConstructionClampsTheRateAndSetsDefaults) {
  struct Case {
    float fs;
    double rate;
  } cases[] = {{44100, 44100}, {2000000, 1536000}, {kNaNf, 48000}, {100, 8000}};
  for (const Case& c : cases) {
    const LadderFilter f(c.fs);
    EXPECT_EQ(f.sample_rate, c.rate);
    EXPECT_EQ(f.precision, 0u);
    EXPECT_EQ(f.parameters.single[kLadderCutoff], 1200.0f);
    EXPECT_EQ(f.parameters.single[kLadderResonance], 0.2f);
    EXPECT_EQ(f.parameters.single[kLadderSaturation], 1.0f);
    EXPECT_EQ(f.k, 0.800000011920929);
    EXPECT_EQ(f.input_gain, 1.0);
    EXPECT_EQ(f.g, std::tan(3.141592653589793 * 1200.0 / c.rate));
  }
}

TEST(LadderFilter, ParametersAreSanitisedInBothForms) {
  struct Case {
    std::array<double, 5> in;
    std::array<double, 5> stored;
    double k, gain;
  } cases[] = {
      {{50000, 2, 48, 0.5, 0}, {21600, 1.25, 36, 0.5, 0}, 5, std::pow(10.0, 36.0 / 20.0)},
      {{5, -1, -100, 2, 7}, {20, 0, -24, 1, 1}, 0, std::pow(10.0, -24.0 / 20.0)},
      {{kNaN, kNaN, kNaN, kNaN, kNaN}, {1200, 0.20000000298023224, 0, 1, 0}, 0.800000011920929, 1},
      {{1000, 1, 0, 0, 1}, {1000, 1, 0, 0, 1}, 4, 5},
  };
  for (const Case& c : cases) {
    LadderFilter single(48000), precise(48000);
    std::array<float, 5> in32;
    for (int i = 0; i < 5; ++i) in32[i] = static_cast<float>(c.in[i]);
    single.apply_parameters(in32);
    precise.apply_parameters_precise(c.in);
    EXPECT_EQ(single.precision, 0u);
    EXPECT_EQ(precise.precision, 1u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(single.parameters.single[i], static_cast<float>(c.stored[i])) << i;
      EXPECT_EQ(precise.parameters.precise[i], c.stored[i]) << i;
    }
    for (const LadderFilter* f : {&single, &precise}) {
      EXPECT_EQ(f->k, c.k);
      EXPECT_NEAR(f->input_gain, c.gain, 1e-12 * c.gain);
      EXPECT_EQ(f->g, std::tan(3.141592653589793 * c.stored[0] / 48000.0));
    }
  }
}

// Planted coefficients show whether anything was evaluated.
TEST(LadderFilter, CoefficientsAreEvaluatedOnChangeAndAfterEverySwitchOfForm) {
  LadderFilter f(48000);
  const std::array<float, 5> set{3000, 0.5f, 6, 1, 0.5f};
  f.apply_parameters(set);
  f.g = f.k = f.input_gain = -7.0;
  f.apply_parameters(set);
  EXPECT_EQ(f.g, -7.0);
  EXPECT_EQ(f.k, -7.0);
  std::array<double, 5> wide;
  for (int i = 0; i < 5; ++i) wide[i] = set[i];
  f.apply_parameters_precise(wide);
  EXPECT_EQ(f.g, std::tan(3.141592653589793 * 3000.0 / 48000.0));
  EXPECT_EQ(f.k, 2.0);
  f.g = f.k = -7.0;
  f.apply_parameters_precise(wide);
  EXPECT_EQ(f.g, -7.0);
  f.apply_parameters(set);
  EXPECT_EQ(f.g, std::tan(3.141592653589793 * 3000.0 / 48000.0));
  EXPECT_EQ(f.k, 2.0);
  f.g = -7.0;
  f.apply_parameters({3000, 0.25f, 6, 1, 0.5f});
  EXPECT_EQ(f.g, -7.0);  // only the gains changed
  EXPECT_EQ(f.k, 1.0);
}

// A held binary64 apply follows only the cutoff while the other four values keep their
// bits and the form holds; each step changes one thing the coefficients follow and must
// leave what a fresh filter given the same values holds.
TEST(LadderFilter, AHeldPreciseApplyFollowsEachChangeAsAFreshOneDoes) {
  struct Step {
    const char* what;
    std::array<double, 5> values;
    bool single_first;  // an apply of the binary32 form (other values) comes first
  } steps[] = {
      {"first", {900, 0.7, 6, 1, 0.5}, false},
      {"held", {900, 0.7, 6, 1, 0.5}, false},
      {"the cutoff", {1300, 0.7, 6, 1, 0.5}, false},
      {"the resonance", {1300, 0.9, 6, 1, 0.5}, false},
      {"the drive", {1300, 0.9, 9, 1, 0.5}, false},
      {"the saturation", {1300, 0.9, 9, 0.25, 0.5}, false},
      {"the compensation", {1300, 0.9, 9, 0.25, 1}, false},
      {"a drive of -0", {1300, 0.9, -0.0, 0.25, 1}, false},
      {"a drive of +0", {1300, 0.9, 0.0, 0.25, 1}, false},
      {"a NaN resonance", {1300, kNaN, 0.0, 0.25, 1}, false},
      {"a cutoff beyond the top", {90000, kNaN, 0.0, 0.25, 1}, false},
      {"a cutoff of NaN", {kNaN, kNaN, 0.0, 0.25, 1}, false},
      {"after the other form", {kNaN, kNaN, 0.0, 0.25, 1}, true},
      {"the cutoff after the other form", {2000, kNaN, 0.0, 0.25, 1}, true},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  LadderFilter held(48000);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.single_first) held.apply_parameters({5000, 0.1f, -6, 0.5f, 0});
    held.apply_parameters_precise(s.values);
    LadderFilter fresh(48000);
    fresh.apply_parameters_precise(s.values);
    EXPECT_EQ(held.precision, 1u);
    EXPECT_EQ(bits(held.g), bits(fresh.g));
    EXPECT_EQ(bits(held.k), bits(fresh.k));
    EXPECT_EQ(bits(held.input_gain), bits(fresh.input_gain));
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(bits(held.parameters.precise[i]), bits(fresh.parameters.precise[i])) << i;
  }
}

// The blend the binary64 node keeps for a held slope gives the response's bits.
TEST(LadderSlope, TheKeptBlendGivesTheResponseBitForBit) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> tap(-2.0, 2.0);
  LadderOutputsPrecise v;
  for (double& x : v) x = tap(random);
  const double slopes[] = {kNaN, -INFINITY, 0,  6,    6.000000000000001,  9,  11.999999999999998,
                           12,   15.3,      18, 21.7, 23.999999999999996, 24, 1000};
  for (const LadderMode mode : {LadderMode::Lowpass, LadderMode::Highpass}) {
    for (const double slope : slopes) {
      const double want = ladder_slope_response(v, mode, slope);
      EXPECT_EQ(
          std::bit_cast<std::uint64_t>(ladder_blended_response(v, ladder_slope_blend(mode, slope))),
          std::bit_cast<std::uint64_t>(want))
          << slope << " mode " << static_cast<int>(mode);
    }
  }
}

TEST(LadderSlope, BlendsNeighbouringPoleCounts) {
  LadderOutputsPrecise v{1, 2, 4, 8, -1, -2, -4, -8, 100, 200};
  LadderOutputs vf;
  for (int i = 0; i < 10; ++i) vf[i] = static_cast<float>(v[i]);
  struct Case {
    double slope;
    LadderMode mode;
    double expected;
  } cases[] = {{6, LadderMode::Lowpass, 1},    {12, LadderMode::Lowpass, 2},
               {18, LadderMode::Lowpass, 4},   {24, LadderMode::Lowpass, 8},
               {9, LadderMode::Lowpass, 1.5},  {21, LadderMode::Highpass, -6},
               {kNaN, LadderMode::Lowpass, 8}, {kNaN, LadderMode::Highpass, -8},
               {0, LadderMode::Highpass, -1},  {1000, LadderMode::Lowpass, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(ladder_slope_response(v, c.mode, c.slope), c.expected) << c.slope;
    EXPECT_EQ(ladder_slope_response(vf, c.mode, static_cast<float>(c.slope)),
              static_cast<float>(c.expected))
        << c.slope;
  }
}

TEST(LadderStep, TanhDifferenceKeepsWhatPlainSubtractionLoses) {
  EXPECT_EQ(std::tanh(20.0) - std::tanh(20.000001), 0.0);
  EXPECT_NEAR(ladder_tanh_difference(20.0, 20.000001), -1.6993e-23, 1e-27);
  EXPECT_NEAR(ladder_tanh_difference(-20.0, -20.000001), 1.6993e-23, 1e-27);
  for (double a : {0.0, -0.0, 0.3, -5.0, 30.0}) EXPECT_EQ(ladder_tanh_difference(a, a), 0.0);
  struct Case {
    double a, b;
  } cases[] = {{0.5, 0.25}, {0.25, 0.5}, {-0.5, -0.25}, {-0.25, 0.75}, {3.0, -2.0}, {1e-3, 2e-3}};
  for (const Case& c : cases)
    EXPECT_NEAR(ladder_tanh_difference(c.a, c.b), std::tanh(c.a) - std::tanh(c.b), 1e-16)
        << c.a << " " << c.b;
}

// The accurate form's functions, one value at a time: the scalar functions, or the
// platform's four-lane forms (each lane its own, so any packing gives these bits).
template <void (*F)(const double*, double*) noexcept>
double one_lane(double x) {
  const double in[4] = {x, x, x, x};
  double out[4];
  F(in, out);
  return out[0];
}
struct Functions {
  double (*tanh)(double);
  double (*exp)(double);
  double (*expm1)(double);
};
constexpr Functions kScalar = {[](double x) { return std::tanh(x); },
                               [](double x) { return std::exp(x); },
                               [](double x) { return std::expm1(x); }};
constexpr Functions kLanes = {one_lane<tanh4>, one_lane<exp4>, one_lane<expm1_4>};

// The residual shares each argument's exponential and tangent between its slopes,
// saturations and differences; it must keep the bits of evaluating every term on its
// own, which is what this reference does: the input stage's exponential by the scalar
// exp, every other term by the four-lane forms. `fa` gives a's terms, `fb` b's terms and
// the difference's expm1.
double reference_tanh_difference(double a, double b, const Functions& fa = kScalar,
                                 const Functions& fb = kScalar) {
  if (std::signbit(a) != std::signbit(b)) return fa.tanh(a) - fb.tanh(b);
  const double fa_ = std::fabs(a), fb_ = std::fabs(b);
  const bool a_smaller = fa_ < fb_;
  const double m = a_smaller ? fa_ : fb_;
  const double M = a_smaller ? fb_ : fa_;
  const double em = a_smaller ? fa.exp(-2.0 * m) : fb.exp(-2.0 * m);
  const double eM = a_smaller ? fb.exp(-2.0 * M) : fa.exp(-2.0 * M);
  const double w = -2.0 * em * fb.expm1(-2.0 * (M - m)) / ((1.0 + eM) * (1.0 + em));
  double d = fa_ >= fb_ ? w : -w;
  if (std::signbit(a)) d = -d;
  return d;
}

LadderResidual reference_residual(const LadderSolveInput& in, const double y[4]) {
  const double c = in.c;
  const double v[5] = {in.x - in.k * y[3], y[0], y[1], y[2], y[3]};
  constexpr Functions kInputStage = {kLanes.tanh, kScalar.exp, kLanes.expm1};
  const auto functions = [&](int i) -> const Functions& { return i == 0 ? kInputStage : kLanes; };
  double slope[5], sigma[5];
  for (int i = 0; i < 5; ++i) {
    const double e = functions(i).exp(-2.0 * std::fabs(v[i]));
    slope[i] = 4.0 * e / ((1.0 + e) * (1.0 + e)) * c + (1.0 - c);
    sigma[i] = functions(i).tanh(v[i]) * c + v[i] * (1.0 - c);
  }
  LadderResidual out{};
  for (int i = 0; i < 4; ++i) {
    const double drive =
        c * reference_tanh_difference(v[i], v[i + 1], functions(i), functions(i + 1)) +
        (v[i] - v[i + 1]) * (1.0 - c);
    out.r[i] = std::fma(-in.G, drive, y[i] - in.s[i]);
    out.diagonal[i] = slope[i + 1] * in.G + 1.0;
    out.scale[i] = std::fabs(in.G) * (std::fabs(sigma[i]) + std::fabs(sigma[i + 1])) +
                   std::fabs(y[i]) + std::fabs(in.s[i]);
  }
  for (int i = 0; i < 3; ++i) out.sub[i] = slope[i + 1] * in.G;
  out.corner = (in.G * in.k) * slope[0];
  return out;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(LadderStep, PreciseResidualKeepsTheBitsOfTermByTermEvaluation) {
  std::mt19937_64 rng(7);
  const double specials[] = {0.0,     -0.0, 1e-300,
                             -4e-320, 18.0, -19.5,
                             400.0,   kNaN, std::numeric_limits<double>::infinity()};
  const auto pick = [&](double spread) {
    if (rng() % 8 == 0) return specials[rng() % std::size(specials)];
    return std::uniform_real_distribution<double>(-spread, spread)(rng);
  };
  for (int n = 0; n < 20000; ++n) {
    const double spread = n % 3 == 0 ? 0.01 : (n % 3 == 1 ? 2.0 : 40.0);
    LadderSolveInput in{};
    double y[4];
    for (int i = 0; i < 4; ++i) {
      in.s[i] = pick(spread);
      y[i] = n % 5 == 0 ? in.s[i] : pick(spread);  // equal neighbours: zero differences
    }
    in.G = std::uniform_real_distribution<double>(0.0, 3.0)(rng);
    in.k = std::uniform_real_distribution<double>(0.0, 5.0)(rng);
    in.c = n % 4 == 0 ? 1.0 : std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    in.x = pick(spread);
    const LadderResidual got = ladder_residual_precise(in, y);
    const LadderResidual want = reference_residual(in, y);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(same_bits(got.r[i], want.r[i])) << n << " r" << i;
      ASSERT_TRUE(same_bits(got.diagonal[i], want.diagonal[i])) << n << " d" << i;
      ASSERT_TRUE(same_bits(got.scale[i], want.scale[i])) << n << " e" << i;
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(same_bits(got.sub[i], want.sub[i])) << n;
    ASSERT_TRUE(same_bits(got.corner, want.corner)) << n;
    ASSERT_TRUE(
        same_bits(ladder_tanh_difference(in.x, y[0]), reference_tanh_difference(in.x, y[0])))
        << n;
    // The step trusts the solution's scaled residual instead of evaluating it again.
    const LadderSolution solution = solve_ladder_precise(in, y);
    const LadderResidual at = ladder_residual_precise(in, solution.y);
    ASSERT_TRUE(same_bits(solution.scaled_residual, scaled_max_ratio(at.r, at.scale))) << n;
  }
}

// The damped Newton iteration written plainly, one scalar operation at a time: the
// solver pairs its divisions and carries residuals and measures between steps, and
// must keep these bits. Counts the line-search halvings and the solves that used all
// sixteen steps, so that the table can show it reached both.
struct ReferenceSolve {
  LadderSolution solution{};
  int halvings = 0;
};

ReferenceSolve reference_solve(const LadderSolveInput& in, const double guess[4]) {
  ReferenceSolve out;
  double y[4];
  for (int i = 0; i < 4; ++i) y[i] = guess[i];
  LadderResidual res = reference_residual(in, y);
  int n = 0;
  for (; n < 16 && !(scaled_max_ratio(res.r, res.scale) <= 0x1p-46); ++n) {
    const double R = scaled_max_ratio(res.r, res.scale);
    double p[4], q[4];
    p[0] = -res.r[0] / res.diagonal[0];
    q[0] = res.corner / res.diagonal[0];
    for (int i = 1; i < 4; ++i) {
      p[i] = (res.sub[i - 1] * p[i - 1] - res.r[i]) / res.diagonal[i];
      q[i] = res.sub[i - 1] * q[i - 1] / res.diagonal[i];
    }
    const double lambda = p[3] / (q[3] + 1.0);
    double h = 1.0, trial[4];
    for (int attempt = 0; attempt < 9; ++attempt) {
      for (int i = 0; i < 4; ++i) trial[i] = y[i] + h * (p[i] - q[i] * lambda);
      res = reference_residual(in, trial);
      if (scaled_max_ratio(res.r, res.scale) < R) break;
      h *= 0.5;
      ++out.halvings;
    }
    for (int i = 0; i < 4; ++i) y[i] = trial[i];
  }
  for (int i = 0; i < 4; ++i) out.solution.y[i] = y[i];
  out.solution.iterations = static_cast<std::uint8_t>(n);
  out.solution.scaled_residual = scaled_max_ratio(res.r, res.scale);
  double largest = 0.0;
  for (int i = 0; i < 4; ++i)
    largest = std::isfinite(res.r[i]) ? std::max(largest, std::fabs(res.r[i])) : INFINITY;
  out.solution.residual = largest;
  return out;
}

TEST(LadderStep, NewtonSolutionsKeepTheBitsOfThePlainIteration) {
  struct Case {
    double spread;  // of the states, the input and the guess
    double G, k, c;
  } cases[] = {{0.01, 0.05, 0.8, 1.0}, {1.5, 0.6, 3.0, 0.7},   {8.0, 2.5, 4.8, 1.0},
               {40.0, 3.0, 5.0, 1.0},  {300.0, 0.9, 5.0, 0.3}, {2.0, 1e-3, 0.0, 0.05}};
  std::mt19937_64 rng(11);
  int halvings = 0, exhausted = 0;
  for (const Case& k : cases) {
    for (int n = 0; n < 400; ++n) {
      std::uniform_real_distribution<double> pick(-k.spread, k.spread);
      LadderSolveInput in{};
      double guess[4];
      for (int i = 0; i < 4; ++i) {
        in.s[i] = pick(rng);
        guess[i] = pick(rng);
      }
      in.G = k.G;
      in.k = k.k;
      in.c = k.c;
      in.x = n % 50 == 0 ? kNaN : pick(rng);
      const ReferenceSolve want = reference_solve(in, guess);
      const LadderSolution got = solve_ladder_precise(in, guess);
      halvings += want.halvings;
      exhausted += want.solution.iterations == 16;
      ASSERT_EQ(got.iterations, want.solution.iterations) << k.spread << " " << n;
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(same_bits(got.y[i], want.solution.y[i])) << n;
      ASSERT_TRUE(same_bits(got.residual, want.solution.residual)) << n;
      ASSERT_TRUE(same_bits(got.scaled_residual, want.solution.scaled_residual)) << n;
    }
  }
  EXPECT_GT(halvings, 0);
  EXPECT_GT(exhausted, 0);
}

// The step carries the stage outputs' terms from one sample's last residual to the next
// sample's first; a filter that forgets them before every sample must follow it bit for
// bit, through saturation, resonance, silence and changes of cutoff and saturation.
TEST(LadderStep, StageMemoKeepsTheBitsOfEvaluatingEverySample) {
  struct Case {
    std::array<double, 5> parameters;
    double amplitude;
  } cases[] = {
      {{180, 0.7, 6, 1, 0.5}, 0.9}, {{2500, 1.2, 24, 0.6, 0}, 3.0}, {{8000, 0.0, -12, 1, 1}, 0.01}};
  for (const Case& c : cases) {
    LadderFilter kept(192000), forgotten(192000);
    kept.apply_parameters_precise(c.parameters);
    forgotten.apply_parameters_precise(c.parameters);
    std::array<double, 5> changed = c.parameters;
    for (int n = 0; n < 4000; ++n) {
      // A new cutoff, then a new saturation share while the stage outputs stay the same.
      if (n == 2500 || n == 3200) {
        changed[n == 2500 ? kLadderCutoff : kLadderSaturation] *= 0.5;
        kept.apply_parameters_precise(changed);
        forgotten.apply_parameters_precise(changed);
      }
      // A saw with a silent stretch, so that the solution also settles.
      const double x =
          n >= 1500 && n < 1800 ? 0.0 : c.amplitude * (2.0 * ((n * 7) % 200) / 200.0 - 1.0);
      forgotten.memo.valid = false;
      const LadderStepResult a = ladder_step(kept, x, true);
      const LadderStepResult b = ladder_step(forgotten, x, true);
      ASSERT_TRUE(same_bits(a.u, b.u)) << n;
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(same_bits(a.y[i], b.y[i])) << n;
        ASSERT_TRUE(same_bits(kept.states[i], forgotten.states[i])) << n;
      }
      ASSERT_EQ(kept.last_iterations, forgotten.last_iterations) << n;
      ASSERT_TRUE(same_bits(kept.last_residual, forgotten.last_residual)) << n;
    }
    EXPECT_EQ(kept.solver_misses, forgotten.solver_misses);
    EXPECT_EQ(kept.sanitized_values, forgotten.sanitized_values);
  }
}

bool same_filter_state(const LadderFilter& a, const LadderFilter& b) {
  for (int i = 0; i < 4; ++i) {
    if (!same_bits(a.states[i], b.states[i]) || !same_bits(a.outputs[i], b.outputs[i]))
      return false;
  }
  if (a.memo.valid != b.memo.valid) return false;
  for (int i = 0; i < 4; ++i) {
    // The stage outputs' bits as the other fields: any NaN alike, since inside a solve a NaN's
    // sign and payload follow the compiler's order of commutative operands.
    double ya, yb;
    std::memcpy(&ya, &a.memo.y_bits[i], sizeof ya);
    std::memcpy(&yb, &b.memo.y_bits[i], sizeof yb);
    if (!same_bits(ya, yb) || !same_bits(a.memo.tanh[i], b.memo.tanh[i]) ||
        !same_bits(a.memo.exp[i], b.memo.exp[i]))
      return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!same_bits(a.memo.difference[i], b.memo.difference[i])) return false;
  }
  return same_bits(a.last_residual, b.last_residual) && a.last_iterations == b.last_iterations &&
         a.solver_misses == b.solver_misses && a.sanitized_values == b.sanitized_values;
}

// Filters stepped together in lockstep must each follow a filter stepped on its own bit for
// bit, on both roads of the vector math, whatever the lanes' iteration counts: every voice
// here has its own settings and input, so a lane that reads or writes a neighbour's solve
// shows. Voice 4 is linear in most cases (its closed form beside the lockstep lanes); the
// vector call runs with two to four saturating solves (fewer than four padded out), a lone
// one goes alone. Two groups of four step side by side, one of them padded (6, 7, 11), across
// a group that steps alone (12), or two pairs (16). The loud cases drive the stages past their
// clamp, so that each lane's sanitising, clamps and counters show too. Both entry points are
// checked: the taps (process_precise_lanes) and the bare steps (ladder_step_lanes, whose inputs are
// not sanitised, so a NaN reaches the solve).
TEST(LadderLanes, LockstepKeepsTheBitsOfEachFilterOnItsOwn) {
  constexpr std::size_t kNone = 99;
  struct Case {
    std::size_t voices;
    bool loud;
    std::size_t linear;  // the linear voice, or kNone
  };
  const Case cases[] = {{1, false, 4},     {3, false, 4},     {4, false, 4},  {5, false, 4},
                        {8, false, 4},     {4, true, 4},      {8, true, 4},   {2, false, kNone},
                        {6, true, kNone},  {7, false, kNone}, {12, false, 4}, {16, true, kNone},
                        {11, false, kNone}};
  int roads = 0;
  for (const bool wide : {true, false}) {
    if (!choose_vector_math_road(wide)) continue;
    ++roads;
    for (const Case& c : cases) {
      const std::size_t voices = c.voices;
      // Per voice: stepped alone and together, for the taps and for the bare steps.
      std::vector<LadderFilter> alone, together, stepped_alone, stepped;
      for (std::size_t v = 0; v < voices; ++v) {
        for (auto* set : {&alone, &together, &stepped_alone, &stepped}) set->emplace_back(48000.0f);
      }
      std::vector<LadderFilter*> lanes, step_lanes;
      for (std::size_t v = 0; v < voices; ++v) {
        lanes.push_back(&together[v]);
        step_lanes.push_back(&stepped[v]);
      }
      const auto settings = [&c](std::size_t v, int n) {
        const double saturation = v == c.linear ? 0.0 : 1.0 - 0.15 * static_cast<double>(v % 4);
        if (c.loud) {
          return std::array<double, 5>{8000.0 - 500.0 * static_cast<double>(v),
                                       1.25 - 0.05 * static_cast<double>(v % 3), 36.0, saturation,
                                       1.0};
        }
        return std::array<double, 5>{150.0 * static_cast<double>(v + 1) * (n < 300 ? 1.0 : 3.0),
                                     0.3 + 0.12 * static_cast<double>(v),
                                     6.0 * static_cast<double>(v), saturation,
                                     v % 2 == 0 ? 0.0 : 0.5};
      };
      int differing_iterations = 0;
      for (int n = 0; n < 600; ++n) {
        std::vector<double> x(voices);
        for (std::size_t v = 0; v < voices; ++v) {
          // Fast enough that the input stage and the first stage often differ in sign.
          const double phase =
              static_cast<double>(n) * 0.3 * static_cast<double>(v + 1) + static_cast<double>(v);
          const double level = c.loud ? 1e9 : 0.2 + 0.5 * static_cast<double>(v);
          x[v] = n == 77 && v == 1 ? kNaN : level * std::sin(phase);
          for (auto* set : {&alone, &together, &stepped_alone, &stepped})
            (*set)[v].apply_parameters_precise(settings(v, n));
        }
        std::vector<LadderOutputsPrecise> got(voices);
        process_precise_lanes(lanes.data(), x.data(), got.data(), voices);
        std::vector<LadderStepResult> got_steps(voices);
        ladder_step_lanes(step_lanes.data(), x.data(), got_steps.data(), voices);
        for (std::size_t v = 0; v < voices; ++v) {
          const LadderOutputsPrecise want = alone[v].process_precise(x[v]);
          for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(same_bits(got[v][i], want[i]))
                << "wide " << wide << ", " << voices << " voices, voice " << v << ", frame " << n;
          ASSERT_TRUE(same_filter_state(together[v], alone[v]))
              << "wide " << wide << ", " << voices << " voices, voice " << v << ", frame " << n;
          const LadderStepResult want_step = ladder_step(stepped_alone[v], x[v], true);
          ASSERT_TRUE(same_bits(got_steps[v].u, want_step.u)) << v << ", frame " << n;
          for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(same_bits(got_steps[v].y[i], want_step.y[i])) << v << ", frame " << n;
          ASSERT_TRUE(same_filter_state(stepped[v], stepped_alone[v]))
              << "steps, wide " << wide << ", " << voices << " voices, voice " << v << ", frame "
              << n;
          differing_iterations +=
              v > 0 && together[v].last_iterations != together[v - 1].last_iterations;
        }
      }
      if (voices > 1) {
        EXPECT_GT(differing_iterations, 0) << voices;
      }
      // Voice 1 runs in a lockstep lane from two voices on. Its bare steps' NaN must have
      // missed the tolerance there, and the loud drive must have reached its clamps.
      if (voices >= 2) {
        EXPECT_GT(stepped[1].solver_misses, 0u) << voices;
        if (c.loud) {
          EXPECT_GT(together[1].sanitized_values, 0u) << voices;
        }
      }
    }
  }
  choose_vector_math_road(true);
  EXPECT_GT(roads, 0);
}

// The kernel takes the input stage's exponential as the single step does, std::exp's bits,
// but on the wide road four lanes at once by libm's own algorithm and table. Checked on every
// table entry (arguments near k ln2 / 128 over many k), both ends of the main range and past
// them (where the scalar function takes a lane), zeros, tiny and subnormal values, the
// overflow and underflow thresholds, infinities and NaN, and a sweep of the arguments a solve
// gives it (-2 |u|).
TEST(LadderLanes, TheKernelsInputExponentialGivesTheBitsOfStdExp) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs = {0.0,
                            -0.0,
                            0x1p-60,
                            -0x1p-60,
                            0x1p-54,
                            -0x1p-54,
                            std::nextafter(-0x1p-54, 0.0),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            std::nextafter(512.0, 0.0),
                            std::nextafter(-512.0, 0.0),
                            512.0,
                            -512.0,
                            700.0,
                            709.78,
                            710.0,
                            -708.5,
                            -745.0,
                            -746.0,
                            -1e300,
                            std::numeric_limits<double>::max(),
                            inf,
                            -inf,
                            kNaN,
                            -kNaN};
  constexpr double kStep = 0.69314718055994530942 / 128.0;  // ln2 / 128
  for (int k = -70000; k <= 70000; k += 13) {
    for (const double offset : {0.0, 0.49, -0.49, 0.5, -0.5}) xs.push_back((k + offset) * kStep);
  }
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> solve(-60.0, 0.0), wide_range(-520.0, 520.0);
  for (int i = 0; i < 200000; ++i) xs.push_back(i % 2 == 0 ? solve(random) : wide_range(random));
  while (xs.size() % 4 != 0) xs.push_back(1.0);
  int roads = 0;
  for (const bool wide : {true, false}) {
    if (!choose_vector_math_road(wide)) continue;
    ++roads;
    const auto lanes = wide ? ladder_lanes_avx2::scalar_exp : ladder_lanes_baseline::scalar_exp;
    for (std::size_t i = 0; i < xs.size(); i += 4) {
      double got[4];
      lanes(&xs[i], got);
      for (std::size_t j = 0; j < 4; ++j)
        ASSERT_TRUE(same_bits(got[j], std::exp(xs[i + j])))
            << "wide " << wide << ", exp(" << xs[i + j] << "): " << got[j] << " against "
            << std::exp(xs[i + j]);
    }
  }
  choose_vector_math_road(true);
  EXPECT_GT(roads, 0);
}

TEST(LadderStep, ScaledMaxRatioRules) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double r[4], e[4], expected;
  } cases[] = {{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
               {{1, -2, 0, 3}, {2, 1, 0, 4}, 2},
               {{0, 1e-20, 0, 0}, {1, 0, 1, 1}, inf},
               {{0, kNaN, 0, 0}, {1, 1, 1, 1}, inf},
               {{0, 0, 0, 0}, {1, inf, 1, 1}, inf}};
  for (const Case& c : cases) EXPECT_EQ(scaled_max_ratio(c.r, c.e), c.expected);
}

// The saturating equations solved: the stage equations hold at the stored outputs,
// checked with plain tanh.
TEST(LadderStep, NonlinearSolutionsSatisfyTheStageEquations) {
  for (bool accurate : {false, true}) {
    LadderFilter f(48000);
    f.apply_parameters_precise({2500, 1.0, 12, 1, 0});
    double worst = 0;
    for (int n = 0; n < 2000; ++n) {
      double s[4];
      for (int i = 0; i < 4; ++i) s[i] = f.states[i];
      const double x = 0.8 * std::sin(n * 0.05) * f.input_gain;
      const LadderStepResult r = ladder_step(f, x, accurate);
      if (std::abs(r.y[0]) < 1e-30) continue;
      const double u = x - f.k * r.y[3];
      const double prev[4] = {u, r.y[0], r.y[1], r.y[2]};
      for (int i = 0; i < 4; ++i) {
        const double eq = r.y[i] - s[i] - f.g * (std::tanh(prev[i]) - std::tanh(r.y[i]));
        worst = std::max(worst, std::abs(eq) / (1 + std::abs(s[i])));
      }
    }
    EXPECT_LT(worst, 1e-9) << accurate;
    EXPECT_EQ(f.solver_misses, 0u) << accurate;
    EXPECT_LE(f.last_iterations, 3);
  }
}

TEST(LadderStep, SilenceStopsAtTheFirstIteration) {
  for (bool accurate : {false, true}) {
    LadderFilter f(44100);
    ladder_step(f, 0.0, accurate);
    EXPECT_EQ(f.last_iterations, 0);
    EXPECT_EQ(f.last_residual, 0.0);
  }
}

TEST(LadderStep, RunawayStageIsClampedAndCountedOnce) {
  for (bool accurate : {false, true}) {
    LadderFilter f(48000);
    f.apply_parameters_precise({1200, 0, 0, 0, 0});
    const double a = f.g / (f.g + 1);
    const LadderStepResult r = ladder_step(f, 2e6 / a, accurate);
    EXPECT_EQ(f.sanitized_values, 1u) << accurate;
    EXPECT_EQ(f.outputs[0], 1e6);
    EXPECT_EQ(f.states[0], 1e6);
    EXPECT_EQ(r.y[0], 1e6);
    EXPECT_LT(std::abs(f.outputs[1]), 1e6);
    EXPECT_EQ(f.last_iterations, 0);
  }
}

TEST(LadderStep, FullResonanceWithHugeInputStaysBounded) {
  for (bool precise : {false, true}) {
    LadderFilter f(48000);
    if (precise) {
      f.apply_parameters_precise({8000, 1.25, 36, 1, 1});
    } else {
      f.apply_parameters({8000, 1.25f, 36, 1, 1});
    }
    EXPECT_EQ(f.k, 5.0);
    for (int n = 0; n < 500; ++n) {
      const double x = (n % 3 == 0 ? 1e9 : -1e9);
      if (precise) {
        const auto out = f.process_precise(x);
        for (double v : out) ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1e6);
      } else {
        const auto out = f.process(static_cast<float>(x));
        for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1e6f);
      }
      for (int i = 0; i < 4; ++i) {
        ASSERT_LE(std::abs(f.states[i]), 1e6);
        ASSERT_LE(std::abs(f.outputs[i]), 1e6);
      }
    }
  }
}

TEST(LadderFilter, NanInputIsProcessedAsZero) {
  LadderFilter a(48000), b(48000);
  a.process_precise(0.3);
  b.process_precise(0.3);
  const auto x = a.process(kNaNf);
  const auto y = b.process(0.0f);
  EXPECT_EQ(x, y);
  EXPECT_EQ(a.process_precise(kNaN), b.process_precise(0.0));
}

// Without saturation the ladder is linear: four bilinear one-poles
// H1 = g (1 + z^-1) / ((1 + g) + (g - 1) z^-1) under feedback k.
TEST(LadderFilter, LinearLadderMatchesItsTransferFunctions) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  std::vector<double> input(1200);
  for (auto& x : input) x = noise(gen);
  input[0] = 0.9;
  const std::array<double, 5> parameters{900, 0.9, 3, 0, 0.5};
  LadderFilter precise(44100), single(44100);
  precise.apply_parameters_precise(parameters);
  single.apply_parameters({900, 0.9f, 3, 0, 0.5f});
  const std::string g = filter_test::number(precise.g), k = filter_test::number(precise.k),
                    gain = filter_test::number(precise.input_gain);
  const std::string N = "[" + g + ", " + g + "]", D = "[1 + " + g + ", " + g + " - 1]";
  const std::string den = "P.polyadd(P.polypow(" + D + ", 4), " + k + " * P.polypow(" + N + ", 4))";
  const std::vector<filter_test::RationalFunction> functions = {
      {gain + " * P.polymul(" + N + ", P.polypow(" + D + ", 3))", den},  // y1
      {gain + " * P.polypow(" + N + ", 4)", den},                        // y4
      {gain + " * P.polypow(P.polysub(" + D + ", " + N + "), 4)", den},  // 4-pole high-pass
      {gain + " * 2 * P.polymul(P.polymul(" + N + ", P.polysub(" + D + ", " + N + ")), P.polypow(" +
           D + ", 2))",
       den},  // 2-pole band-pass
  };
  const auto reference = filter_test::scipy_lfilter(functions, input);
  const int columns[] = {0, 3, 7, 8};
  double worst_precise = 0, worst_single = 0;
  for (std::size_t n = 0; n < input.size(); ++n) {
    const auto a = precise.process_precise(input[n]);
    const auto b = single.process(static_cast<float>(input[n]));
    EXPECT_EQ(precise.last_iterations, 0);
    for (int c = 0; c < 4; ++c) {
      if (reference[c].size() != input.size()) continue;
      worst_precise = std::max(worst_precise, std::abs(a[columns[c]] - reference[c][n]));
      worst_single = std::max(worst_single, std::abs(b[columns[c]] - reference[c][n]));
    }
  }
  EXPECT_LT(worst_precise, 1e-10);
  EXPECT_LT(worst_single, 1e-5);
  EXPECT_EQ(precise.solver_misses, 0u);
}

TEST(FilterAudioThread, SamplesAndParameterUpdatesDoNotAllocate) {
  LadderFilter ladder(48000);
  StateVariableFilter svf(48000);
  double sink = 0;
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 300; ++n) {
    ladder.apply_parameters({1000.0f + n, 1.0f, 12, 1, 0.5f});
    sink += ladder.process(std::sin(0.1f * n))[3];
    ladder.apply_parameters_precise({900.0 + n, 1.2, 6, 0.7, 0});
    sink += ladder.process_precise(std::sin(0.1 * n))[9];
    svf.set_cutoff_resonance(500.0f + n, 0.5f);
    sink += svf.step(0.25f);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace filter
