/*
 * Computes compressor gain in decibels and smooths it with attack, hold and release. gain_for
 * serves a stereo pair and returns only the gain, while process_mono and process_linked go through
 * mono_gain and apply it, with expander and gate modes as well. Both paths move the same detector
 * state and use the coefficients that update derives from the settings.
 */
#include "fx/compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

#include "fx/setting_rules.h"

namespace fx {

namespace {
// The share of the remaining distance covered per sample: 10 ms at 48000 Hz is 480 samples, about
// 0.0021. The floor of one microsecond avoids a division by zero.
float time_coefficient(float ms, float fs) {
  return 1.0f - std::exp(-1.0f / (std::max(ms / 1000.0f, 1e-6f) * fs));
}
}  // namespace

void CompressorSettings::sanitize() noexcept {
  threshold_db = sanitized(threshold_db, -20.0f, -120.0f, 0.0f);
  ratio = sanitized(ratio, 4.0f, 1.0f, 100.0f);
  attack_ms = sanitized(attack_ms, 10.0f, 0.01f, 1000.0f);
  release_ms = sanitized(release_ms, 120.0f, 1.0f, 5000.0f);
  knee_db = sanitized(knee_db, 6.0f, 0.0f, 48.0f);
  makeup_db = sanitized(makeup_db, 0.0f, -24.0f, 48.0f);
}

// The sample rate has to be set before update, which turns times into coefficients with it. The
// caller's settings are sanitized in place.
Compressor Compressor::create(float sample_rate, CompressorSettings& settings) noexcept {
  Compressor c;
  c.sample_rate = std::isnan(sample_rate) ? 1000.0f : std::max(sample_rate, 1000.0f);
  c.envelope_coefficient = 1.0f - std::exp(-1.0f / (0.12f * c.sample_rate));
  c.update(settings);
  c.detector = CompressorDetector{};
  c.counter = 0;
  return c;
}

// Leaves the detector alone, so a settings change during playback continues from the current gain
// reduction.
void Compressor::update(CompressorSettings& s) noexcept {
  s.sanitize();
  settings = s;
  alternate_release = time_coefficient(4.0f * s.release_ms, sample_rate);
  attack = time_coefficient(s.attack_ms, sample_rate);
  release = time_coefficient(s.release_ms, sample_rate);
  makeup = std::pow(10.0f, s.makeup_db / 20.0f);
}

float Compressor::gain_for(float l, float r) noexcept {
  if (!std::isfinite(l)) l = 0.0f;
  if (!std::isfinite(r)) r = 0.0f;
  CompressorDetector& d = detector;
  const float level = 20.0f * std::log10(std::max(std::max(std::fabs(l), std::fabs(r)), 1e-6f));
  d.level_db = level;
  const float over = level - settings.threshold_db;
  const float slope = 1.0f / settings.ratio - 1.0f;
  const float k = settings.knee_db;
  float gr;
  if (k > 0.0f && std::fabs(over) < k / 2.0f) {
    const float x = over + k / 2.0f;
    // The quadratic meets the straight lines at both knee ends. With ratio 4 and knee 6, a level
    // at the threshold gives -0.75 x 9 / 12 = -0.5625 dB, and 3 dB above it gives -2.25 dB, the
    // same as slope x 3.
    gr = slope * x * x / (2.0f * k);
  } else {
    gr = over > 0.0f ? slope * over : 0.0f;
  }
  if (d.range_db > 0.0f) gr = std::max(gr, -d.range_db);
  // Follows how deep the reduction has been lately, with 12 dB or more counting as 1. The deeper
  // it is, the further the release below moves towards the one with four times the time constant.
  if (d.release_blend > 0.0f)
    d.envelope += (std::clamp(gr / -12.0f, 0.0f, 1.0f) - d.envelope) * envelope_coefficient;
  else
    d.envelope = 0.0f;
  float coefficient;
  // Reduction that has to deepen or stay level uses the attack and rearms the hold. While the hold
  // counts down, the coefficient 0 freezes the gain; release starts after that.
  if (gr < 0.0f && d.gain_reduction_db >= gr) {
    coefficient = attack;
    d.hold_counter = d.hold_length;
  } else if (d.hold_counter > 0.0f) {
    d.hold_counter -= 1.0f;
    coefficient = 0.0f;
  } else {
    coefficient = release + (alternate_release - release) * d.envelope * d.release_blend;
  }
  d.gain_reduction_db += (gr - d.gain_reduction_db) * coefficient;
  return std::pow(10.0f, d.gain_reduction_db / 20.0f) * makeup;
}

// Adds a window of 0.1 s, 4800 squares at 48000 Hz. A failed allocation is returned as an error,
// since an exception may not leave a noexcept function.
std::expected<Compressor, CompressorError> Compressor::with_rms_window(
    float sample_rate, CompressorSettings& settings) noexcept {
  Compressor c = create(sample_rate, settings);
  const auto length =
      static_cast<std::size_t>(std::max(std::lround(0.1 * static_cast<double>(c.sample_rate)), 1L));
  try {
    c.window.assign(length, 0.0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(CompressorError::WindowAllocation);
  }
  return c;
}

float Compressor::mono_gain(float detected) noexcept {
  const float level = detected < 1e-10f ? -200.0f : 20.0f * std::log10(detected);
  detector.level_db = level;
  const float threshold = settings.threshold_db;
  // Positive here, unlike in gain_for, so the compressor branch negates it. The expander does not
  // need to: 30 dB below the threshold at ratio 4 gives -30 x 0.75 = -22.5 dB.
  const float slope = 1.0f - 1.0f / settings.ratio;
  float target;
  if (mode == kCompressorExpanderMode) {
    target = level > threshold ? 0.0f : (level - threshold) * slope;
  } else if (mode == kCompressorGateMode) {
    target = level > threshold ? 0.0f : -80.0f;
  } else {
    const float e = level - threshold;
    const float k = settings.knee_db / 2.0f;  // half width
    if (k > 0.0f && -k < e && e < k)
      target = -(e + k) * (e + k) / (4.0f * k) * slope;
    else
      target = e > 0.0f ? -e * slope : 0.0f;
  }
  if (!std::isfinite(target)) target = 0.0f;

  float& gain = detector.gain_reduction_db;
  // One non-finite value would otherwise stay in the smoothed gain for good.
  if (!std::isfinite(gain)) gain = 0.0f;
  float& hold = detector.hold_counter;
  const float hold_length = detector.hold_length;
  if (target < gain) {
    gain += (target - gain) * attack;
    if (hold_length != 0.0f) hold = hold_length;
  } else if (target < 0.0f && target <= gain) {
    if (hold_length != 0.0f) hold = hold_length;
  } else if (hold_length != 0.0f && hold != 0.0f) {
    hold -= 1.0f;
  } else {
    // In mode 0 a target still below the floor recovers 1.5 times as fast, capped at 1 so the gain
    // cannot overshoot.
    const float r =
        mode == 0 && target < fast_release_floor_db ? std::min(1.5f * release, 1.0f) : release;
    gain += (target - gain) * r;
  }
  return std::pow(10.0f, gain / 20.0f) * makeup;
}

float Compressor::process_mono(float x) noexcept {
  if (!std::isfinite(x)) x = 0.0f;
  float rms = std::numeric_limits<float>::quiet_NaN();
  if (!window.empty()) {
    const double square = static_cast<double>(x) * static_cast<double>(x);
    // Swaps the oldest square for the newest. Rounding could leave a tiny negative sum, which the
    // square root below must not see.
    sum = std::max(sum - window[position] + square, 0.0);
    window[position] = square;
    if (++position == window.size()) {
      // Once per window the running sum is replaced by the exact one, so
      // rounding in the subtractions cannot drift.
      position = 0;
      sum = std::max(std::accumulate(window.begin(), window.end(), 0.0), 0.0);
    }
    rms = static_cast<float>(std::sqrt(sum / static_cast<double>(window.size())));
  }
  const float peak = 0.7f * std::fabs(x);
  // Without a window rms stays NaN, and the scaled peak alone drives the gain.
  const float detected = std::isnan(rms) ? peak : std::max(peak, rms);
  return x * mono_gain(detected);
}

// The louder channel sets one gain for both, which keeps the stereo balance. The RMS window is not
// consulted.
void Compressor::process_linked(float& left, float& right) noexcept {
  if (!std::isfinite(left)) left = 0.0f;
  if (!std::isfinite(right)) right = 0.0f;
  const float gain = mono_gain(std::max(std::fabs(left), std::fabs(right)));
  left *= gain;
  right *= gain;
}

}  // namespace fx
