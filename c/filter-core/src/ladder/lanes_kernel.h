#pragma once
// The lockstep kernel behind ladder/lanes.h, included by its two builds only. Everything here
// has internal linkage, so that no function compiled for AVX2 can stand in for a baseline
// one at link time.
//
// Each lane is one filter's step: its solve step for step what newton<true> in step.cpp
// does, then what finish_step's accurate form and ladder_taps do. The same operations in
// the same order, the branches of the scalar code turned into per-lane selections (a
// selection moves bits, it never rounds), the fused multiply-add exactly rounded as libm's
// fma is. Lanes whose solve has finished go on computing values nobody reads; their memos
// are never touched.
//
// The loops over stages in the arithmetic are unrolled (`#pragma GCC unroll`): at -O2 GCC
// keeps them as loops over arrays on the stack, so every vector went through memory and each
// iteration paid its loop control. Unrolled, the same operations run in the same order, and
// more of the values stay in registers between them.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "ladder/lanes.h"
#include "ladder/solver_limits.h"
#include "ladder/taps.h"

// The 256-bit vectors pass between functions of this build only (internal linkage), so the
// baseline build's note that their passing differs without AVX says nothing here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace filter {
namespace {

using V4 = double __attribute__((vector_size(32)));
using M4 = long long __attribute__((vector_size(32)));  // per lane: -1 true, 0 false

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline V4 splat(double d) noexcept {
  return V4{d, d, d, d};
}
inline V4 magnitude(V4 v) noexcept {
  return reinterpret_cast<V4>(reinterpret_cast<M4>(v) & 0x7FFFFFFFFFFFFFFFLL);
}
inline M4 sign_set(V4 v) noexcept {
  return reinterpret_cast<M4>(v) < 0;
}
inline M4 finite(V4 v) noexcept {
  return magnitude(v) <= kLargest;
}
inline V4 pick(M4 m, V4 a, V4 b) noexcept {
  return m ? a : b;
}
// Whether any lane, or every lane, of a mask is set. With AVX one test of the register
// (vptest) instead of the lanes taken out one by one and combined.
inline bool any(M4 m) noexcept {
#ifdef __AVX__
  return __builtin_ia32_ptestz256(m, m) == 0;
#else
  return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}
inline bool all(M4 m) noexcept {
#ifdef __AVX__
  return __builtin_ia32_ptestc256(m, M4{-1, -1, -1, -1}) != 0;
#else
  return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

// Four doubles from memory and back; `count` of them for the partial store.
inline V4 load(const void* p) noexcept {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Three doubles and a zero, lane by lane: copied into a zeroed vector in memory instead,
// they would be read back as one vector from two smaller stores, which the processor cannot
// forward (a stall of a dozen cycles or more).
inline V4 load_three(const double* p) noexcept {
  return V4{p[0], p[1], p[2], 0.0};
}
inline void store(void* p, V4 v, std::size_t count = 4) noexcept {
  std::memcpy(p, &v, count * sizeof(double));
}

// out[j][i] = in[i][j]: the lanes of four vectors as four vectors, one a lane (the rows of
// four filters' fields become the fields' lanes, and back). Only moves bits.
inline void transpose(const V4 in[4], V4 out[4]) noexcept {
  const V4 low01 = __builtin_shuffle(in[0], in[1], M4{0, 4, 2, 6});
  const V4 high01 = __builtin_shuffle(in[0], in[1], M4{1, 5, 3, 7});
  const V4 low23 = __builtin_shuffle(in[2], in[3], M4{0, 4, 2, 6});
  const V4 high23 = __builtin_shuffle(in[2], in[3], M4{1, 5, 3, 7});
  out[0] = __builtin_shuffle(low01, low23, M4{0, 1, 4, 5});
  out[1] = __builtin_shuffle(high01, high23, M4{0, 1, 4, 5});
  out[2] = __builtin_shuffle(low01, low23, M4{2, 3, 6, 7});
  out[3] = __builtin_shuffle(high01, high23, M4{2, 3, 6, 7});
}

// The four-lane math functions on whole vectors, defined by each build: the AVX2 build calls
// libmvec's 256-bit forms on the registers, the baseline build the scalar functions lane by
// lane. Each is what filter/vector_math.h's function gives on the road that build runs on.
V4 tanh_lanes(V4 v) noexcept;
V4 exp_lanes(V4 v) noexcept;
V4 expm1_lanes(V4 v) noexcept;
// fma(a, b, c) a lane, exactly rounded: one instruction in the AVX2 build (whose processors
// have FMA), the libm call a lane in the baseline build.
V4 fused_multiply_add(V4 a, V4 b, V4 c) noexcept;
// std::exp of the `active` lanes, bit for bit (the others' values are unspecified): the scalar
// function a lane in the baseline build; in the AVX2 build the algorithm libm's exp runs on
// its processors, four lanes at once, the scalar function only for a lane outside its main
// range. Inlined: the AVX2 object's check finds its fused multiply-adds in the residual.
[[gnu::always_inline]] inline V4 scalar_exp_lanes(V4 x, M4 active) noexcept;

struct Terms4 {
  V4 s[4];
  V4 x, k, G, c;
  V4 linear;       // 1 - c
  V4 magnitude_G;  // |G|
  V4 corner_gain;  // G k
};

struct Residual4 {
  V4 r[4];
  V4 diagonal[4];
  V4 sub[3];
  V4 corner;
  V4 scale[4];
};

inline V4 difference_argument(V4 a, V4 b) noexcept {
  const V4 fa = magnitude(a), fb = magnitude(b);
  return pick(fa < fb, -2.0 * (fb - fa), -2.0 * (fa - fb));
}

inline V4 tanh_difference(V4 a, V4 b, V4 ta, V4 tb, V4 ea, V4 eb, V4 x) noexcept {
  const M4 sa = sign_set(a);
  const V4 fa = magnitude(a), fb = magnitude(b);
  const M4 a_smaller = fa < fb;
  const V4 em = pick(a_smaller, ea, eb);
  const V4 eM = pick(a_smaller, eb, ea);
  const V4 w = -2.0 * em * x / ((1.0 + eM) * (1.0 + em));
  V4 d = pick(fa >= fb, w, -w);
  d = pick(sa, -d, d);
  return pick(sa != sign_set(b), ta - tb, d);
}

// Whether every active lane's memo holds the terms of its stage outputs (y_rows[j], lane j's
// outputs as one vector), bit for bit.
[[gnu::always_inline]] inline bool memos_hold(const V4 y_rows[4], LadderStageMemo* const memo[4],
                                              M4 active) noexcept {
  bool hit = true;
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    if (!active[j]) continue;
    const LadderStageMemo& m = *memo[j];
    hit = hit && m.valid &&
          all(reinterpret_cast<M4>(y_rows[j]) == reinterpret_cast<M4>(load(m.y_bits)));
  }
  return hit;
}

// The stage outputs' terms from the memos, and the input stage's difference anew. The memo
// holds what the four-lane functions give for these bits, so a lane whose memo misses beside
// lanes whose memos hit gets the same values either way. (The lanes that are not active take
// their memos' values too, which nobody reads.)
[[gnu::always_inline]] inline void terms_from_memos(const V4 v[5], LadderStageMemo* const memo[4],
                                                    V4 t[5], V4 e[5], V4 difference[4]) noexcept {
  V4 rows[4];
  for (int j = 0; j < 4; ++j) rows[j] = load(memo[j]->tanh);
  transpose(rows, t + 1);
  for (int j = 0; j < 4; ++j) rows[j] = load(memo[j]->exp);
  transpose(rows, e + 1);
  for (int j = 0; j < 4; ++j) rows[j] = load_three(memo[j]->difference);
  V4 columns[4];
  transpose(rows, columns);
  for (int i = 1; i < 4; ++i) difference[i] = columns[i - 1];
  const V4 x = expm1_lanes(difference_argument(v[0], v[1]));
  difference[0] = tanh_difference(v[0], v[1], t[0], t[1], e[0], e[1], x);
}

// Some lanes have finished: each solving lane's stages go through the functions as one
// vector, a stage a lane (as the single solve lays them out), so that a finished lane costs
// no call, and its memo takes them. Every operation here acts lane by lane, so the values are
// the same whichever lane of a call a stage takes.
[[gnu::always_inline]] inline void terms_lane_by_lane(const V4 v[5], const V4 y_rows[4],
                                                      LadderStageMemo* const memo[4], M4 active,
                                                      V4 t[5], V4 e[5], V4 difference[4]) noexcept {
  V4 tanh_rows[4] = {}, exp_rows[4] = {}, difference_rows[4] = {};
  for (int j = 0; j < 4; ++j) {
    if (!active[j]) continue;
    const V4 b = y_rows[j];  // the stages' outputs v1 .. v4
    const V4 a = {v[0][j], b[0], b[1], b[2]};
    const V4 tb = tanh_lanes(b);
    const V4 eb = exp_lanes(-2.0 * magnitude(b));
    const V4 ta = {t[0][j], tb[0], tb[1], tb[2]};
    const V4 ea = {e[0][j], eb[0], eb[1], eb[2]};
    const V4 x = expm1_lanes(difference_argument(a, b));
    const V4 d = tanh_difference(a, b, ta, tb, ea, eb, x);
    tanh_rows[j] = tb;
    exp_rows[j] = eb;
    difference_rows[j] = d;
    LadderStageMemo& m = *memo[j];
    m.valid = true;
    store(m.y_bits, b);
    store(m.tanh, tb);
    store(m.exp, eb);
    const double stored[3] = {d[1], d[2], d[3]};
    std::memcpy(m.difference, stored, sizeof stored);
  }
  transpose(tanh_rows, t + 1);
  transpose(exp_rows, e + 1);
  transpose(difference_rows, difference);
}

// Every lane solves: each stage's terms for the four lanes in one call a function, then
// into each lane's memo.
[[gnu::always_inline]] inline void terms_of_all_lanes(const V4 v[5], const V4 y_rows[4],
                                                      LadderStageMemo* const memo[4], M4 active,
                                                      V4 t[5], V4 e[5], V4 difference[4]) noexcept {
#pragma GCC unroll 5
  for (int i = 1; i < 5; ++i) {
    t[i] = tanh_lanes(v[i]);
    e[i] = exp_lanes(-2.0 * magnitude(v[i]));
  }
  // The four expm1 calls back to back (they depend on the stage values only, so the
  // processor overlaps them), then the four differences, whose divisions wait on them.
  V4 x[4];
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) x[i] = expm1_lanes(difference_argument(v[i], v[i + 1]));
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    difference[i] = tanh_difference(v[i], v[i + 1], t[i], t[i + 1], e[i], e[i + 1], x[i]);
  }
  V4 tanh_rows[4], exp_rows[4], rows[4];
  transpose(t + 1, tanh_rows);
  transpose(e + 1, exp_rows);
  const V4 differences[4] = {difference[1], difference[2], difference[3], splat(0.0)};
  transpose(differences, rows);
  for (int j = 0; j < 4; ++j) {
    if (!active[j]) continue;
    LadderStageMemo& m = *memo[j];
    m.valid = true;
    store(m.y_bits, y_rows[j]);
    store(m.tanh, tanh_rows[j]);
    store(m.exp, exp_rows[j]);
    store(m.difference, rows[j], 3);
  }
}

