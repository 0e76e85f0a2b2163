#pragma once
// The unison oscillators' step over kWidth lanes a vector, included by each build of the
// kernel (lanes.h) after it defines kWidth. Every function here has internal linkage, so
// each build keeps its own copy; no header with inline functions is included, for the same
// reason.

#include "lanes.h"

// The helpers pass vectors by value; they are always inlined, so no call crosses an ABI
// boundary, and the baseline build's warning about that ABI says nothing here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace synth::unison_lanes {
namespace {

using Floats = float __attribute__((vector_size(4 * kWidth)));
using Ints = int __attribute__((vector_size(4 * kWidth)));
// The binary64 part goes four lanes at a time (a 256-bit vector, two 128-bit ones on the
// baseline); its outputs come back as four floats.
using Quad = float __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(32)));
// All the lanes widened in one conversion (its halves are whole registers on AVX).
using WideDoubles = double __attribute__((vector_size(8 * kWidth)));
// The two pan sums side by side: each lane adds its own terms in oscillator order.
using Pair = double __attribute__((vector_size(16)));
// Unaligned forms: the lanes sit in the voice at a float's alignment.
using UnalignedFloats = float __attribute__((vector_size(4 * kWidth), aligned(4)));
using UnalignedDoubles = double __attribute__((vector_size(32), aligned(8)));
static_assert(kWidth == 4 || kWidth == 8);

enum class Shape { Saw, Pulse, Triangle };

[[gnu::always_inline]] inline Floats load(const float* p) noexcept {
  return *reinterpret_cast<const UnalignedFloats*>(p);
}

[[gnu::always_inline]] inline Doubles load(const double* p) noexcept {
  return *reinterpret_cast<const UnalignedDoubles*>(p);
}

[[gnu::always_inline]] inline void store(float* p, Floats v) noexcept {
  *reinterpret_cast<UnalignedFloats*>(p) = v;
}

[[gnu::always_inline]] inline void store(double* p, Doubles v) noexcept {
  *reinterpret_cast<UnalignedDoubles*>(p) = v;
}

[[gnu::always_inline]] inline Floats splat(float v) noexcept {
  return v - Floats{};
}

// std::clamp(v, low, high) per lane: a NaN lane stays NaN.
[[gnu::always_inline]] inline Floats clamped(Floats v, float low, float high) noexcept {
  const Floats lo = splat(low);
  const Floats hi = splat(high);
  return v < lo ? lo : (hi < v ? hi : v);
}

// True when any lane of the mask is set.
[[gnu::always_inline]] inline bool any(Ints mask) noexcept {
#ifdef __AVX__
  static_assert(kWidth == 8);
  return __builtin_ia32_movmskps256(__builtin_bit_cast(Floats, mask)) != 0;
#else
  static_assert(kWidth == 4);
  return __builtin_ia32_movmskps(__builtin_bit_cast(Floats, mask)) != 0;
#endif
}

// The polyblep correction: the rising branch where dt > t, else the falling one where
// t > 1 - dt, else 0. Each branch's quotient has the same operands as the scalar one's,
// so one division of the selected numerator serves both; lanes in neither branch divide
// too and their quotient (infinite or NaN when dt is 0) is never selected. Most samples
// find no lane near a wrap: then every lane's correction is the 0 the selection would
// give, and the division, which sits on the sample's longest chain, is not made.
[[gnu::always_inline]] inline Floats polyblep(Floats t, Floats dt) noexcept {
  const Ints rising = dt > t;
  const Ints falling = t > 1.0f - dt;
  if (!any(rising | falling)) return Floats{};
  const Floats x = (rising ? t : t - 1.0f) / dt;
  const Floats rise = 2.0f * x - x * x - 1.0f;
  const Floats fall = x * x + 2.0f * x + 1.0f;
  return rising ? rise : (falling ? fall : Floats{});
}

[[gnu::always_inline]] inline Floats square(Floats p, Floats dt, Floats width) noexcept {
  Floats q = p - width;
  q = q < 0.0f ? q + 1.0f : q;
  const Floats high = p < width ? splat(1.0f) : splat(-1.0f);
  return high + polyblep(p, dt) - polyblep(q, dt);
}

