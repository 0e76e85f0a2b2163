/*
 * Sets up an equalizer made of four optional single sections and a list of peak filters. Sections
 * can be set one at a time, or build_tone_equalizer fills them all from ToneSettings using the
 * filters that design_tone_sections returns in a fixed order.
 */
#include "fx/tone_equalizer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "fx/setting_rules.h"

namespace fx {

void ToneEqualizer::set_high_pass(float f, float rate, float q) noexcept {
  // Replaces the whole section, filter state included, so a change during playback does not carry
  // the old state over.
  high_pass_ = {true, Biquad::high_pass(f, rate, q)};
}

void ToneEqualizer::set_low_pass(float f, float rate, float q) noexcept {
  low_pass_ = {true, Biquad::low_pass(f, rate, q)};
}

void ToneEqualizer::set_low_shelf(float f, float gain_db, float rate, float q) noexcept {
  low_shelf_ = {true, Biquad::low_shelf(f, gain_db, rate, q)};
}

void ToneEqualizer::set_high_shelf(float f, float gain_db, float rate, float q) noexcept {
  high_shelf_ = {true, Biquad::high_shelf(f, gain_db, rate, q)};
}

void ToneEqualizer::add_peak(float f, float gain_db, float rate, float q) noexcept {
  // The function is noexcept, so an escaping bad_alloc would end the program. On failure the peak
  // is left out and the existing ones stay.
  try {
    peaks_.push_back(Biquad::peaking(f, gain_db, rate, q));
  } catch (const std::bad_alloc&) {
  }
}

void ToneEqualizer::reset() noexcept {
  for (Biquad& peak : peaks_) peak.reset();
  for (Section* s : {&low_shelf_, &high_shelf_, &high_pass_, &low_pass_})
    if (s->enabled) s->biquad.reset();
}

std::array<Biquad, 5> design_tone_sections(const ToneSettings& s, float sample_rate) noexcept {
  const float r = sanitized_rate(sample_rate, 8000.0f);
  constexpr float kQ = 0.707f;
  // NaN stays NaN through max, so a NaN Q leaves the band the identity like any NaN setting.
  const float mid_q = std::isnan(s.mid_q) ? s.mid_q : std::max(s.mid_q, 0.4f);
  // The order is a contract with build_tone_equalizer, which picks sections by index. At a rate of
  // 8000 the rate-based upper limits are 1800, 3600, 2520 and 3240 Hz, each above its lower limit
  // as std::clamp requires.
  return {
      Biquad::high_pass(std::clamp(s.low_cut_hz, 20.0f, 0.225f * r), r, kQ),
      Biquad::low_pass(std::clamp(s.high_cut_hz, 400.0f, 0.45f * r), r, kQ),
      Biquad::low_shelf(std::clamp(s.low_shelf_hz, 40.0f, 600.0f), s.low_shelf_db, r, kQ),
      Biquad::peaking(std::clamp(s.mid_hz, 120.0f, 0.315f * r), s.mid_db, r, mid_q),
      Biquad::high_shelf(std::clamp(s.high_shelf_hz, 1200.0f, 0.405f * r), s.high_shelf_db, r, kQ),
  };
}

ToneEqualizer build_tone_equalizer(const ToneSettings& s, float sample_rate) noexcept {
  const std::array<Biquad, 5> sections = design_tone_sections(s, sample_rate);
  ToneEqualizer eq;
  eq.high_pass_ = {true, sections[0]};
  eq.low_pass_ = {true, sections[1]};
  eq.low_shelf_ = {true, sections[2]};
  // If the list cannot grow, the equalizer is still returned, just without its mid band.
  try {
    eq.peaks_.push_back(sections[3]);
  } catch (const std::bad_alloc&) {
  }
  eq.high_shelf_ = {true, sections[4]};
  return eq;
}

}  // namespace fx
