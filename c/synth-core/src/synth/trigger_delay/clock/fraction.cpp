// Exact conversion of milliseconds to samples: both binary32 factors are exact
// integers times powers of two, so their product fits a 256-bit fixed-point word.

#include <bit>
#include <cmath>

#include "synth/trigger_delay.h"

namespace synth {

namespace {

constexpr int kFractionBits = 160;

struct Binary32Parts {
  std::uint64_t mantissa;  // value = mantissa x 2^exponent
  int exponent;
};

Binary32Parts parts_of(float x) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t biased = (bits >> 23) & 0xffu;
  const std::uint64_t fraction = bits & 0x7fffffu;
  if (biased == 0) return {fraction, -149};
  return {fraction | (1u << 23), static_cast<int>(biased) - 150};
}

Fixed256 saturated() noexcept {
  return {~0ull, ~0ull, ~0ull, ~0ull};
}

// a x b for finite non-negative binary32 values whose exponents sum to at least
// -160 (the sample rate is at least 8000); larger than 2^96 saturates.
Fixed256 exact_product(float a, float b) noexcept {
  const Binary32Parts pa = parts_of(a);
  const Binary32Parts pb = parts_of(b);
  Fixed256 r{};
  const std::uint64_t m = pa.mantissa * pb.mantissa;  // at most 48 bits
  if (m == 0) return r;
  const int position = pa.exponent + pb.exponent + kFractionBits;
  if (position < 0) invariant_failure("clock fraction: product below the fixed-point range");
  if (position + (64 - std::countl_zero(m)) > 256) return saturated();
  const int word = position / 64;
  const int bit = position % 64;
  r[word] = m << bit;
  if (bit != 0 && word + 1 < 4) r[word + 1] = m >> (64 - bit);
  return r;
}

bool less(const Fixed256& a, const Fixed256& b) noexcept {
  for (int i = 3; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

Fixed256 add_saturating(const Fixed256& a, const Fixed256& b) noexcept {
  Fixed256 r{};
  unsigned carry = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t s = a[i] + b[i];
    const unsigned c1 = s < a[i];
    r[i] = s + carry;
    carry = c1 | (r[i] < s);
  }
  return carry ? saturated() : r;
}

// a - b for a >= b.
Fixed256 subtract(const Fixed256& a, const Fixed256& b) noexcept {
  Fixed256 r{};
  unsigned borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t d = a[i] - b[i];
    const unsigned b1 = a[i] < b[i];
    r[i] = d - borrow;
    borrow = b1 | (d < borrow);
  }
  return r;
}

}  // namespace

TriggerDelayClock::TriggerDelayClock(float rate) noexcept
    : sample_rate(std::isfinite(rate) ? clamp_keep_nan(rate, 8000.0f, 1536000.0f) : 48000.0f),
      maximum(exact_product(60000.0f, sample_rate)) {}

SampleCounts TriggerDelayClock::samples(float ms, float offset_ms) const noexcept {
  float offset = std::isfinite(offset_ms) ? offset_ms : 0.0f;
  offset = clamp_keep_nan(offset, -60000.0f, 60000.0f);
  const float base = ms > 0.0f ? ms : 0.0f;  // NaN and negative count as 0
  const Fixed256 p = exact_product(base, sample_rate);
  const Fixed256 q = exact_product(std::fabs(offset), sample_rate);
  Fixed256 s{};
  if (offset >= 0.0f) {
    s = add_saturating(p, q);
  } else {
    if (less(p, q)) return {};
    s = subtract(p, q);
  }
  if (less(maximum, s)) s = maximum;
  const std::uint64_t whole = (s[2] >> 32) | (s[3] << 32);
  const bool fraction = s[0] != 0 || s[1] != 0 || (s[2] & 0xffffffffull) != 0;
  SampleCounts counts;
  counts.floor = whole / 1000;
  counts.ceiling = counts.floor + ((whole % 1000 != 0 || fraction) ? 1 : 0);
  return counts;
}

}  // namespace synth