// The residual's fields from its arguments' terms, as residual_from_terms forms them.
[[gnu::always_inline]] inline void residual_from_terms4(const Terms4& in, const V4 y[4],
                                                        const V4 v[5], const V4 t[5], const V4 e[5],
                                                        const V4 difference[4],
                                                        Residual4& out) noexcept {
  V4 slope[5], sigma[5];
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    const V4 sech_squared = 4.0 * e[i] / ((1.0 + e[i]) * (1.0 + e[i]));
    slope[i] = sech_squared * in.c + in.linear;
    sigma[i] = t[i] * in.c + v[i] * in.linear;
  }
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    const V4 drive = in.c * difference[i] + (v[i] - v[i + 1]) * in.linear;
    const V4 addend = y[i] - in.s[i];
    out.r[i] = fused_multiply_add(-in.G, drive, addend);
    out.diagonal[i] = slope[i + 1] * in.G + 1.0;
    out.scale[i] = in.magnitude_G * (magnitude(sigma[i]) + magnitude(sigma[i + 1])) +
                   magnitude(y[i]) + magnitude(in.s[i]);
  }
#pragma GCC unroll 5
  for (int i = 0; i < 3; ++i) out.sub[i] = slope[i + 1] * in.G;
  out.corner = in.corner_gain * slope[0];
}

