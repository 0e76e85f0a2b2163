/*
 * Estimates one pitch from a block of samples by normalised autocorrelation. The block loses its
 * mean and must carry enough power; then each lag in the range set by the frequency bounds gets a
 * clarity from lag_clarity. The earliest strong peak after a dip is preferred to the overall best,
 * and a parabola refines it to a fraction of a sample. An empty optional means that no pitch was
 * found at one of these stages.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "pitch/backends/simple_pitch.h"

namespace pitch {

namespace {

constexpr float kTiny = 0.00000001f;

// Correlation of the block with itself `lag` samples later, divided by the energies of the two
// overlapping parts, so loudness cancels out. The kTiny floor turns a silent overlap into 0
// instead of 0/0, and negative correlation also becomes 0.
float lag_clarity(std::span<const float> x, std::size_t lag) {
  float cross = 0.0f, e1 = 0.0f, e2 = 0.0f;
  for (std::size_t k = 0; k + lag < x.size(); ++k) {
    cross += x[k] * x[k + lag];
    e1 += x[k] * x[k];
    e2 += x[k + lag] * x[k + lag];
  }
  return std::max(cross / std::max(std::sqrt(e1 * e2), kTiny), 0.0f);
}

}  // namespace

std::optional<PitchEstimate> estimate_pitch(std::span<const float> samples, std::uint32_t rate,
                                            const SimplePitchSettings& settings) {
  if (samples.empty() || rate == 0) return std::nullopt;
  const std::size_t count = samples.size();
  float sum = 0.0f;
  for (float s : samples) sum += s;
  const float mean = sum / static_cast<float>(count);
  std::vector<float> x(count);
  float power = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    // A constant offset would correlate at every lag and hide the dips the peak scan relies on.
    x[i] = samples[i] - mean;
    power += x[i] * x[i];
  }
  power /= static_cast<float>(count);
  if (std::max(settings.min_mean_power, kTiny) > power) return std::nullopt;

  const float rate_f = static_cast<float>(rate);
  // fmax: a bound that is not a number gives way to the other operand.
  const float lowest = std::fmax(settings.lowest_hz, 1.0f);
  const float highest = std::fmax(settings.highest_hz, lowest + 1.0f);
  const std::size_t lo =
      std::max<std::size_t>(static_cast<std::size_t>(std::floor(rate_f / highest)), 1);
  const double longest = std::ceil(static_cast<double>(rate_f / lowest));
  // Stopping at count - 2 leaves at least two sample pairs at the longest lag. At 44100 Hz with
  // bounds 50 and 1000 Hz, the lags run from 44 to 882 if the block is long enough.
  const std::size_t hi =
      count < 2 ? 0 : static_cast<std::size_t>(std::min(longest, static_cast<double>(count - 2)));
  if (lo >= hi) return std::nullopt;

  std::vector<float> clarity(hi + 1, 0.0f);
  std::size_t best_lag = 0;
  float best = 0.0f;
  for (std::size_t lag = lo; lag <= hi; ++lag) clarity[lag] = lag_clarity(x, lag);
  for (std::size_t lag = 0; lag <= hi; ++lag) {
    if (clarity[lag] > best) {
      best = clarity[lag];
      best_lag = lag;
    }
  }
  if (best <= 0.0f) return std::nullopt;

  // Multiples of the period can score as high as the period itself, so a first peak within 8% of
  // the best is accepted. A best of 0.9 gives a target of 0.828 and a valley of 0.18.
  const float target = 0.92f * best;
  const float valley = std::max(0.2f * best, 0.12f);
  // Stands when no peak qualifies in the scan, which ends before hi because it reads the next lag.
  std::size_t chosen = best_lag;
  // The dip before the first peak may lie below the shortest lag (a pitch near
  // the top of the range): then the scan starts armed, so that first peak wins
  // over the subharmonic.
  bool armed = false;
  for (std::size_t lag = 1; lag < lo && !armed; ++lag) armed = lag_clarity(x, lag) <= valley;
  for (std::size_t lag = lo; lag < hi; ++lag) {
    const float c = clarity[lag];
    if (armed && c > valley) {
      if (c >= target && c >= clarity[lag - 1] && c > clarity[lag + 1]) {
        chosen = lag;
        break;
      }
    } else if (c <= valley) {
      armed = true;
    }
  }
  if (clarity[chosen] < std::clamp(settings.clarity_threshold, 0.05f, 0.98f)) return std::nullopt;

  float lag = static_cast<float>(chosen);
  if (chosen < hi) {
    const float left = clarity[chosen - 1];
    const float right = clarity[chosen + 1];
    const float p = left - 2.0f * clarity[chosen] + right;
    // Vertex of the parabola through three neighbours: 0.8, 0.9, 0.7 give p = -0.3 and a shift of
    // -0.167 lags. A nearly flat triple keeps the whole lag.
    if (std::fabs(p) >= kTiny) lag = static_cast<float>(chosen) + (left - right) * 0.5f / p;
  }
  lag = std::clamp(lag, static_cast<float>(lo), static_cast<float>(hi));
  const float frequency = rate_f / std::max(lag, 1.0f);
  if (frequency < settings.lowest_hz || frequency > settings.highest_hz) return std::nullopt;

  const float semitones = 12.0f * std::log2(frequency / 440.0f) + 69.0f;
  const float midi = std::round(semitones);
  const std::int32_t m = static_cast<std::int32_t>(midi);
  PitchEstimate e;
  e.frequency = frequency;
  e.clarity = std::clamp(clarity[chosen], 0.0f, 1.0f);
  // The second addition keeps the remainder nonnegative for notes below 0: m = -1 gives class 11,
  // octave -2, while 440 Hz gives m = 69, class 9, octave 4.
  e.pitch_class = static_cast<std::uint8_t>(((m % 12) + 12) % 12);
  e.octave = static_cast<std::int32_t>(std::floor(static_cast<float>(m) / 12.0f)) - 1;
  e.cents = (semitones - midi) * 100.0f;
  return e;
}

}  // namespace pitch
