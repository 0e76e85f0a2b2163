#include "fx/oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

#include "base/float_lanes.h"
#include "fx/coefficient_tables.h"

namespace fx {

namespace {

// Kaiser window at offset e of half-length m: I0(beta sqrt(1 - (e/m)^2)) / I0(beta),
// the series in double, the rest in single precision.
float kaiser(float e, float m, float beta) {
  const float ratio = e / m;
  const float x = beta * std::sqrt(std::max(0.0f, 1.0f - ratio * ratio));
  return static_cast<float>(bessel_i0_series(x)) / static_cast<float>(bessel_i0_series(beta));
}

using base::FloatLanes;
using base::load_lanes;
using base::store_lanes;
constexpr std::size_t kLanes = base::kFloatLanes;
constexpr std::size_t kBlock = 8 * kLanes;

// out[i] = sum over k of taps[k] x sources[k][i], each output summed from k = 0
// up, exactly as one output at a time would; 32 outputs run side by side.
template <std::size_t Taps>
void fir_across(float* out, std::size_t n, const std::array<float, Taps>& taps,
                const float* const (&sources)[Taps]) noexcept {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    FloatLanes acc[8] = {};
    for (std::size_t k = 0; k < Taps; ++k) {
      const FloatLanes t = FloatLanes{} + taps[k];
      const float* s = sources[k] + i;
      for (std::size_t b = 0; b < 8; ++b) acc[b] += t * load_lanes(s + b * kLanes);
    }
    for (std::size_t b = 0; b < 8; ++b) store_lanes(out + i + b * kLanes, acc[b]);
  }
  for (; i < n; ++i) {
    float acc = 0.0f;
    for (std::size_t k = 0; k < Taps; ++k) acc += taps[k] * sources[k][i];
    out[i] = acc;
  }
}

}  // namespace

OversampleFactor oversample_factor_from(std::uint8_t value) noexcept {
  return static_cast<OversampleFactor>(std::min<std::uint8_t>(value, 2));
}

unsigned rate_multiplier(OversampleFactor factor) noexcept {
  return 1u << static_cast<unsigned>(factor);
}

Oversampler::Oversampler(OversampleFactor factor) : factor_(factor) {
  const float pi = std::numbers::pi_v<float>;
  for (std::size_t j = 0; j < kHalfBandTaps; ++j) {
    const float e = 2.0f * static_cast<float>(j) - 23.0f;
    half_band_[j] = std::sin(e * pi / 2.0f) / (e * pi) * kaiser(e, 23.0f, 8.0f);
  }
  // The 0.87-of-Nyquist low-pass at the doubled rate, with the window's
  // normalisation I0(7) passed as the taps' divisor.
  std::vector<float> taps;
  taps.reserve(kFinalTaps);
  oversampler_taps(taps, 0, kFinalTaps, 39.0f, static_cast<float>(bessel_i0_series(7.0)));
  std::copy(taps.begin(), taps.end(), final_taps_.begin());
}

Oversampler::Layout Oversampler::layout(std::size_t n, OversampleFactor factor) noexcept {
  Layout l{};
  const bool four = factor == OversampleFactor::X4;
  std::size_t at = 0;
  auto take = [&at](std::size_t size) {
    const std::size_t start = at;
    at += size;
    return start;
  };
  l.input = take(kHalfBandHistory + n);
  l.sums = take(four ? 2 * n : n);
  l.twice = take(2 * n);
  if (four) {
    l.raised = take(kHalfBandHistory + 2 * n);
    l.four = take(4 * n);
    l.even4 = take(kHalfBandHistory + 2 * n);
    l.odd4 = take(kHalfBandHistory + 2 * n);
  }
  l.even = take(kFinalHistory + n);
  l.odd = take(kFinalHistory + n);
  l.total = at;
  return l;
}

void Oversampler::prepare(std::size_t n) noexcept {
  grow(n, OversampleFactor::X4);
}

void Oversampler::grow(std::size_t n, OversampleFactor factor) noexcept {
  if (n > std::numeric_limits<std::size_t>::max() / 32) return;
  const std::size_t needed = layout(n, factor).total;
  if (scratch_.size() >= needed) return;
  try {
    scratch_.resize(needed, 0.0f);
  } catch (const std::bad_alloc&) {
    // The scratch keeps what it had; process works in pieces of that size.
  }
}

std::size_t Oversampler::capacity() const noexcept {
  if (factor_ == OversampleFactor::X1) return std::numeric_limits<std::size_t>::max();
  const std::size_t fixed = layout(0, factor_).total;
  const std::size_t per_frame = layout(1, factor_).total - fixed;
  return scratch_.size() < fixed ? 0 : (scratch_.size() - fixed) / per_frame;
}

