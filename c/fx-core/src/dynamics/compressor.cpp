#include "fx/compressor.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"

namespace fx {

namespace {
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

Compressor Compressor::create(float sample_rate, CompressorSettings& settings) noexcept {
  Compressor c;
  c.sample_rate = std::isnan(sample_rate) ? 1000.0f : std::max(sample_rate, 1000.0f);
  c.envelope_coefficient = 1.0f - std::exp(-1.0f / (0.12f * c.sample_rate));
  c.update(settings);
  c.detector = CompressorDetector{};
  c.counter = 0;
  return c;
}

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
    gr = slope * x * x / (2.0f * k);
  } else {
    gr = over > 0.0f ? slope * over : 0.0f;
  }
  if (d.range_db > 0.0f) gr = std::max(gr, -d.range_db);
  if (d.release_blend > 0.0f)
    d.envelope += (std::clamp(gr / -12.0f, 0.0f, 1.0f) - d.envelope) * envelope_coefficient;
  else
    d.envelope = 0.0f;
  float coefficient;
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

}  // namespace fx