// One residual a lane at the points y, the memo of every `active` lane read and written as
// the single solve's stage_terms and residual_precise do. Every lane has a memo. Kept out
// of line, its steps inlined into it: the AVX2 object's check counts its fused multiply-adds
// per copy of this function.
[[gnu::noinline]] void residual4(const Terms4& in, const V4 y[4], LadderStageMemo* const memo[4],
                                 M4 active, Residual4& out) noexcept {
  const V4 v[5] = {in.x - in.k * y[3], y[0], y[1], y[2], y[3]};
  V4 t[5], e[5], difference[4];  // each argument's tangent, exp(-2 |v|), next difference
  t[0] = tanh_lanes(v[0]);
  // The input stage's exponential is the scalar exp's, as the single solve takes it.
  e[0] = scalar_exp_lanes(-2.0 * magnitude(v[0]), active);
  V4 y_rows[4];  // each lane's stage outputs
  transpose(y, y_rows);
  if (memos_hold(y_rows, memo, active)) {
    terms_from_memos(v, memo, t, e, difference);
  } else if (!all(active)) {
    terms_lane_by_lane(v, y_rows, memo, active, t, e, difference);
  } else {
    terms_of_all_lanes(v, y_rows, memo, active, t, e, difference);
  }
  residual_from_terms4(in, y, v, t, e, difference, out);
}

