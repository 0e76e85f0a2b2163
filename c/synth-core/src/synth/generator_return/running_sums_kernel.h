#pragma once
// The running sums of running_sums.h over vectors of kWidth binary32 lanes (kWidth is
// defined by the file that includes this one). Internal linkage: each build keeps its own
// copy, and nothing here may be an inline function another object could share.

#include <cstring>

#include "running_sums.h"

namespace synth::return_sums {
namespace {

// kWidth binary32 lanes; its + and * are the lanes' own binary32 operations.
using Vector = float __attribute__((vector_size(4 * kWidth)));

// Outputs are summed in groups of kWideVectors vectors, then of kVectors, then one by one.
constexpr std::size_t kWideLanes = kWidth * kWideVectors;
constexpr std::size_t kLanes = kWidth * kVectors;

Vector load_vector(const float* p) noexcept {
  Vector v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The values at x[first + 2 l] for l = 0, 1, ...
const float* run(const Side& x, std::size_t first) noexcept {
  return x.halves[first & 1] + (first >> 1);
}

// The start of the outputs whose newest inputs are x[newest + 2 l], one a lane.
template <bool Halfband>
Vector start_vector(const Side& x, std::size_t newest) noexcept {
  if constexpr (Halfband) {
    return 0.5f * load_vector(run(x, newest - 23));
  } else {
    return Vector{};
  }
}
template <bool Halfband>
float start_lane(const Side& x, std::size_t newest) noexcept {
  if constexpr (Halfband) {
    return 0.5f * run(x, newest - 23)[0];
  } else {
    return 0.0f;
  }
}

// Outputs r .. r + kWidth Vectors - 1 of every side: output r + l adds
// x[newest + 2 (r + l) - step j] x taps[j] for j in order to its start, then takes its gain.
template <std::size_t Vectors, std::size_t Sides, bool Halfband>
[[gnu::always_inline]] inline void lane_group(const Side* sides, std::size_t newest, std::size_t r,
                                              std::size_t tap_count) noexcept {
  constexpr std::size_t step = Halfband ? 2 : 1;
  const std::size_t first = newest + 2 * r;
  Vector a[Sides][Vectors];
#pragma GCC unroll 2
  for (std::size_t s = 0; s < Sides; ++s) {
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Vectors; ++q)
      a[s][q] = start_vector<Halfband>(sides[s], first + 2 * kWidth * q);
  }
  const auto tap = [&a](std::size_t s, const float* v, float t) noexcept {
  // Unrolled whole, so that the sums stay in registers from tap to tap.
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Vectors; ++q) a[s][q] = load_vector(v + kWidth * q) * t + a[s][q];
  };
  // Tap j reads run(first - step j). The even taps read one half and the odd taps the
  // other, each `step` values further back two taps on, so the taps go in pairs with one
  // index per half (unsigned, so the last steps back may wrap unread).
  const float* even_half[Sides];
  const float* odd_half[Sides];
  for (std::size_t s = 0; s < Sides; ++s) {
    even_half[s] = sides[s].halves[first & 1];
    odd_half[s] = sides[s].halves[(first - step) & 1];
  }
  std::size_t even = first >> 1;
  std::size_t odd = (first - step) >> 1;
  std::size_t j = 0;
#pragma GCC unroll 2
  for (; j + 2 <= tap_count; j += 2, even -= step, odd -= step) {
#pragma GCC unroll 2
    for (std::size_t s = 0; s < Sides; ++s) {
      tap(s, even_half[s] + even, sides[s].taps[j]);
      tap(s, odd_half[s] + odd, sides[s].taps[j + 1]);
    }
  }
  if (j < tap_count) {
    for (std::size_t s = 0; s < Sides; ++s) tap(s, even_half[s] + even, sides[s].taps[j]);
  }
  for (std::size_t s = 0; s < Sides; ++s) {
    if (sides[s].gains != nullptr) {
      for (std::size_t q = 0; q < Vectors; ++q)
        a[s][q] = a[s][q] * load_vector(sides[s].gains + r + kWidth * q);
    }
    std::memcpy(sides[s].outputs + r, a[s], sizeof a[s]);
  }
}

// Output r of one side alone, as one lane of a group.
template <bool Halfband>
[[gnu::always_inline]] inline void lone_lane(const Side& side, std::size_t newest, std::size_t r,
                                             std::size_t tap_count) noexcept {
  constexpr std::size_t step = Halfband ? 2 : 1;
  float a = start_lane<Halfband>(side, newest + 2 * r);
  for (std::size_t j = 0; j < tap_count; ++j)
    a = run(side, newest + 2 * r - step * j)[0] * side.taps[j] + a;
  if (side.gains != nullptr) a = a * side.gains[r];
  side.outputs[r] = a;
}

template <std::size_t Sides, bool Halfband>
[[gnu::always_inline]] inline void running_sums(const Side* sides, std::size_t newest,
                                                std::size_t n, std::size_t tap_count) noexcept {
  std::size_t r = 0;
  for (; r + kWideLanes <= n; r += kWideLanes)
    lane_group<kWideVectors, Sides, Halfband>(sides, newest, r, tap_count);
  for (; r + kLanes <= n; r += kLanes)
    lane_group<kVectors, Sides, Halfband>(sides, newest, r, tap_count);
  for (; r < n; ++r) {
    for (std::size_t s = 0; s < Sides; ++s) lone_lane<Halfband>(sides[s], newest, r, tap_count);
  }
}

void halfband(const Side* sides, std::size_t side_count, std::size_t newest, std::size_t n,
              std::size_t tap_count) noexcept {
  for (std::size_t s = 0; s < side_count; ++s)
    running_sums<1, true>(sides + s, newest, n, tap_count);
}

void lowpass(const Side* sides, std::size_t side_count, std::size_t newest, std::size_t n,
             std::size_t tap_count) noexcept {
  if (side_count == 2) {
    running_sums<2, false>(sides, newest, n, tap_count);
    return;
  }
  for (std::size_t s = 0; s < side_count; ++s)
    running_sums<1, false>(sides + s, newest, n, tap_count);
}

}  // namespace
}  // namespace synth::return_sums
