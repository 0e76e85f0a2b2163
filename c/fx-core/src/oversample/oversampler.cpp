#include "fx/oversampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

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

void Oversampler::prepare(std::size_t n) noexcept {
  grow(n, true);
}

void Oversampler::grow(std::size_t n, bool four) noexcept {
  if (n > std::numeric_limits<std::size_t>::max() / 4) return;
  try {
    if (scratch2_.size() < 2 * n) scratch2_.resize(2 * n, 0.0f);
    if (four && scratch4_.size() < 4 * n) scratch4_.resize(4 * n, 0.0f);
  } catch (const std::bad_alloc&) {
    // The scratch keeps what it had; process works in pieces of that size.
  }
}

std::size_t Oversampler::capacity() const noexcept {
  switch (factor_) {
    case OversampleFactor::X1:
      return std::numeric_limits<std::size_t>::max();
    case OversampleFactor::X2:
      return scratch2_.size() / 2;
    default:
      return std::min(scratch2_.size() / 2, scratch4_.size() / 4);
  }
}

void Oversampler::reset() noexcept {
  final_history_ = {};
  stage1_history_ = {};
  stage2_history_ = {};
  decimator_history_ = {};
}

void Oversampler::set_factor(OversampleFactor factor) noexcept {
  if (factor == factor_) return;
  factor_ = factor;
  reset();
}

void Oversampler::upsample(std::span<const float> in, std::span<float> out,
                           History<32>& history) noexcept {
  float* o = out.data();
  for (float x : in) {
    history.push(x);
    const float* s = history.newest();
    float sum = 0.0f;
    for (std::size_t k = 0; k < kHalfBandTaps; ++k)
      sum += half_band_[k] * s[-static_cast<std::ptrdiff_t>(k)];
    // Half-way between x[-12] and x[-11], then x[-11] itself (0.5 times the gain 2).
    *o++ = 2.0f * sum;
    *o++ = s[-11];
  }
}

std::span<float> Oversampler::raise(std::span<float> block) noexcept {
  const std::size_t n = block.size();
  const std::span<float> twice(scratch2_.data(), 2 * n);
  upsample(block, twice, stage1_history_);
  if (factor_ == OversampleFactor::X2) return twice;
  const std::span<float> four(scratch4_.data(), 4 * n);
  upsample(twice, four, stage2_history_);
  return four;
}

void Oversampler::lower(std::span<float> block) noexcept {
  const std::size_t n = block.size();
  float* const twice = scratch2_.data();
  if (factor_ == OversampleFactor::X4) {
    const float* four = scratch4_.data();
    for (std::size_t i = 0; i < 2 * n; ++i, four += 2) {
      decimator_history_.push(four[0]);
      decimator_history_.push(four[1]);
      const float* s = decimator_history_.newest();
      float sum = 0.0f;
      for (std::size_t j = 0; j < kHalfBandTaps; ++j)
        sum += half_band_[j] * s[-2 * static_cast<std::ptrdiff_t>(j)];
      twice[i] = 0.5f * s[-23] + sum;
    }
  }
  const float* in = twice;
  for (std::size_t i = 0; i < n; ++i, in += 2) {
    final_history_.push(in[0]);
    final_history_.push(in[1]);
    const float* s = final_history_.newest();
    float sum = 0.0f;
    for (std::size_t k = 0; k < kFinalTaps; ++k)
      sum += final_taps_[k] * s[-static_cast<std::ptrdiff_t>(k)];
    block[i] = sum;
  }
}

}  // namespace fx