// scaled_max_ratio a lane.
inline V4 scaled_ratio(const Residual4& res) noexcept {
  M4 all_finite = finite(res.r[0]) & finite(res.scale[0]);
#pragma GCC unroll 5
  for (int i = 1; i < 4; ++i) all_finite &= finite(res.r[i]) & finite(res.scale[i]);
  V4 largest = splat(0.0);
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    const V4 quotient = magnitude(res.r[i]) / res.scale[i];
    const V4 ratio =
        pick(res.scale[i] == 0.0, pick(res.r[i] == 0.0, splat(0.0), splat(kInf)), quotient);
    largest = i == 0 ? ratio : pick(ratio > largest, ratio, largest);
  }
  return pick(all_finite, largest, splat(kInf));
}

// The Newton direction a lane, as newton_direction: the step p and the corner's column q.
inline void direction(const Residual4& res, V4 delta[4]) noexcept {
  V4 p[4], q[4];
  p[0] = -res.r[0] / res.diagonal[0];
  q[0] = res.corner / res.diagonal[0];
#pragma GCC unroll 5
  for (int i = 1; i < 4; ++i) {
    p[i] = (res.sub[i - 1] * p[i - 1] - res.r[i]) / res.diagonal[i];
    q[i] = (res.sub[i - 1] * q[i - 1] - 0.0) / res.diagonal[i];
  }
  const V4 lambda = p[3] / (q[3] + 1.0);
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) delta[i] = p[i] - q[i] * lambda;
}

inline void select_residual(M4 m, const Residual4& from, Residual4& into) noexcept {
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    into.r[i] = pick(m, from.r[i], into.r[i]);
    into.diagonal[i] = pick(m, from.diagonal[i], into.diagonal[i]);
    into.scale[i] = pick(m, from.scale[i], into.scale[i]);
  }
#pragma GCC unroll 5
  for (int i = 0; i < 3; ++i) into.sub[i] = pick(m, from.sub[i], into.sub[i]);
  into.corner = pick(m, from.corner, into.corner);
}

// v clamped to +/- kLadderValueLimit, a NaN passed on. With AVX the two selections are the
// minimum and the maximum instructions, which are exactly them: min(a, b) is a < b ? a : b and
// max(a, b) is a > b ? a : b, NaN and signed zeros included.
inline V4 clamp_stage(V4 v) noexcept {
#ifdef __AVX__
  const V4 below = __builtin_ia32_minpd256(splat(kLadderValueLimit), v);  // v > L ? L : v
  return __builtin_ia32_maxpd256(splat(-kLadderValueLimit), below);       // v < -L ? -L : v
#else
  return pick(v < -kLadderValueLimit, splat(-kLadderValueLimit),
              pick(v > kLadderValueLimit, splat(kLadderValueLimit), v));
#endif
}

// The counter advanced by `steps` saturating increments.
inline void count(std::uint64_t& counter, long long steps) noexcept {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const auto k = static_cast<std::uint64_t>(steps);
  counter = counter >= kMost - k ? kMost : counter + k;
}

