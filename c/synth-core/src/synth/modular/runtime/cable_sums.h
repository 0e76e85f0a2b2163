#pragma once
// The cable sums of input gathering, shared by the gathering routines and by the binary64
// epoch's planned loop, which inlines the planned gathering: every node of every frame
// gathers, where a call costs as much as a short cable's sum. Internal to the runtime.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "synth/input_gathering.h"
#include "synth/numeric.h"

namespace synth {
// Internal linkage, as in one file: the compiler inlines these as it did there.
namespace {

inline constexpr double kLimit = 1000000.0;

inline float as_f32(const MappingValue& v) noexcept {
  if (const double* d = std::get_if<double>(&v.value)) return static_cast<float>(*d);
  return std::get<float>(v.value);
}
inline double as_f64(const MappingValue& v) noexcept {
  if (const double* d = std::get_if<double>(&v.value)) return *d;
  return static_cast<double>(std::get<float>(v.value));
}

// A term's scale and offset in binary64: a planned term holds them widened already.
inline double scale_of(const PlannedConnection& c) noexcept {
  return as_f64(c.scale);
}
inline double offset_of(const PlannedConnection& c) noexcept {
  return as_f64(c.offset);
}
inline double scale_of(const WideTerm& t) noexcept {
  return t.scale;
}
inline double offset_of(const WideTerm& t) noexcept {
  return t.offset;
}

template <typename T>
T finished(T s) noexcept {
  return std::isfinite(s) ? std::clamp(s, T(-kLimit), T(kLimit)) : T(0);
}

template <typename T>
T at(std::span<const T> lanes, std::uint64_t i) noexcept {
  if (i >= lanes.size()) invariant_failure("node input: source lane out of range");
  return lanes[i];
}

// An unwired input's value; kind 4 reads an input gathered before this one.
template <typename T, typename Input>
T default_value(const Input& input, std::size_t i, std::span<const T> destination, T frequency,
                T gate) noexcept {
  switch (input.unconnected) {
    case 1:
      return frequency;
    case 2:
      return gate;
    case 3:
      return T(1);
    case 4:
      if (input.fallback_input >= i)
        invariant_failure("node input default names an input not yet gathered");
      return destination[input.fallback_input];
    default:
      return T(0);
  }
}

inline void check_room(std::size_t inputs, std::size_t room) noexcept {
  if (room < inputs) invariant_failure("node input: destination shorter than the inputs");
}

// The double-double step, inlined into the sums: every binary64 node input of an exact
// voice passes through it twice a cable and a frame, where a call costs as much as the
// arithmetic.
[[gnu::always_inline]] inline void add_double_double(DoubleDoubleValue& acc,
                                                     DoubleDoubleValue add) noexcept {
  const TwoSum in = two_sum(add.high, add.low);
  const TwoSum high = two_sum(acc.high, in.sum);
  const TwoSum low = two_sum(acc.low, in.error);
  const TwoSum mid = two_sum(high.sum, high.error + low.sum);
  const double s = mid.sum;
  const double e = mid.error + low.error;
  const double r = s + e;
  acc = {r, e - (r - s)};
}

// add_double_double(acc, {offset, 0}). Most cables have no offset: adding an exact +0
// to a finite accumulator whose low part no longer moves its high part changes nothing
// but the sign of a zero part, which is what x + 0.0 gives, so the four two-sums are
// skipped there with the same bits.
[[gnu::always_inline]] inline void add_offset(DoubleDoubleValue& acc, double offset) noexcept {
  if (offset == 0.0 && !std::signbit(offset) && std::isfinite(acc.high) && std::isfinite(acc.low)) {
    const double high = acc.high + 0.0;
    const double low = acc.low + 0.0;
    if (high + low == high) {
      acc = {high, low};
      return;
    }
  }
  add_double_double(acc, {offset, 0.0});
}

// The exact sum of (scale x value + offset) over the terms, value(t) giving each term's
// source value.
// The smallest product magnitude whose rounding error is exact in binary64 (far enough
// above the subnormals).
inline constexpr double kExactProductFloor = 0x1p-960;

// add_double_double((+0, +0), (p, e)) for the exact product p + e of a first term: with p
// finite, not zero and at least kExactProductFloor, p is the rounding of p + e, so every
// two-sum of the step returns its operands and the step gives (p, e), a zero e as +0.
[[gnu::always_inline]] inline DoubleDoubleValue first_product(double p, double e) noexcept {
  if (std::isfinite(p) && std::fabs(p) >= kExactProductFloor) return {p, e == 0.0 ? 0.0 : e};
  DoubleDoubleValue s{};
  add_double_double(s, {p, e});
  return s;
}

template <typename Term, typename Value>
DoubleDoubleValue exact_sum(std::span<const Term> terms, Value&& value) noexcept {
  DoubleDoubleValue s{};
  for (std::size_t t = 0; t < terms.size(); ++t) {
    const double scale = scale_of(terms[t]);
    const double v = value(t);
    const double p = scale * v;
    const double e = std::fma(scale, v, -p);
    if (t == 0) {
      s = first_product(p, e);
    } else {
      add_double_double(s, {p, e});
    }
    add_offset(s, offset_of(terms[t]));
  }
  return s;
}

inline double rounded(DoubleDoubleValue s) noexcept {
  return s.low == 0.0 ? s.high : s.high + s.low;
}

// One cable without an offset: its exact sum is the exact product, whose rounding is the
// plain product, as long as the product is finite, not zero (whose sign the sum may
// change) and far enough above the subnormals that its rounding error is exact.
template <typename Term, typename Value>
bool plain_product(std::span<const Term> terms, Value&& value, double& p) noexcept {
  if (terms.size() != 1) return false;
  const double offset = offset_of(terms[0]);
  if (offset != 0.0 || std::signbit(offset)) return false;
  p = scale_of(terms[0]) * value(0);
  return std::isfinite(p) && std::fabs(p) >= kExactProductFloor;
}

template <typename Term, typename Value>
double wide_sum(std::span<const Term> terms, bool exact, Value&& value) noexcept {
  if (exact) {
    double p;
    if (plain_product(terms, value, p)) return finished(p);
    return finished(rounded(exact_sum(terms, value)));
  }
  double s = -0.0;
  for (std::size_t t = 0; t < terms.size(); ++t)
    s = s + (offset_of(terms[t]) + scale_of(terms[t]) * value(t));
  return finished(s);
}

// gather_planned_wide's steps, inlined where it is called.
[[gnu::always_inline]] inline void gather_planned(std::span<const WideInputStep> steps,
                                                  std::span<const WideTerm> terms,
                                                  std::span<const double> lanes, double frequency,
                                                  double gate, std::span<double> values,
                                                  bool exact) noexcept {
  for (const WideInputStep& input : steps) {
    const std::size_t i = input.destination;
    if (input.count == 0) {
      values[i] = default_value<double>(input, i, values, frequency, gate);
      continue;
    }
    const std::span<const WideTerm> cable = terms.subspan(input.first, input.count);
    values[i] = wide_sum(cable, exact, [&](std::size_t t) { return lanes[cable[t].source]; });
  }
}

// gather_planned_wide_voices' steps: each step and its terms are read once for all the
// voices, and each voice's values are the ones gather_planned gives it. The lockstep epoch
// calls it out of line, once a step for all its voices: inlined there as well, it moved
// how the compiler lays out the planned epoch's own gathering (about +0.5 % on presets
// that never run in lockstep).
[[gnu::always_inline]] inline void gather_planned_voices(std::span<const WideInputStep> steps,
                                                         std::span<const WideTerm> terms,
                                                         std::span<const VoiceGathering> voices,
                                                         bool exact) noexcept {
  for (const WideInputStep& input : steps) {
    const std::size_t i = input.destination;
    if (input.count == 0) {
      // default_value, its kind told apart once for every voice.
      switch (input.unconnected) {
        case 1:
          for (const VoiceGathering& v : voices) v.values[i] = v.frequency;
          break;
        case 2:
          for (const VoiceGathering& v : voices) v.values[i] = v.gate;
          break;
        default:
          for (const VoiceGathering& v : voices)
            v.values[i] = default_value<double>(input, i, v.values, v.frequency, v.gate);
          break;
      }
      continue;
    }
    const std::span<const WideTerm> cable = terms.subspan(input.first, input.count);
    if (exact && input.count == 1 && cable[0].offset == 0.0 && !std::signbit(cable[0].offset)) {
      // wide_sum's plain product, its test of the term taken once for every voice.
      const double scale = cable[0].scale;
      const std::uint64_t source = cable[0].source;
      for (const VoiceGathering& v : voices) {
        const double p = scale * v.lanes[source];
        // finished(p) for a finite p of at least the floor, without its branches: max then
        // min give std::clamp's value where neither bound is zero and p is no NaN.
        v.values[i] = std::isfinite(p) && std::fabs(p) >= kExactProductFloor
                          ? _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(p), _mm_set_sd(-kLimit)),
                                                     _mm_set_sd(kLimit)))
                          : finished(rounded(exact_sum(
                                cable, [&](std::size_t t) { return v.lanes[cable[t].source]; })));
      }
      continue;
    }
    for (const VoiceGathering& v : voices)
      v.values[i] = wide_sum(cable, exact, [&](std::size_t t) { return v.lanes[cable[t].source]; });
  }
}

}  // namespace
}  // namespace synth