void Oversampler::reset() noexcept {
  stage1_history_ = {};
  stage2_history_ = {};
  decimator_even_ = {};
  decimator_odd_ = {};
  final_even_ = {};
  final_odd_ = {};
}

void Oversampler::set_factor(OversampleFactor factor) noexcept {
  if (factor == factor_) return;
  factor_ = factor;
  reset();
}

void Oversampler::upsample(std::span<const float> in, float* work, float* sums, float* out,
                           std::array<float, kHalfBandHistory>& history) noexcept {
  constexpr std::size_t h = kHalfBandHistory;
  const std::size_t n = in.size();
  std::copy(history.begin(), history.end(), work);
  std::copy(in.begin(), in.end(), work + h);
  // Input i is work[h + i]; its k-th older sample work[h + i - k].
  const float* sources[kHalfBandTaps];
  for (std::size_t k = 0; k < kHalfBandTaps; ++k) sources[k] = work + h - k;
  fir_across(sums, n, half_band_, sources);
  for (std::size_t i = 0; i < n; ++i) {
    // Half-way between x[-12] and x[-11], then x[-11] itself (0.5 times the gain 2).
    out[2 * i] = 2.0f * sums[i];
    out[2 * i + 1] = work[h + i - 11];
  }
  std::copy(work + n, work + n + h, history.begin());
}

void Oversampler::decimate_final(const float* in, std::size_t n, float* even, float* odd,
                                 float* out) noexcept {
  constexpr std::size_t h = kFinalHistory;
  std::copy(final_even_.begin(), final_even_.end(), even);
  std::copy(final_odd_.begin(), final_odd_.end(), odd);
  for (std::size_t i = 0; i < n; ++i) {
    even[h + i] = in[2 * i];
    odd[h + i] = in[2 * i + 1];
  }
  // Output i ends on the pair (even[h + i], odd[h + i]); the sample k places
  // older than odd[h + i] is odd[h + i - k/2] for even k, even[h + i - (k-1)/2] for odd k.
  const float* sources[kFinalTaps];
  for (std::size_t k = 0; k < kFinalTaps; ++k)
    sources[k] = k % 2 == 0 ? odd + h - k / 2 : even + h - (k - 1) / 2;
  fir_across(out, n, final_taps_, sources);
  std::copy(even + n, even + n + h, final_even_.begin());
  std::copy(odd + n, odd + n + h, final_odd_.begin());
}

std::span<float> Oversampler::raise(std::span<float> block) noexcept {
  const std::size_t n = block.size();
  float* const s = scratch_.data();
  const Layout l = layout(n, factor_);
  upsample(block, s + l.input, s + l.sums, s + l.twice, stage1_history_);
  if (factor_ == OversampleFactor::X2) return {s + l.twice, 2 * n};
  upsample({s + l.twice, 2 * n}, s + l.raised, s + l.sums, s + l.four, stage2_history_);
  return {s + l.four, 4 * n};
}

void Oversampler::lower(std::span<float> block) noexcept {
  const std::size_t n = block.size();
  float* const s = scratch_.data();
  const Layout l = layout(n, factor_);
  float* const twice = s + l.twice;
  if (factor_ == OversampleFactor::X4) {
    constexpr std::size_t h = kHalfBandHistory;
    const float* four = s + l.four;
    float* const even = s + l.even4;
    float* const odd = s + l.odd4;
    std::copy(decimator_even_.begin(), decimator_even_.end(), even);
    std::copy(decimator_odd_.begin(), decimator_odd_.end(), odd);
    for (std::size_t q = 0; q < 2 * n; ++q) {
      even[h + q] = four[2 * q];
      odd[h + q] = four[2 * q + 1];
    }
    // Output q ends on four[2q + 1] = odd[h + q]: its taps read every other
    // sample back from there, and the centre 23 places back is even[h + q - 11].
    const float* sources[kHalfBandTaps];
    for (std::size_t j = 0; j < kHalfBandTaps; ++j) sources[j] = odd + h - j;
    float* const sums = s + l.sums;
    fir_across(sums, 2 * n, half_band_, sources);
    for (std::size_t q = 0; q < 2 * n; ++q) twice[q] = 0.5f * even[h + q - 11] + sums[q];
    std::copy(even + 2 * n, even + 2 * n + h, decimator_even_.begin());
    std::copy(odd + 2 * n, odd + 2 * n + h, decimator_odd_.begin());
  }
  decimate_final(twice, n, s + l.even, s + l.odd, block.data());
}

}  // namespace fx
