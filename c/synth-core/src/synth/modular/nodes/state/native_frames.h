#pragma once
// The binary32 and binary64 discipline every node's outputs pass, in vector registers, and
// the native binary64 frames that the epoch loop takes inlined as well as the node
// evaluation (the Output's, the unison's): one copy of each for both. Internal to the
// runtime.

#include <emmintrin.h>

#include <array>
#include <limits>
#include <span>
#include <utility>

#include "synth/partial_source_adapters.h"
#include "synth/unison_voice.h"

namespace synth {
// Internal linkage, as in one file: each includer inlines its own copy.
namespace {

constexpr float kOutputLimit = 1000000.0f;

// Finite values clamped to the limit, the others 0 (the same values as isfinite and
// std::clamp, signed zeros kept). Every node's frame ends here, and the compiler leaves a
// loop of unknown length scalar, so it goes by hand in vector registers: max then min
// gives the clamp for every finite value (-0 stays -0, as neither bound is zero), and the
// finite mask turns NaN and the infinities into +0. The tail takes the same operations on
// one lane at a time (most nodes have a single output), without the scalar form's branches.
[[gnu::always_inline]] inline __m128 disciplined(__m128 v) noexcept {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 finite =
      _mm_cmple_ps(_mm_and_ps(v, magnitude), _mm_set1_ps(std::numeric_limits<float>::max()));
  const __m128 clamped =
      _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-kOutputLimit)), _mm_set1_ps(kOutputLimit));
  return _mm_and_ps(finite, clamped);
}

[[gnu::always_inline]] inline __m128d disciplined(__m128d v) noexcept {
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d finite =
      _mm_cmple_pd(_mm_and_pd(v, magnitude), _mm_set1_pd(std::numeric_limits<double>::max()));
  const __m128d clamped = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-double{kOutputLimit})),
                                     _mm_set1_pd(double{kOutputLimit}));
  return _mm_and_pd(finite, clamped);
}

// widen_into of the binary32 discipline of `in`: the binary64 discipline of the widened
// values, since the limit is a binary32 value and NaN and the infinities go to +0 in both
// widths. Four at a time, then a pair and one, through the same vector operations.
[[gnu::always_inline]] inline void widen_disciplined(std::span<const float> in,
                                                     std::span<double> out) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= in.size(); i += 4) {
    const __m128 v = disciplined(_mm_loadu_ps(&in[i]));
    _mm_storeu_pd(&out[i], _mm_cvtps_pd(v));
    _mm_storeu_pd(&out[i + 2], _mm_cvtps_pd(_mm_movehl_ps(v, v)));
  }
  if (i + 2 <= in.size()) {
    const __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&in[i])));
    _mm_storeu_pd(&out[i], _mm_cvtps_pd(disciplined(pair)));
    i += 2;
  }
  if (i < in.size()) _mm_store_sd(&out[i], _mm_cvtps_pd(disciplined(_mm_load_ss(&in[i]))));
}

// widen_disciplined for four values or more: a last part-filled group of four is taken as
// the last four values instead, so the values it shares with the group before are written
// twice, with the same bits (each lane's discipline depends on that lane alone).
[[gnu::always_inline]] inline void widen_disciplined_overlapping(std::span<const float> in,
                                                                 std::span<double> out) noexcept {
  const std::size_t n = in.size();
  if (n < 4) {
    widen_disciplined(in, out);
    return;
  }
  const auto group = [&](std::size_t i) {
    const __m128 v = disciplined(_mm_loadu_ps(&in[i]));
    _mm_storeu_pd(&out[i], _mm_cvtps_pd(v));
    _mm_storeu_pd(&out[i + 2], _mm_cvtps_pd(_mm_movehl_ps(v, v)));
  };
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) group(i);
  if (i < n) group(n - 4);
}

// The unison node's frame from six binary64 inputs: narrowed in two vectors of four and
// two, without a loop; its outputs (the two pan sums, then one per oscillator), disciplined
// in binary32, widen to the values the binary64 discipline would leave as they are (the
// limit is a binary32 value), four a step. The binary32 outputs stay in the adapter; while
// no cable or route reads the oscillators' own, only the sums widen into `out`. `out`
// holds at most kUnisonFrameOutputs.
constexpr std::size_t kUnisonFrameInputs = 8;
constexpr std::size_t kUnisonFrameOutputs = kMaxUnisonOscillators + 2;

[[gnu::always_inline]] inline void unison_frame_of_six(UnisonAdapter& unison,
                                                       std::span<const double> in,
                                                       std::span<const float> c,
                                                       std::span<double> out,
                                                       bool changed) noexcept {
  std::array<float, kUnisonFrameInputs> narrow_in;
  _mm_storeu_ps(&narrow_in[0], _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(&in[0])),
                                             _mm_cvtpd_ps(_mm_loadu_pd(&in[2]))));
  _mm_storel_pi(reinterpret_cast<__m64*>(&narrow_in[4]), _mm_cvtpd_ps(_mm_loadu_pd(&in[4])));
  const std::span<float> narrow_out = std::span(unison.frame_outputs).first(out.size());
  unison.process_frame(std::span(narrow_in).first(6), c, narrow_out, changed);
  if (!unison.oscillator_outputs_used && out.size() >= 2) {
    // Nothing reads the oscillators' own outputs: the two sums alone.
    widen_disciplined(narrow_out.first(2), out.first(2));
    unison.lanes_behind = true;
    return;
  }
  widen_disciplined_overlapping(narrow_out, out);
}

// The Output node's two products, disciplined in the registers that hold them.
[[gnu::always_inline]] inline void store_disciplined_pair(std::pair<double, double> pair,
                                                          double* out) noexcept {
  _mm_storeu_pd(out, disciplined(_mm_unpacklo_pd(_mm_set_sd(pair.first), _mm_set_sd(pair.second))));
}

}  // namespace
}  // namespace synth