// One four-lane group's solve between its residual evaluations: its filters' terms, the
// accepted points and the loop's per-lane state. begin, prepare, try_trial and finish are
// step_four's parts, in its order; a group's values depend on its own lanes only.
struct Solve4 {
  Terms4 in;
  V4 y[4];
  LadderStageMemo* memo[4];
  M4 solving;
  V4 R;
  M4 n = {0, 0, 0, 0};
  M4 attempt = {0, 0, 0, 0};
  V4 h = splat(1.0);
  V4 delta[4] = {}, trial[4];
  // Lanes that have accepted a step (or have their first residual) start the next trial
  // unless they are done.
  M4 accepted;
  // The residual at the accepted points and the trial's: when every lane accepts its trial,
  // the two trade places instead of selecting each of the residual's vectors.
  Residual4* res;
  Residual4* trial_res;
};

[[gnu::always_inline]] inline void begin(Solve4& s, const LaneSteps& steps,
                                         Residual4 residuals[2]) noexcept {
  Terms4& in = s.in;
  V4 rows[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) rows[j] = load(steps.filter[j]->states);
  transpose(rows, in.s);
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) rows[j] = load(steps.filter[j]->outputs);
  transpose(rows, s.y);
  in.x = load(steps.x);
  in.c = load(steps.c);
  // Whole vectors from the four filters' fields: written a lane at a time into a vector on
  // the stack, they would be read back as one vector from four smaller stores, which the
  // processor cannot forward.
  const LadderFilter *const f0 = steps.filter[0], *const f1 = steps.filter[1],
                            *const f2 = steps.filter[2], *const f3 = steps.filter[3];
  in.k = V4{f0->k, f1->k, f2->k, f3->k};
  in.G = V4{f0->g, f1->g, f2->g, f3->g};
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) s.memo[j] = &steps.filter[j]->memo;
  in.linear = 1.0 - in.c;
  in.magnitude_G = magnitude(in.G);
  in.corner_gain = in.G * in.k;
  s.solving = M4{0, 1, 2, 3} < steps.lanes;
  s.accepted = s.solving;
  s.res = &residuals[0];
  s.trial_res = &residuals[1];
  residual4(in, s.y, s.memo, s.solving, *s.res);
  s.R = scaled_ratio(*s.res);
}

// One pass of the Newton loop, in two parts. First the lanes that are done stop, those that
// accepted take their next direction, and the solving lanes' trial points are formed: false
// once no lane solves.
[[gnu::always_inline]] inline bool prepare(Solve4& s) noexcept {
  const M4 done = s.accepted & ((s.n >= kLadderNewtonSteps) | (s.R <= kLadderAccurateTolerance));
  s.solving &= ~done;
  const M4 restart = s.accepted & ~done;
  if (any(restart)) {
    V4 next[4];
    direction(*s.res, next);
#pragma GCC unroll 5
    for (int i = 0; i < 4; ++i) s.delta[i] = pick(restart, next[i], s.delta[i]);
    s.h = pick(restart, splat(1.0), s.h);
    s.attempt = restart ? M4{0, 0, 0, 0} : s.attempt;
  }
  if (!any(s.solving)) return false;
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) s.trial[i] = s.y[i] + s.h * s.delta[i];
  return true;
}

// Then the trial's residual, and each solving lane accepts its trial or halves its step.
[[gnu::always_inline]] inline void try_trial(Solve4& s) noexcept {
  residual4(s.in, s.trial, s.memo, s.solving, *s.trial_res);
  const V4 trial_measure = scaled_ratio(*s.trial_res);
  s.accepted = s.solving & ((trial_measure < s.R) | (s.attempt == kLadderStepTrials - 1));
  const M4 rejected = s.solving & ~s.accepted;
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) s.y[i] = pick(s.accepted, s.trial[i], s.y[i]);
  if (all(s.accepted)) {
    std::swap(s.res, s.trial_res);
  } else {
    select_residual(s.accepted, *s.trial_res, *s.res);
  }
  s.R = pick(s.accepted, trial_measure, s.R);
  s.n -= s.accepted;
  s.h = pick(rejected, s.h * kLadderStepShrink, s.h);
  s.attempt -= rejected;
}

