#pragma once
// The running sums of running_sums.h over vectors of kWidth binary32 lanes (kWidth is
// defined by the file that includes this one). Internal linkage: each build keeps its own
// copy, and nothing here may be an inline function another object could share.

#include <xmmintrin.h>

#include <cstring>

#include "running_sums.h"

namespace synth::return_sums {
namespace {

// kWidth binary32 lanes; its + and * are the lanes' own binary32 operations.
using Vector = float __attribute__((vector_size(4 * kWidth)));

// Outputs are summed in groups of kWideVectors vectors, then of kVectors, then one by one.
constexpr std::size_t kWideLanes = kWidth * kWideVectors;
constexpr std::size_t kLanes = kWidth * kVectors;

// The inputs x[0, count) split by slot parity: halves[p][k] = x[2 k + p], so that the
// value every lane of a group reads for one tap lies next to its neighbour's and a group
// loads its values whole.
struct SplitInputs {
  float halves[2][(kMostInputs + 1) / 2];

  SplitInputs(const float* x, std::size_t count) noexcept {
    std::size_t k = 0;
    // Eight inputs a step, four into each half (a copy: shuffles move bits).
    for (; 2 * k + 8 <= count; k += 4) {
      const __m128 a = _mm_loadu_ps(x + 2 * k);
      const __m128 b = _mm_loadu_ps(x + 2 * k + 4);
      _mm_storeu_ps(&halves[0][k], _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(&halves[1][k], _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; 2 * k + 1 < count; ++k) {
      halves[0][k] = x[2 * k];
      halves[1][k] = x[2 * k + 1];
    }
    if (count % 2 == 1) halves[0][count / 2] = x[count - 1];
  }
  // The values at x[first + 2 l] for l = 0, 1, ...
  const float* run(std::size_t first) const noexcept { return &halves[first & 1][first >> 1]; }
};

Vector load_vector(const float* p) noexcept {
  Vector v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Outputs r .. r + kWidth Vectors - 1: output r + l adds x[newest + 2 (r + l) - step j] x
// taps[j] for j in order to start(x + newest + 2 (r + l)).
template <std::size_t Vectors, typename Start>
[[gnu::always_inline]] inline void lane_group(const float* x, const SplitInputs& split,
                                              std::size_t newest, std::size_t r, std::size_t step,
                                              const float* taps, std::size_t tap_count, Start start,
                                              float* outputs) noexcept {
  Vector a[Vectors];
  for (std::size_t l = 0; l < kWidth * Vectors; ++l)
    a[l / kWidth][l % kWidth] = start(x + newest + 2 * (r + l));
  const auto tap = [&a](const float* v, float t) noexcept {
  // Unrolled whole, so that the sums stay in registers from tap to tap.
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Vectors; ++q) a[q] = load_vector(v + kWidth * q) * t + a[q];
  };
  // Tap j reads split.run(first - step j). The even taps read one half and the odd taps
  // the other, each `step` values further back two taps on, so the taps go in pairs with
  // one index per half (unsigned, so the last steps back may wrap unread).
  const std::size_t first = newest + 2 * r;
  const float* const even_half = split.halves[first & 1];
  const float* const odd_half = split.halves[(first - step) & 1];
  std::size_t even = first >> 1;
  std::size_t odd = (first - step) >> 1;
  std::size_t j = 0;
  for (; j + 2 <= tap_count; j += 2, even -= step, odd -= step) {
    tap(even_half + even, taps[j]);
    tap(odd_half + odd, taps[j + 1]);
  }
  if (j < tap_count) tap(even_half + even, taps[j]);
  std::memcpy(outputs + r, a, sizeof a);
}

// Output r alone, as one lane of a group.
template <typename Start>
[[gnu::always_inline]] inline void lone_lane(const float* x, const SplitInputs& split,
                                             std::size_t newest, std::size_t r, std::size_t step,
                                             const float* taps, std::size_t tap_count, Start start,
                                             float* outputs) noexcept {
  float a = start(x + newest + 2 * r);
  for (std::size_t j = 0; j < tap_count; ++j)
    a = split.run(newest + 2 * r - step * j)[0] * taps[j] + a;
  outputs[r] = a;
}

template <typename Start>
[[gnu::always_inline]] inline void running_sums(const float* x, std::size_t count,
                                                std::size_t newest, std::size_t n, std::size_t step,
                                                const float* taps, std::size_t tap_count,
                                                Start start, float* outputs) noexcept {
  const SplitInputs split(x, count);
  std::size_t r = 0;
  for (; r + kWideLanes <= n; r += kWideLanes)
    lane_group<kWideVectors>(x, split, newest, r, step, taps, tap_count, start, outputs);
  for (; r + kLanes <= n; r += kLanes)
    lane_group<kVectors>(x, split, newest, r, step, taps, tap_count, start, outputs);
  for (; r < n; ++r) lone_lane(x, split, newest, r, step, taps, tap_count, start, outputs);
}

void halfband(const float* x, std::size_t count, std::size_t newest, std::size_t n,
              const float* taps, std::size_t tap_count, float* outputs) noexcept {
  running_sums(
      x, count, newest, n, 2, taps, tap_count, [](const float* at) { return 0.5f * at[-23]; },
      outputs);
}

void lowpass(const float* x, std::size_t count, std::size_t newest, std::size_t n,
             const float* taps, std::size_t tap_count, float* outputs) noexcept {
  running_sums(
      x, count, newest, n, 1, taps, tap_count, [](const float*) { return 0.0f; }, outputs);
}

}  // namespace
}  // namespace synth::return_sums
