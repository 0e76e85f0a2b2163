/*
 * Runs stereo frames through a three-band level-dependent cut, a compressor with transient
 * shaping, and a mid/side image control, and computes display curves for the first two. In each
 * stage, apply turns parameter values into coefficients and process handles one frame, carrying
 * filter and envelope state on to the next. The curve functions work from a Patch or plain depths
 * and touch no stage state. They share contour_depth and knee with the audio path, so a change to
 * either moves both sound and display.
 */
#include "fx/mixbus/stereo_stages.h"

#include <cmath>
#include <numbers>

#include "mixbus/stage_math.h"

namespace fx::mixbus {

namespace {

constexpr float kContourHz[3] = {85.0f, 330.0f, 4400.0f};
constexpr float kContourAttackMs[3] = {13.0f, 19.0f, 2.4f};
constexpr float kContourReleaseMs[3] = {175.0f, 210.0f, 80.0f};
constexpr float kContourScale[3] = {0.16f, 0.087f, 0.047f};  // detection level of each band
constexpr unsigned kContourControl[3] = {kBassControl, kLowMidControl, kHarshnessControl};

// A band's cut factor from its control; a NaN product takes the deepest cut.
float contour_depth(float control, float c) noexcept {
  // Control 100 with c at 1 gives 0.65; with c at 1.5 it gives 0.975, which is capped to 0.81 so
  // that at least 0.19 of the band remains.
  const float d = control * c * 0.0065f;
  if (std::isnan(d)) return 0.81f;
  return d > 0.81f ? 0.81f : d;
}

// The 6 dB soft knee around the threshold, in dB above it.
float knee(float over) noexcept {
  if (over < -3.0f) return 0.0f;
  // The parabola meets both straight parts in value and slope: 0 at -3, 0.75 at 0 and 3 at +3.
  if (over <= 3.0f) return (over + 3.0f) * (over + 3.0f) / 12.0f;
  return over;
}

}  // namespace

ContourStage::ContourStage(float rate) noexcept
    : bands_{BandFilters{filter::StateVariableFilter(rate), filter::StateVariableFilter(rate)},
             BandFilters{filter::StateVariableFilter(rate), filter::StateVariableFilter(rate)},
             BandFilters{filter::StateVariableFilter(rate), filter::StateVariableFilter(rate)}} {
  // The time constants use the rate the filter reports, not the argument, so envelopes and filters
  // agree on one rate.
  const float fs = bands_[0].left.sample_rate;
  for (unsigned i = 0; i < 3; ++i) {
    bands_[i].left.set_cutoff_q(kContourHz[i], 1.0f);
    bands_[i].right.set_cutoff_q(kContourHz[i], 1.0f);
    attack_[i] = detail::one_pole(kContourAttackMs[i], fs);
    release_[i] = detail::one_pole(kContourReleaseMs[i], fs);
  }
}

// A disabled stage gets depth 0 and so cuts nothing, while process keeps its filters and envelopes
// running.
void ContourStage::apply(const ParamValues& v) noexcept {
  const float c = v[kContourEnabled] * v[kAmount] * 0.01f;
  for (unsigned i = 0; i < 3; ++i) depth_[i] = contour_depth(v[kContourControl[i]], c);
}

StereoFrame ContourStage::process(StereoFrame in) noexcept {
  float l = in.left, r = in.right;
  for (unsigned i = 0; i < 3; ++i) {
    // The bands run in series: this filter hears the signal after the cuts of the bands before it.
    const float band_l = bands_[i].left.tick(l).band;
    const float band_r = bands_[i].right.tick(r).band;
    // One level drives both channels, so they get the same reduction and the cut does not shift
    // the image.
    const float level = detail::louder(std::fabs(band_l), std::fabs(band_r));
    envelope_[i] += (level - envelope_[i]) * (level > envelope_[i] ? attack_[i] : release_[i]);
    // Cutting starts at 0.55 of the band's scale. An envelope equal to the scale gives x = 0.45
    // and 0.45 / 1.4, about 0.32 of the depth; the full depth is only approached.
    float x = envelope_[i] / kContourScale[i] - 0.55f;
    x = x > 0.0f ? x : 0.0f;
    reduction_[i] = depth_[i] * x / (x + 0.95f);
    l = l - band_l * reduction_[i];
    r = r - band_r * reduction_[i];
  }
  return {l, r};
}

// Members are initialised in declaration order, so rate_ must be declared before the three
// coefficients that read it.
DynamicsStage::DynamicsStage(float rate) noexcept
    : rate_(filter::StateVariableFilter(rate).sample_rate),
      sidechain_(detail::filters_at<2>(rate)),
      fast_coef_(detail::one_pole(1.9f, rate_)),
      slow_coef_(detail::one_pole(35.0f, rate_)),
      ms_coef_(detail::one_pole(4.0f, rate_)) {}

void DynamicsStage::apply(const ParamValues& v) noexcept {
  const float d = v[kAmount] * v[kDynamicsEnabled] * 0.01f;
  for (auto& f : sidechain_) f.set_cutoff_q(v[kSidechainLowCut], 0.65f);
  attack_coef_ = detail::one_pole(v[kAttack], rate_);
  release_coef_ = detail::one_pole(v[kRelease], rate_);
  slope_ = 1.0f - 1.0f / v[kRatio];
  threshold_ = v[kThreshold];
  // Amount 150 with a mix of 100 would give 1.5; the cap stops the blend at fully compressed.
  mix_ = detail::at_most(v[kCompressionMix] * d * 0.01f, 1.0f);
  // -1.5 .. 1.5 at Amount 150: deliberately not clamped.
  transient_amount_ = d * v[kTransients] * 0.01f;
}

// The high-passed signal only steers detection; the gains are applied to the unfiltered input.
StereoFrame DynamicsStage::process(StereoFrame in) noexcept {
  const float hp_l = sidechain_[0].tick(in.left).high;
  const float hp_r = sidechain_[1].tick(in.right).high;
  const float a = detail::louder(std::fabs(hp_l), std::fabs(hp_r));
  ms_ += (a * a - ms_) * ms_coef_;
  const float rms = std::sqrt(ms_);
  // The floor keeps silence at -120 dB instead of minus infinity.
  const float level = 20.0f * std::log10(rms > 1e-6f ? rms : 1e-6f);
  const float over = knee(level - threshold_);
  // At ratio 4 the slope is 0.75, so 12 dB over the threshold asks for -9 dB, a gain of about
  // 0.355.
  const float target = std::pow(10.0f, -over * slope_ * 0.05f);
  gain_ += (target - gain_) * (target < gain_ ? attack_coef_ : release_coef_);
  mixed_gain_ = 1.0f + (gain_ - 1.0f) * mix_;
  fast_ += (a - fast_) * fast_coef_;
  slow_ += (a - slow_) * slow_coef_;
  // Only a rising level, where the fast follower leads the slow one, gives a positive q. The 0.024
  // keeps the divisor above zero in silence and softens the response to quiet signals.
  const float q = detail::clamp_to((fast_ - slow_) / (slow_ + 0.024f), 0.0f, 1.5f);
  // A q of 1.5 with an amount of 1 gives 6 dB, about twice the level; a negative amount softens
  // the onset instead.
  const float t = std::pow(10.0f, q * transient_amount_ * 4.0f * 0.05f);
  return {in.left * t * mixed_gain_, in.right * t * mixed_gain_};
}

ImageStage::ImageStage(float rate) noexcept : mono_bass_(rate), air_(rate) {
  air_.set_cutoff_q(6500.0f, 0.70710677f);
}

void ImageStage::apply(const ParamValues& v) noexcept {
  const float s = v[kAmount] * v[kStereoEnabled] * 0.01f;
  mono_bass_.set_cutoff_q(v[kMonoBass], 0.70710677f);
  mono_mix_ = detail::at_most(s, 1.0f) * detail::at_most(v[kMonoBass] / 20.0f, 1.0f);
  const float width = (v[kWidth] * 0.01f - 1.0f) * s + 1.0f;
  // Width 0 at s = 1.5 comes out as -0.5; the floor stops the side signal from returning inverted.
  width_ = width > 0.0f ? width : 0.0f;
  const float b = detail::clamp_to(v[kBalance] * s * 0.01f, -1.0f, 1.0f);
  // Balance only attenuates the opposite side: b = 0.5 halves the left and leaves the right at 1.
  gain_left_ = 1.0f - (b > 0.0f ? b : 0.0f);
  gain_right_ = 1.0f + (b < 0.0f ? b : 0.0f);
  const float f = std::pow(10.0f, s * v[kSideAir] * 0.05f);
  air_high_ = f - 1.0f;
  air_band_ = 1.4142135f * (std::sqrt(f) - 1.0f);
}

StereoFrame ImageStage::process(StereoFrame in) noexcept {
  float side = (in.left - in.right) * 0.5f;
  const float mono_high = mono_bass_.tick(side).high;
  // At full mix the side keeps only its high-passed part, so the lows become mono.
  side = side + (mono_high - side) * mono_mix_;
  const auto air = air_.tick(side);
  // Neutral settings pass the frame untouched; the filters above keep running so
  // that leaving this path never starts from stale state.
  if (air_high_ == 0.0f && air_band_ == 0.0f && width_ == 1.0f && mono_mix_ == 0.0f &&
      gain_left_ == 1.0f && gain_right_ == 1.0f)
    return in;
  const float mid = (in.left + in.right) * 0.5f;
  side = width_ * (side + air_high_ * air.high + air_band_ * air.band);
  return {(mid + side) * gain_left_, (mid - side) * gain_right_};
}

std::array<float, 3> contour_depth_db(const Patch& patch) noexcept {
  std::array<float, 3> out{};
  if (patch.switches[kBypass - kValueCount]) return out;
  const float c = patch.param(kContourEnabled) * patch.values[kAmount] * 0.01f;
  for (unsigned i = 0; i < 3; ++i) {
    const float d = contour_depth(patch.values[kContourControl[i]], c);
    // This is the limit for a loud band, not the current reduction: depth 0.65 leaves 0.35, shown
    // as about 9.1 dB.
    const float remaining = 1.0f - d;
    out[i] = -20.0f * std::log10(remaining > 1e-6f ? remaining : 1e-6f);
  }
  return out;
}

void contour_response_db(const std::array<float, 3>& depths_db, float rate,
                         std::span<float> frequencies) noexcept {
  const double fs = detail::view_rate(rate);
  double centre_tan[3], gain[3];
  for (unsigned i = 0; i < 3; ++i) {
    // At a rate of 8000 the limit is 3600 Hz, which pulls in the 4400 Hz band and keeps its
    // tangent finite and positive.
    const double centre = std::fmin(kContourHz[i], 0.45 * fs);
    centre_tan[i] = std::tan(std::numbers::pi * centre / fs);
    // Below 0 counts as 0, above 60 dB as 60; NaN as 0.
    double depth = depths_db[i] > 0.0f ? double(depths_db[i]) : 0.0;
    if (depth > 60.0) depth = 60.0;
    gain[i] = std::pow(10.0, -0.05 * depth);
  }
  for (float& f : frequencies) {
    const double w = std::tan(std::numbers::pi * detail::view_frequency(f, fs) / fs);
    double product = 1.0;
    for (unsigned i = 0; i < 3; ++i) {
      const double W = w / centre_tan[i], W2 = W * W;
      const double d = (1.0 - W2) * (1.0 - W2);
      // Squared magnitude of one band's cut: 1 at W = 0, and gain squared at the centre, where W =
      // 1 and d = 0.
      product *= (d + gain[i] * W * gain[i] * W) / (d + W2);
    }
    f = static_cast<float>(10.0 * std::log10(product > 1e-12 ? product : 1e-12));
  }
}

float compressor_transfer_db(const Patch& patch, float input_db) noexcept {
  if (!patch.switches[kDynamicsEnabled - kValueCount] || patch.switches[kBypass - kValueCount])
    return input_db;
  const float over = knee(input_db - patch.values[kThreshold]);
  float gain = std::pow(10.0f, (1.0f - 1.0f / patch.values[kRatio]) * over * -0.05f);
  // The factor 0.0001 turns two percentages into one share, limited to 1 as in the stage's apply.
  const float m =
      detail::clamp_to(patch.values[kAmount] * patch.values[kCompressionMix] * 0.0001f, 0.0f, 1.0f);
  gain = (gain - 1.0f) * m + 1.0f;
  return input_db + 20.0f * std::log10(gain > 1e-6f ? gain : 1e-6f);
}

}  // namespace fx::mixbus