// One vector of oscillators from `i`: every lane's step, its output and its pan terms. A
// whole vector (`whole`) stores and adds all its lanes; the last, part-filled one only the
// lanes below the count, each by a constant index so that nothing leaves the registers.
template <Shape S, bool whole>
[[gnu::always_inline]] inline void step_vector(UnisonLanes& lanes, int i, int count, double gain,
                                               float* out, Pair& sums) noexcept {
  const Floats p = load(lanes.phase + i);
  const Floats dt = load(lanes.increment + i);
  Floats value;
  if constexpr (S == Shape::Pulse) {
    value = square(p, dt, load(lanes.pulse_width + i));
  } else if constexpr (S == Shape::Triangle) {
    const Floats state = clamped(4.0f * dt * square(p, dt, splat(0.5f)) +
                                     load(lanes.leak + i) * load(lanes.triangle_state + i),
                                 -2.0f, 2.0f);
    store(lanes.triangle_state + i, state);
    value = state;
  } else {
    value = 2.0f * p - 1.0f - polyblep(p, dt);
  }
  const Floats next = p + dt;
  store(lanes.phase + i, next >= 1.0f ? next - 1.0f : next);
  const Floats sample = clamped(value, -1.0f, 1.0f);
  const WideDoubles levels = __builtin_convertvector(load(lanes.level + i), WideDoubles);
  const WideDoubles samples = __builtin_convertvector(sample, WideDoubles);
  // Four oscillators from `at`: their binary64 outputs and pan terms, the terms added.
  const auto quarter = [&](int at, Doubles level, Doubles part) {
    const Doubles output = level * part * gain;
    const Doubles left = output * load(lanes.pan_left + at);
    const Doubles right = output * load(lanes.pan_right + at);
    if constexpr (whole) {
      // (left, right) of oscillators at, at + 1 in the low halves, at + 2, at + 3 above.
      const Doubles even = __builtin_shufflevector(left, right, 0, 4, 2, 6);
      const Doubles odd = __builtin_shufflevector(left, right, 1, 5, 3, 7);
      sums += __builtin_shufflevector(even, even, 0, 1);
      sums += __builtin_shufflevector(odd, odd, 0, 1);
      sums += __builtin_shufflevector(even, even, 2, 3);
      sums += __builtin_shufflevector(odd, odd, 2, 3);
    } else {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        if (at + k < count) sums += Pair{left[k], right[k]};
      }
    }
    return __builtin_convertvector(output, Quad);
  };
  Floats outputs;
  if constexpr (kWidth == 8) {
    const Quad low = quarter(i, __builtin_shufflevector(levels, levels, 0, 1, 2, 3),
                             __builtin_shufflevector(samples, samples, 0, 1, 2, 3));
    const Quad high = quarter(i + 4, __builtin_shufflevector(levels, levels, 4, 5, 6, 7),
                              __builtin_shufflevector(samples, samples, 4, 5, 6, 7));
    outputs = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
  } else {
    outputs = quarter(i, levels, samples);
  }
  if constexpr (whole) {
    store(out + i, outputs);
  } else {
#pragma GCC unroll 8
    for (int k = 0; k < kWidth; ++k) {
      if (i + k < count) out[i + k] = outputs[k];
    }
  }
}

template <Shape S>
[[gnu::always_inline]] inline PanSums step(UnisonLanes& lanes, int count, double gain,
                                           float* out) noexcept {
  // Each lane of the pair adds its own terms, oscillator by oscillator.
  Pair sums{};
  int i = 0;
  for (; i + kWidth <= count; i += kWidth) step_vector<S, true>(lanes, i, count, gain, out, sums);
  if (i < count) step_vector<S, false>(lanes, i, count, gain, out, sums);
  return {sums[0], sums[1]};
}

PanSums saw(UnisonLanes& lanes, int count, double gain, float* out) noexcept {
  return step<Shape::Saw>(lanes, count, gain, out);
}

PanSums pulse(UnisonLanes& lanes, int count, double gain, float* out) noexcept {
  return step<Shape::Pulse>(lanes, count, gain, out);
}

PanSums triangle(UnisonLanes& lanes, int count, double gain, float* out) noexcept {
  return step<Shape::Triangle>(lanes, count, gain, out);
}

}  // namespace
}  // namespace synth::unison_lanes
