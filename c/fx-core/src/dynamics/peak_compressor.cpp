/*
 * Compresses a stereo pair in decibels. The louder channel is compared with the threshold, the
 * wanted reduction is smoothed into gain_db, and the result is applied to both channels together
 * with the makeup gain. The setters ignore non-finite values, so the previous setting stays in
 * force.
 */
#include "fx/peak_compressor.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"

namespace fx {

namespace {

float time_coefficient(float ms, float rate) noexcept {
  // Times shorter than one sample count as one sample.
  return one_pole_coefficient(std::max(std::max(ms, 0.01f) * rate / 1000.0f, 1.0f));
}

}  // namespace

PeakCompressor::PeakCompressor(float rate, float threshold, float ratio_value, float attack_ms,
                               float release_ms) noexcept
    : sample_rate(sanitized_rate(rate, 1.0f)) {
  set_threshold(threshold);
  set_ratio(ratio_value);
  if (std::isfinite(attack_ms)) attack = time_coefficient(attack_ms, sample_rate);
  if (std::isfinite(release_ms)) release = time_coefficient(release_ms, sample_rate);
}

void PeakCompressor::set_threshold(float db) noexcept {
  if (std::isfinite(db)) threshold_db = db;
}

void PeakCompressor::set_ratio(float value) noexcept {
  if (std::isfinite(value)) ratio = std::max(value, 1.0f);
}

void PeakCompressor::set_makeup_db(float db) noexcept {
  if (std::isfinite(db)) makeup = std::pow(10.0f, std::clamp(db, -120.0f, 60.0f) / 20.0f);
}

void PeakCompressor::process(float& left, float& right) noexcept {
  if (!std::isfinite(left)) left = 0.0f;
  if (!std::isfinite(right)) right = 0.0f;
  const float level = std::max(std::fabs(left), std::fabs(right));
  // 1e-10 is -200 dB, so the fallback joins the curve there and log10 never sees 0.
  const float level_db = level >= 1e-10f ? 20.0f * std::log10(level) : -200.0f;
  const float over = level_db - threshold_db;
  // A level of -8 dB over a threshold of -20 dB at ratio 4 gives -12 * 0.75 = -9 dB.
  float target = over > 0.0f ? -over * (1.0f - 1.0f / ratio) : 0.0f;
  if (!std::isfinite(target)) target = 0.0f;
  // gain_db feeds back into itself, so a non-finite value would never leave.
  if (!std::isfinite(gain_db)) gain_db = 0.0f;
  if (target < gain_db) {
    gain_db += (target - gain_db) * attack;
  } else {
    // Deep reduction lets go faster, so a loud burst does not hold the gain down.
    const float k = target < -40.0f ? std::min(release * 1.5f, 1.0f) : release;
    gain_db += (target - gain_db) * k;
  }
  const float g = std::pow(10.0f, gain_db / 20.0f);
  left = left * g * makeup;
  right = right * g * makeup;
}

}  // namespace fx
