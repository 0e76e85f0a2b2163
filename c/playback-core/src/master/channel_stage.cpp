/*
 * Runs a stereo frame through three EQ bands in series and a compressor, then blends the result
 * with the dry input. Settings are validated before use; build starts with current and target
 * equal, while apply changes only targets, which process then follows. Band gains and compressor
 * values advance once per sixteen frames, the two mix values on every processed frame. A stage
 * that has only ever had neutral settings returns its input at once, and reset jumps straight to
 * the last accepted settings.
 */
#include "playback/channel_stage.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"

namespace playback {

namespace {

constexpr double kBandFrequency[3] = {120.0, 1000.0, 8000.0};
constexpr double kBandQ[3] = {0.707, 0.8, 0.707};
constexpr BiquadKind kBandKind[3] = {BiquadKind::LowShelf, BiquadKind::Peak, BiquadKind::HighShelf};
constexpr std::string_view kBandNames[3] = {"low shelf gain", "middle gain", "high shelf gain"};

// The product is a time constant in samples: 0.012 s at 48000 Hz gives 576.
float glide_coefficient(float seconds, float rate) {
  return fx::one_pole_coefficient(seconds * std::max(rate, 1.0f));
}

bool in_range(float v, float lo, float hi) {
  return v >= lo && v <= hi;
}  // NaN fails

std::array<float, 6> values_of(const fx::CompressorSettings& s) {
  return {s.threshold_db, s.ratio, s.attack_ms, s.release_ms, s.knee_db, s.makeup_db};
}

// The band order must match the kBand tables: 0 is the low shelf, 1 the middle, 2 the high shelf.
float gain_of(const ChannelStageSettings& s, int band) {
  return band == 0 ? s.low_shelf_gain_db : band == 1 ? s.middle_gain_db : s.high_shelf_gain_db;
}

// Compressor values are checked even while the compressor is disabled, because apply makes them
// glide targets either way. The 12 dB limit lies inside EqBand's 24 dB clamp, so an accepted gain
// reaches the filter unchanged.
std::expected<void, std::string_view> validate(const ChannelStageSettings& s) noexcept {
  if (s.schema_version != 1) return std::unexpected(std::string_view("schema version"));
  for (int b = 0; b < 3; ++b) {
    const float g = gain_of(s, b);
    if (!(std::isfinite(g) && std::fabs(g) <= 12.0f)) return std::unexpected(kBandNames[b]);
  }
  return validate_compressor_settings(s.compressor);
}

// The compressor's values don't matter here, since a disabled compressor in a bypassed stage can't
// be heard.
bool neutral(const ChannelStageSettings& s) {
  return s.low_shelf_gain_db == 0.0f && s.middle_gain_db == 0.0f && s.high_shelf_gain_db == 0.0f &&
         !s.compressor_enabled && s.stage_mode == StageMode::Bypassed;
}

// Sixteen one-sample steps at once, snapping onto a finite target. Returns whether it moved.
template <class Glide>
bool glide16(Glide& v) {
  using T = decltype(v.current);
  if (v.current == v.target) return false;
  // One step leaves (1 - k) of the distance, so sixteen leave its 16th power. With k = 0.01 about
  // 0.851 remains: a glide from 0 to 6 lands near 0.89.
  const T keep = std::pow(T(1) - v.coefficient, T(16));
  v.current = v.target + (v.current - v.target) * keep;
  // Reaching the target exactly lets the equality test above stop the glide; otherwise the caller
  // would go on redesigning coefficients for inaudible changes.
  if (std::isfinite(v.target) &&
      std::fabs(v.current - v.target) <= std::max(std::fabs(v.target), T(1)) * T(1e-6))
    v.current = v.target;
  return true;
}

void step_mix(SmoothedValue& v) {
  v.current += (v.target - v.current) * v.coefficient;
  // The snap is needed because process compares the stage mix with exactly 0 and 1.
  if (std::isfinite(v.target) && std::fabs(v.current - v.target) <= 1e-6f) v.current = v.target;
}

// Direct form I on channel `c` of the band's state, double precision.
double run_biquad(EqBand& band, int c, double x) {
  double* st = band.state + 4 * c;  // x1, x2, y1, y2
  const auto& k = band.coefficients;
  const double y = k.b0 * x + k.b1 * st[0] + k.b2 * st[1] - k.a1 * st[2] - k.a2 * st[3];
  // The older values move first; writing st[0] before this line would lose x1.
  st[1] = st[0];
  st[0] = x;
  st[3] = st[2];
  st[2] = y;
  return y;
}

float finite_or_zero(float x) {
  return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

// Bounds are inclusive and the first failing field is the one named, so a ratio of 0.5 gives
// "compressor ratio" even if the knee is wrong too.
std::expected<void, std::string_view> validate_compressor_settings(
    const fx::CompressorSettings& s) noexcept {
  if (!in_range(s.threshold_db, -60.0f, 0.0f))
    return std::unexpected(std::string_view("compressor threshold"));
  if (!in_range(s.ratio, 1.0f, 20.0f)) return std::unexpected(std::string_view("compressor ratio"));
  if (!in_range(s.attack_ms, 0.1f, 200.0f))
    return std::unexpected(std::string_view("compressor attack"));
  if (!in_range(s.release_ms, 1.0f, 2000.0f))
    return std::unexpected(std::string_view("compressor release"));
  if (!in_range(s.knee_db, 0.0f, 24.0f))
    return std::unexpected(std::string_view("compressor knee"));
  if (!in_range(s.makeup_db, -12.0f, 12.0f))
    return std::unexpected(std::string_view("compressor makeup gain"));
  return {};
}

std::expected<ChannelStage, std::string_view> ChannelStage::build(float rate,
                                                                  const ChannelStageSettings& s) {
  if (auto v = validate(s); !v) return std::unexpected(v.error());
  if (!(std::isfinite(rate) && rate >= 8000.0f && rate <= 384000.0f))
    return std::unexpected(std::string_view("sample rate"));
  if (s.stage_mode == StageMode::NoStage) return std::unexpected(std::string_view(""));
  ChannelStage stage;
  stage.sample_rate_ = rate;
  const float gain_coefficient = glide_coefficient(0.012f, rate);
  const float mix_coefficient = glide_coefficient(0.008f, rate);
  for (int b = 0; b < 3; ++b) {
    stage.bands_[b] = EqBand::create(
        rate, EqBandSettings{kBandFrequency[b], gain_of(s, b), kBandQ[b], kBandKind[b]});
    stage.band_gains_[b] = BandGlide{gain_of(s, b), gain_of(s, b), gain_coefficient};
  }
  fx::CompressorSettings cs = s.compressor;
  stage.compressor_ = fx::Compressor::create(rate, cs);
  stage.compressor_values_ = compressor_setting_smoothers(s.compressor, rate);
  const float cmix = s.compressor_enabled ? 1.0f : 0.0f;
  const float smix = s.stage_mode == StageMode::Bypassed ? 0.0f : 1.0f;
  stage.compressor_mix_ = SmoothedValue{cmix, cmix, mix_coefficient};
  stage.stage_mix_ = SmoothedValue{smix, smix, mix_coefficient};
  // Zero makes the first processed frame run glide_parameters.
  stage.glide_countdown_ = 0;
  stage.accepted_ = s;
  stage.transparent_ = neutral(s);
  return stage;
}

std::expected<void, std::string_view> ChannelStage::apply(const ChannelStageSettings& s) noexcept {
  if (auto v = validate(s); !v) return std::unexpected(v.error());
  // This comes after validation, so bad values are reported even when the request would otherwise
  // change nothing.
  if (s.stage_mode == StageMode::NoStage || s == accepted_) return {};
  // Once cleared, this flag is not set again by a later neutral request, so the stage glides into
  // bypass instead of jumping there.
  transparent_ = transparent_ && neutral(s);
  for (int b = 0; b < 3; ++b) band_gains_[b].target = gain_of(s, b);
  const auto targets = values_of(s.compressor);
  for (int i = 0; i < 6; ++i)
    if (std::isfinite(targets[i])) compressor_values_[i].target = targets[i];
  compressor_mix_.target = s.compressor_enabled ? 1.0f : 0.0f;
  stage_mix_.target = s.stage_mode == StageMode::Bypassed ? 0.0f : 1.0f;
  accepted_ = s;
  return {};
}

void ChannelStage::derive_compressor_from_current() noexcept {
  const auto& v = compressor_values_;
  // The order threshold, ratio, attack, release, knee, makeup is shared with values_of and
  // compressor_setting_smoothers; all three must change together.
  fx::CompressorSettings current{v[0].current, v[1].current, v[2].current,
                                 v[3].current, v[4].current, v[5].current};
  update_compressor_settings(compressor_, current);
}

void ChannelStage::glide_parameters() noexcept {
  for (int b = 0; b < 3; ++b) {
    if (!glide16(band_gains_[b])) continue;
    // Copying the band's settings keeps its frequency, Q and kind. set leaves the filter history
    // alone, so the sound continues across the new coefficients.
    EqBandSettings settings = bands_[b].settings;
    settings.gain_db = band_gains_[b].current;
    bands_[b].set(settings);
  }
  bool compressor_moved = false;
  // The non-short-circuiting |= makes all six values advance; with || the first one that moved
  // would hold back the rest.
  for (auto& v : compressor_values_) compressor_moved |= glide16(v);
  if (compressor_moved) derive_compressor_from_current();
}

StereoFrame ChannelStage::process(StereoFrame in) noexcept {
  if (transparent_) return in;
  // Set to 16 and decremented below, the counter returns to 0 after sixteen frames, matching the
  // sixteen steps glide16 takes.
  if (glide_countdown_ == 0) {
    glide_countdown_ = 16;
    glide_parameters();
  }
  --glide_countdown_;

  // The filters are recursive, so one NaN or infinity in their history would keep feeding back
  // into later frames.
  const StereoFrame clean{finite_or_zero(in.left), finite_or_zero(in.right)};
  float eq[2] = {clean.left, clean.right};
  for (auto& band : bands_)
    for (int c = 0; c < 2; ++c) eq[c] = static_cast<float>(run_biquad(band, c, eq[c]));
  // One gain serves both channels, which preserves the stereo balance. It is computed even when
  // the compressor is mixed out, so the detector keeps following the signal.
  const float g = compressor_.gain_for(eq[0], eq[1]);

  step_mix(compressor_mix_);
  step_mix(stage_mix_);
  // The filters and detector have already run, so leaving bypass resumes with current history. A
  // full bypass returns the input frame itself, not the cleaned copy.
  if (stage_mix_.current == 0.0f) return in;
  // The mix scales the distance from unity: g = 0.5 at a mix of 0.25 gives 1 - 0.5 * 0.25 = 0.875.
  const float gain = 1.0f + (g - 1.0f) * compressor_mix_.current;
  StereoFrame y{finite_or_zero(eq[0] * gain), finite_or_zero(eq[1] * gain)};
  if (stage_mix_.current != 1.0f) {
    y.left = clean.left + (y.left - clean.left) * stage_mix_.current;
    y.right = clean.right + (y.right - clean.right) * stage_mix_.current;
  }
  return y;
}

// Band history, detector and glides are all brought to rest together, so nothing from the earlier
// audio or an unfinished glide carries over.
void ChannelStage::reset() noexcept {
  for (int b = 0; b < 3; ++b) {
    bands_[b].reset_state();
    EqBandSettings settings = bands_[b].settings;
    settings.gain_db = gain_of(accepted_, b);
    bands_[b].set(settings);
    const float g = gain_of(accepted_, b);
    if (std::isfinite(g)) band_gains_[b].current = band_gains_[b].target = g;
  }
  compressor_.detector.gain_reduction_db = 0.0f;
  compressor_.detector.envelope = 0.0f;
  compressor_.detector.hold_counter = 0.0f;
  // update_compressor_settings takes a non-const reference, so it gets a copy and accepted_ stays
  // as validated.
  fx::CompressorSettings settings = accepted_.compressor;
  update_compressor_settings(compressor_, settings);
  const auto accepted_values = values_of(accepted_.compressor);
  for (int i = 0; i < 6; ++i)
    if (std::isfinite(accepted_values[i]))
      compressor_values_[i].current = compressor_values_[i].target = accepted_values[i];
  // build and apply already set the mix targets from the accepted settings, so only the current
  // values have to catch up.
  compressor_mix_.current = compressor_mix_.target;
  stage_mix_.current = stage_mix_.target;
  glide_countdown_ = 0;
}

}  // namespace playback
