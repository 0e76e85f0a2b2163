/*
 * Drives a mono block through a smoothed gain, an oversampled saturation curve, a DC blocker, a
 * tone shelf and a smoothed output gain, in place. configure() corrects the caller's settings and
 * sets targets, which process() then approaches; the constructor and reset() jump straight to
 * them. The filter and curve memories carry over from block to block.
 */
#include "fx/drive_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/setting_rules.h"

namespace fx {

namespace {

constexpr float kMidQ = 0.9f;
constexpr float kToneQ = 0.707f;

}  // namespace

DriveStage::DriveStage(float sample_rate, DriveSettings& settings)
    : rate_(sanitized_rate(sample_rate, 8000.0f)),
      oversampler_(oversample_factor_from(settings.oversampling)),
      c8_(one_pole_coefficient(0.008f * rate_)),
      c20_(one_pole_coefficient(0.02f * rate_)),
      tone_filter_(Biquad::high_shelf(2400.0f, 0.0f, rate_, kToneQ)),
      dc_pole_(1.0f - 2.0f * std::numbers::pi_v<float> * 10.0f / rate_) {
  shaper_.slew.asymmetry = 0.5f;  // rising steps move 1.5 times, falling 0.5 times as far
  shaper_.filtered = Biquad::peaking(750.0f, 0.0f, rate_, kMidQ);
  configure(settings);
  // configure() sets only targets, so without these copies the first block would glide in from the
  // members' initial values.
  drive_.current = drive_.target;
  output_.current = output_.target;
  tone_.current = tone_.target;
}

DriveStage DriveStage::with_defaults(float sample_rate) {
  DriveSettings defaults;
  return DriveStage(sample_rate, defaults);
}

// Writes the corrected values back into s, so the caller sees what is in force. Oversampling is
// limited first because the raised rate, and through it the bound on mid_hz, depends on it.
void DriveStage::configure(DriveSettings& s) noexcept {
  const DriveSettings d;
  s.curve = std::min<std::uint8_t>(s.curve, 6);
  s.oversampling = std::min<std::uint8_t>(s.oversampling, 2);
  const OversampleFactor factor = oversample_factor_from(s.oversampling);
  const float raised_rate = rate_ * static_cast<float>(rate_multiplier(factor));
  s.drive_db = sanitized(s.drive_db, d.drive_db, -24.0f, 60.0f);
  s.bias = sanitized(s.bias, d.bias, -0.5f, 0.5f);
  s.tone = sanitized(s.tone, d.tone, 0.0f, 1.0f);
  s.tone_hz = sanitized(s.tone_hz, d.tone_hz, 200.0f, 0.45f * rate_);
  s.tone_range_db = sanitized(s.tone_range_db, d.tone_range_db, 0.0f, 24.0f);
  s.output = sanitized(s.output, d.output, 0.0f, 4.0f);
  s.mid_gain_db = sanitized(s.mid_gain_db, d.mid_gain_db, -24.0f, 12.0f);
  s.mid_hz = sanitized(s.mid_hz, d.mid_hz, 100.0f, std::min(0.45f * raised_rate, 8000.0f));

  // Must run before settings_ is overwritten below, or a change of curve would go unnoticed and
  // the new curve would start from stale memories.
  if (s.curve != settings_.curve) clear_curve_memories();
  oversampler_.set_factor(factor);
  shaper_.knee.input_offset = s.bias;
  // This filter runs inside the oversampled callback, so it is designed for the raised rate and
  // not for rate_.
  shaper_.filtered.retune(Biquad::peaking(s.mid_hz, s.mid_gain_db, raised_rate, kMidQ));
  drive_.target = std::pow(10.0f, s.drive_db / 20.0f);
  output_.target = s.output;
  tone_.target = s.tone;
  settings_ = s;
}

void DriveStage::clear_curve_memories() noexcept {
  shaper_.previous_input = 0.0f;
  shaper_.knee.previous = 0.0f;
  shaper_.filtered.reset();
  shaper_.slew.previous = 0.0f;
}

void DriveStage::prepare(std::size_t max_frames) noexcept {
  oversampler_.prepare(max_frames);
}

void DriveStage::process(std::span<float> block) noexcept {
  for (float& x : block) {
    drive_.current += (drive_.target - drive_.current) * c8_;
    // Non-finite input becomes silence here, before it can reach the memories of the curves and
    // filters.
    x = (std::isfinite(x) ? x : 0.0f) * drive_.current;
  }
  const auto curve = settings_.curve;
  const float bias = settings_.bias;
  oversampler_.process(block, [&](std::span<float> raised) noexcept {
    saturate_block(curve, bias, raised, shaper_);
  });

  // The tone glides once per block in closed form: the value n per-sample steps reach.
  const auto steps = static_cast<float>(std::min<std::size_t>(block.size(), 0x7fffffff));
  tone_.current = tone_.target + (tone_.current - tone_.target) * std::pow(1.0f - c20_, steps);
  // Tone 0.5 is flat; 0.75 with a range of 12 dB gives +6 dB, and 0.25 gives -6 dB.
  const float tone_db = (tone_.current - 0.5f) * 2.0f * settings_.tone_range_db;
  tone_filter_.retune(Biquad::high_shelf(settings_.tone_hz, tone_db, rate_, kToneQ));

  for (float& x : block) {
    // Passes changes and lets a constant level decay; at 48 kHz the pole is about 0.9987, a corner
    // near 10 Hz. The check below keeps a non-finite result from being fed back.
    float d = x - dc_previous_input_ + dc_pole_ * dc_previous_output_;
    if (!std::isfinite(d)) d = 0.0f;
    dc_previous_input_ = x;
    dc_previous_output_ = d;
    const float y = tone_filter_.process(d);
    output_.current += (output_.target - output_.current) * c8_;
    x = output_.current * y;
  }
}

void DriveStage::reset() noexcept {
  oversampler_.reset();
  clear_curve_memories();
  tone_filter_.reset();
  dc_previous_input_ = dc_previous_output_ = 0.0f;
  drive_.current = drive_.target;
  output_.current = output_.target;
  tone_.current = tone_.target;
}

}  // namespace fx
