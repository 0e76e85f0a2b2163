/*
 * Plucks the string by adding a shaped noise burst to its delay line. The burst is built in the
 * scratch buffer, freed of its mean, lowpassed by brightness and combed by pick position. It is
 * added to what still rings, so a new pluck does not cut the old one.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/numeric.h"
#include "synth/string_generator.h"

namespace synth {
namespace {

// Zero maps to zero, so the state must never be zero; the constructor replaces a zero seed.
std::uint32_t xorshift(std::uint32_t x) noexcept {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

float half_to_unit(std::uint32_t u) noexcept {
  return static_cast<float>(u & 0xffffu) * 0x1p-15f - 1.0f;
}

}  // namespace

void StringGenerator::excite(float frequency, float amplitude, float brightness,
                             float pick) noexcept {
  const float highest = 0.125f * rate_;
  frequency_ =
      std::isfinite(frequency) ? std::clamp(frequency, lowest_frequency_, highest) : 220.0f;
  brightness = std::isfinite(brightness) ? std::clamp(brightness, 0.0f, 1.0f) : 0.8f;
  amplitude = std::isfinite(amplitude) ? std::clamp(amplitude, 0.0f, 1.0f) : 1.0f;
  if (!std::isfinite(pick)) pick = 0.2f;
  // Must run before delay_ is read, since the new frequency_ sets the loop length.
  update();

  const std::size_t n = static_cast<std::size_t>(std::floor(delay_));
  if (n > scratch_.size()) invariant_failure("string generator: loop longer than its scratch");
  if (n < 2) invariant_failure("string generator: loop of one sample");

  // White noise, two samples per xorshift step (low half first).
  float sum = 0.0f;
  std::uint32_t x = seed_state_;
  for (std::size_t i = 0; i < n; i += 2) {
    x = xorshift(x);
    scratch_[i] = half_to_unit(x);
    sum += scratch_[i];
    if (i + 1 < n) {
      scratch_[i + 1] = half_to_unit(x >> 16);
      sum += scratch_[i + 1];
    }
  }
  seed_state_ = x;
  const float mean = sum / static_cast<float>(n);

  // Geometric sweep from 200 Hz at brightness 0 to 0.45 of the rate at 1: at 48000 Hz, 0.5 gives
  // about 2078 Hz.
  const float cutoff = 200.0f * std::pow(0.45f * rate_ / 200.0f, brightness);
  const float k = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * cutoff / rate_);
  const float m = std::round(rate_ / frequency_ * std::clamp(pick, 0.0f, 1.0f));
  // An offset of 0 would subtract each sample from itself and leave silence.
  const std::size_t offset = m == 0.0f ? 1 : std::min(static_cast<std::size_t>(m), n - 1);

  const std::uint64_t len = line_.size();
  // The burst starts n slots behind the write index, where next_sample() reads next; 2 * len keeps
  // the unsigned difference from wrapping.
  const std::uint64_t start = (2 * len + write_index_ - n) % len;
  float y = 0.0f;
  float power = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    y = (scratch_[i] - mean) * k + y * (1.0f - k);
    scratch_[i] = y;
    // The comb notches the harmonics that have a node at the pick point.
    const float z = y - (i >= offset ? scratch_[i - offset] : 0.0f);
    const float v = z * amplitude;
    line_[(start + i) % len] += v;
    power += v * v;
  }
  const float mean_power = power / static_cast<float>(n);
  energy_ = energy_ >= mean_power ? energy_ : mean_power;
}

}  // namespace synth
