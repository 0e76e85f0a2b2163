#pragma once
// IEEE 754 total order of floats and doubles (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN),
// the one ordering used by every sort and median of the analysis code, so that NaN
// never breaks a sort and ties between -0 and +0 are deterministic.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

namespace spectrum {

constexpr std::int32_t total_order_key(float x) noexcept {
  std::int32_t bits = std::bit_cast<std::int32_t>(x);
  // Negative values: flip all but the sign bit so that larger magnitudes sort lower.
  bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  return bits;
}

constexpr bool total_order_less(float a, float b) noexcept {
  return total_order_key(a) < total_order_key(b);
}

constexpr std::int64_t total_order_key(double x) noexcept {
  std::int64_t bits = std::bit_cast<std::int64_t>(x);
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

constexpr bool total_order_less(double a, double b) noexcept {
  return total_order_key(a) < total_order_key(b);
}

constexpr float total_order_min(float a, float b) noexcept {
  return total_order_less(b, a) ? b : a;
}

// Median of a small window as the element at position floor(n / 2) of the ascending
// total order; sorts `values` in place (insertion sort: windows of at most a few
// dozen values). 0 for an empty window. [any thread]
inline float total_order_median(std::span<float> values) noexcept {
  if (values.empty()) return 0.0f;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const float v = values[i];
    std::size_t j = i;
    for (; j > 0 && total_order_less(v, values[j - 1]); --j) values[j] = values[j - 1];
    values[j] = v;
  }
  return values[values.size() / 2];
}

}  // namespace spectrum
