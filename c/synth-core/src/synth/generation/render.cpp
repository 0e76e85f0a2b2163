/*
 * Runs a plucked string as a recirculating delay line. The constructor sizes the buffers for the
 * lowest frequency, and update() derives the loop's delay, tuning and gain from frequency, damping
 * and decay time. Each next_sample() reads the line, filters the value and writes it back, so the
 * filter states and write index must advance together.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/numeric.h"
#include "synth/string_generator.h"

namespace synth {
namespace {

float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::clamp(rate, 8000.0f, 384000.0f);
}

// Leaves room beyond one period for the filters' delay correction and the interpolation's
// neighbours: 48000 Hz with a lowest of 20 Hz gives 2424 + 8 = 2432 slots.
std::size_t line_samples(float rate, float lowest) {
  const float highest = 0.125f * rate;
  const float low = std::isfinite(lowest) ? std::clamp(lowest, 5.0f, highest) : 20.0f;
  return static_cast<std::size_t>(std::ceil(rate / low * 1.01f)) + 8;
}

}  // namespace

// Members initialise in declaration order, so line_, rate_ and seed_state_ must be declared before
// the members that read them.
StringGenerator::StringGenerator(float rate, float lowest_frequency, std::uint32_t seed)
    : line_(line_samples(guarded_rate(rate), lowest_frequency), 0.0f),
      scratch_(line_.size(), 0.0f),
      rate_(guarded_rate(rate)),
      lowest_frequency_(std::isfinite(lowest_frequency)
                            ? std::clamp(lowest_frequency, 5.0f, 0.125f * rate_)
                            : 20.0f),
      seed_state_(seed == 0 ? kDefaultSeed : seed),
      initial_seed_(seed_state_) {
  const float highest = 0.125f * rate_;
  if (!(highest >= 5.0f)) invariant_failure("string generator: highest frequency below 5 Hz");
  frequency_ = std::min(highest, std::max(lowest_frequency_, 220.0f));
  energy_coefficient_ = 1.0f - std::exp(-1.0f / (0.02f * rate_));
  update();
}

void StringGenerator::update() noexcept {
  const float w = 2.0f * std::numbers::pi_v<float> * frequency_ / rate_;
  const float period = rate_ / frequency_;
  const float s = std::sin(0.5f * w);
  const float c = damping_;
  const float a = 0.01f * w;
  dc_pole_ = 1.0f - a;
  dc_gain_ = (dc_pole_ + 1.0f) * 0.5f;
  // Phase delay of the damping lowpass at the fundamental, in samples; it lengthens the loop and
  // is taken off the period.
  const float lowpass_delay =
      c > 1e-6f ? std::atan2(c * std::sin(w), 1.0f - c * std::cos(w)) / w : 0.0f;
  // The DC blocker leads in phase, which shortens the loop, so its advance is added back.
  const float dc_advance = ((std::numbers::pi_v<float> - w) * 0.5f -
                            std::atan2(dc_pole_ * std::sin(w), 2.0f * dc_pole_ * s * s + a)) /
                           w;
  const float total = period - lowpass_delay + dc_advance;
  // The whole part goes to the line and the rest, usually 0.2 to 1.2 samples, to the allpass: a
  // total of 218.1 splits into 217 and 1.1. The minimum of 2 keeps next_sample()'s newer neighbour
  // on a slot already written.
  delay_ = std::max(std::floor(total - 0.2f), 2.0f);
  const float f = std::clamp(total - delay_, 0.05f, 1.95f);
  const float den = std::sin(w * (1.0f + f) * 0.5f);
  allpass_coefficient_ =
      std::fabs(den) <= 1e-9f ? (1.0f - f) / (1.0f + f) : std::sin(w * (1.0f - f) * 0.5f) / den;

  const float dc_gain = dc_gain_;
  const float dc_pole = dc_pole_;
  // Gain of lowpass and DC blocker together at the frequency whose squared half-angle sine is q.
  auto magnitude = [&](float q) {
    return (1.0f - c) / std::sqrt((1.0f - c) * (1.0f - c) + 4.0f * c * q) * 2.0f * dc_gain *
           std::sqrt(q) / std::sqrt(a * a + 4.0f * dc_pole * q);
  };
  float x = 1.0f;
  // The q where that gain peaks, held between the fundamental and Nyquist; without damping the
  // gain rises all the way to q = 1.
  if (c > 1e-6f) x = std::clamp((1.0f - c) * a / (4.0f * std::sqrt(c * dc_pole)), s * s, 1.0f);
  // Gain per trip for a 60 dB fall over the decay time: 220 Hz and 2 s make 440 trips, so about
  // 0.9844.
  const float g60 = std::pow(10.0f, -3.0f / (frequency_ * decay_seconds_));
  const float t1 = g60 / std::max(magnitude(s * s), 0.25f);
  // Keeps the trip gain below one at the peak, so that making up the filters' loss at the
  // fundamental cannot make another partial grow.
  const float t2 = 0.999999f / std::max(magnitude(x), 0.25f);
  const float t3 = 0.999999f * std::sqrt(1.0f + a * period);
  // Written as comparisons so that a NaN term falls through to the next one.
  float g = t1 < t2 ? t1 : t2;
  g = g < t3 ? g : t3;
  loop_gain_ = g;
}

StringSample StringGenerator::next_sample() noexcept {
  const std::uint64_t len = line_.size();
  // update() leaves delay_ whole, and then t is 0 and the cubic reduces to p0.
  const float d = std::floor(delay_);
  const float t = delay_ - d;
  const std::uint64_t base = write_index_ + 2 * len - static_cast<std::uint64_t>(d);
  const float p1 = line_[(base + 1) % len];
  const float p0 = line_[base % len];
  const float m1 = line_[(base - 1) % len];
  const float m2 = line_[(base - 2) % len];
  const float x = p0 + t * (0.5f * m1 - 0.5f * p1) +
                  t * t * (p1 - 2.5f * p0 + 2.0f * m1 - 0.5f * m2) +
                  t * t * t * (1.5f * p0 - 0.5f * p1 - 1.5f * m1 + 0.5f * m2);
  const float c = damping_;
  const float y = c * lowpass_state_ + (1.0f - c) * x;
  lowpass_state_ = y;
  const float h = dc_pole_ * dc_state_ + (y - dc_input_) * dc_gain_;
  dc_input_ = y;
  dc_state_ = h;
  const float o = (h - allpass_state_) * allpass_coefficient_ + allpass_input_;
  allpass_input_ = h;
  allpass_state_ = o;
  const float out = o * loop_gain_;
  line_[write_index_] = out;
  write_index_ = write_index_ + 1 == len ? 0 : write_index_ + 1;
  energy_ += (out * out - energy_) * energy_coefficient_;
  return {out, energy_};
}

void StringGenerator::silence() noexcept {
  std::fill(line_.begin(), line_.end(), 0.0f);
  std::fill(scratch_.begin(), scratch_.end(), 0.0f);
  write_index_ = 0;
  lowpass_state_ = dc_input_ = dc_state_ = allpass_input_ = allpass_state_ = energy_ = 0.0f;
  // Restoring the seed makes the next excite() draw the same noise as the first; frequency and
  // loop gain stay as set.
  seed_state_ = initial_seed_;
}

}  // namespace synth