// The step's checks, sanitising and states a lane, as finish_step's accurate form; the
// residual's size is +infinity when one is not finite.
[[gnu::always_inline]] inline void finish(const Solve4& s, LaneSteps& steps) noexcept {
  const Terms4& in = s.in;
  const Residual4* const res = s.res;
  const V4* const y = s.y;
  const M4 n = s.n;
  M4 all_finite = finite(res->r[0]);
  V4 largest = splat(0.0);
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    if (i > 0) all_finite &= finite(res->r[i]);
    const V4 r = magnitude(res->r[i]);
    largest = pick(r > largest, r, largest);
  }
  const V4 residual = pick(all_finite, largest, splat(kInf));
  const M4 misses = ~(s.R <= kLadderAccurateTolerance);
  M4 sanitized = {0, 0, 0, 0};
  V4 outputs[4], states[4], rows[4];
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    const V4 next = 2.0 * y[i] - in.s[i];
    const M4 y_finite = finite(y[i]), next_finite = finite(next);
    sanitized -= ~y_finite | (magnitude(next) > kLadderValueLimit) |
                 (magnitude(y[i]) > kLadderValueLimit) | ~next_finite;
    outputs[i] = pick(y_finite, clamp_stage(y[i]), splat(0.0));
    states[i] = pick(next_finite, clamp_stage(next), splat(0.0));
  }
  const V4 u = in.x - in.k * outputs[3];
  V4 output_rows[4];
  transpose(outputs, output_rows);
  transpose(states, rows);
  const bool any_misses = any(misses), any_sanitized = any(sanitized);
  for (int j = 0; j < 4; ++j) {
    if (j >= steps.lanes) break;
    LadderFilter& f = *steps.filter[j];
    f.last_iterations = static_cast<std::uint8_t>(n[j]);
    f.last_residual = residual[j];
    // Misses and sanitised values are rare: counting nothing leaves a counter as it is.
    if (any_misses) count(f.solver_misses, -misses[j]);
    if (any_sanitized) count(f.sanitized_values, sanitized[j]);
    store(f.outputs, output_rows[j]);
    store(f.states, rows[j]);
  }
  if (steps.step != nullptr) {
    for (int j = 0; j < 4; ++j) {
      if (j >= steps.lanes) break;
      LadderStepResult& out = steps.step[j];
      out.u = u[j];
      store(out.y, output_rows[j]);
    }
  }
  if (steps.taps == nullptr) return;
  // The taps a lane, as ladder_taps forms them from the step.
  const V4 y1 = outputs[0], y2 = outputs[1], y3 = outputs[2], y4 = outputs[3];
  std::array<V4, 10> taps = ladder_tap_values(u, y1, y2, y3, y4);
  for (V4& t : taps) t = pick(finite(t), clamp_stage(t), splat(0.0));
  V4 low[4], high[4], last[4];
  transpose(taps.data(), low);
  transpose(taps.data() + 4, high);
  const V4 tail[4] = {taps[8], taps[9], splat(0.0), splat(0.0)};
  transpose(tail, last);
  for (int j = 0; j < 4; ++j) {
    if (j >= steps.lanes) break;
    double* out = steps.taps[j].data();
    store(out, low[j]);
    store(out + 4, high[j]);
    store(out + 8, last[j], 2);
  }
}

void step_four(LaneSteps& steps) noexcept {
  Solve4 s;
  Residual4 residuals[2];
  begin(s, steps, residuals);
  while (prepare(s)) try_trial(s);
  finish(s, steps);
}

// Two groups' solves side by side, each part of a pass for both before the next part: each
// group runs exactly step_four's operations on its own lanes, but one group's chain of
// divisions for its direction overlaps the other's instead of waiting out its latency alone.
void step_both(LaneSteps& first, LaneSteps& second) noexcept {
  Solve4 a, b;
  Residual4 a_residuals[2], b_residuals[2];
  begin(a, first, a_residuals);
  begin(b, second, b_residuals);
  bool a_solving = true, b_solving = true;
  for (;;) {
    a_solving = a_solving && prepare(a);
    b_solving = b_solving && prepare(b);
    if (!a_solving && !b_solving) break;
    if (a_solving) try_trial(a);
    if (b_solving) try_trial(b);
  }
  finish(a, first);
  finish(b, second);
}

}  // namespace
}  // namespace filter
