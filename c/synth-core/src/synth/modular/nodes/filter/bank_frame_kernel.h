#pragma once
// The filter bank's frame over four sections a vector, included by each build of the
// kernel (bank_frame.h). Every function here has internal linkage, so each build keeps
// its own copy; no header with inline functions is included, for the same reason.

#include "bank_frame.h"

// The helpers pass 256-bit vectors by value; they are always inlined, so no call crosses an
// ABI boundary, and the baseline build's warning about that ABI says nothing here. GCC
// gives it at the end of the file, so it stays off for the including file (a kernel build).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace synth::filter_bank {
namespace {

using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
// Unaligned forms: a 32-byte alignment of the lanes would raise that of every node state.
using UnalignedDoubles = double __attribute__((vector_size(32), aligned(8)));
using UnalignedFloats = float __attribute__((vector_size(16), aligned(4)));
using UnalignedFloatPair = float __attribute__((vector_size(8), aligned(4)));

constexpr int kSections = 14;
constexpr double kSignalBound = 1'000'000.0;
constexpr double kLevelBound = 4.0;

// Through the vector type, not memcpy: a byte copy may alias the pointers in FrameLanes,
// which would then be loaded again for every group.
[[gnu::always_inline]] inline Doubles load(const double* p) noexcept {
  return *reinterpret_cast<const UnalignedDoubles*>(p);
}

[[gnu::always_inline]] inline void store(double* p, Doubles v) noexcept {
  *reinterpret_cast<UnalignedDoubles*>(p) = v;
}

// Non-finite lanes to +0, the others clamped to +-bound as std::clamp does (a finite
// value less itself is exactly 0; NaN and the infinities give NaN, which compares false).
[[gnu::always_inline]] inline Doubles limited(Doubles v, double bound) noexcept {
  const Doubles low = -bound - Doubles{};
  const Doubles high = bound - Doubles{};
  const Doubles clamped = v < low ? low : (high < v ? high : v);
  const Doubles zero{};
  return v - v == zero ? clamped : zero;
}

// Section levels plus their offsets, in binary32, then widened: four from `at`, or the
// last two sections' (the lanes past them 0, never read).
[[gnu::always_inline]] inline Doubles levels_at(const float* levels, const float* offsets,
                                                int at) noexcept {
  Floats sum;
  if (at + 4 <= kSections) {
    sum = *reinterpret_cast<const UnalignedFloats*>(levels + at) +
          *reinterpret_cast<const UnalignedFloats*>(offsets + at);
  } else {
    sum = Floats{levels[at] + offsets[at], levels[at + 1] + offsets[at + 1], 0.0f, 0.0f};
  }
  return __builtin_convertvector(sum, Doubles);
}

// PreciseSvf::step's operations in its order, each lane one section; then each section's
// response (low-pass, the band-passes' k x band, the high-pass x - k x band - low), its
// limit, its level and its output.
[[gnu::always_inline]] inline double frame(const FrameLanes& lanes, const float* levels,
                                           const float* offsets, double x, double gain,
                                           float* out) noexcept {
  const Doubles input = x - Doubles{};
  const Doubles g = gain - Doubles{};
  double* const state1 = lanes.s1;
  double* const state2 = lanes.s2;
  double weighted[16];
#pragma GCC unroll 4
  for (int i = 0; i < 16; i += 4) {
    const Doubles s1 = load(state1 + i);
    const Doubles s2 = load(state2 + i);
    const Doubles a1 = load(lanes.a1 + i);
    const Doubles a2 = load(lanes.a2 + i);
    const Doubles a3 = load(lanes.a3 + i);
    const Doubles d = input - s2;
    const Doubles b = a1 * s1 + a2 * d;
    const Doubles l = s2 + a2 * s1 + a3 * d;
    store(state1 + i, 2.0 * b - s1);
    store(state2 + i, 2.0 * l - s2);
    Doubles y = load(lanes.k + i) * b;
    if (i == 0) y[0] = l[0];
    if (i == 12) y[1] = x - y[1] - l[1];
    const Doubles section = limited(y, kSignalBound);
    store(weighted + i, section * limited(levels_at(levels, offsets, i), kLevelBound));
    const Floats scaled = __builtin_convertvector(section * g, Floats);
    if (i + 4 <= kSections) {
      *reinterpret_cast<UnalignedFloats*>(out + i) = scaled;
    } else {
      *reinterpret_cast<UnalignedFloatPair*>(out + i) = UnalignedFloatPair{scaled[0], scaled[1]};
    }
  }
  double wet = 0.0;
#pragma GCC unroll 14
  for (int i = 0; i < kSections; ++i) wet += weighted[i];
  return wet;
}

}  // namespace
}  // namespace synth::filter_bank
