#pragma once
// The one descriptor table of the mix-bus parameters: ids 0..31 are the
// continuous values of a Patch, 32..38 its switches, 39 the A/B blend of a
// program (a percentage of its morph). Everything that shows, automates, stores
// or maps a parameter reads its range, default and mapping here.

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/invariant.h"

namespace fx::mixbus {

// The chain section a parameter belongs to; the enable switch of section k
// (Tone 0 .. Limit 5) is parameter 32 + k.
enum class MixSection : std::uint8_t { Tone, Contour, Dynamics, Colour, Image, Limit, Global };

enum class ParamUnit : std::uint8_t { Db, Percent, Hz, Ms, Ratio, Switch };

inline constexpr unsigned kValueCount = 32;   // continuous parameters, ids 0..31
inline constexpr unsigned kSwitchCount = 7;   // switches, ids 32..38
inline constexpr unsigned kPatchParams = 39;  // everything a Patch holds
inline constexpr unsigned kParamCount = 40;   // with the A/B blend

// Ids the stages read by name.
enum ParamId : unsigned {
  kAmount = 0,
  kInput,
  kLowCut,
  kBassFrequency,
  kBass,
  kBodyFrequency,
  kBody,
  kPresenceFrequency,
  kPresence,
  kAir,
  kBassControl,
  kLowMidControl,
  kHarshnessControl,
  kThreshold,
  kRatio,
  kAttack,
  kRelease,
  kSidechainLowCut,
  kCompressionMix,
  kTransients,
  kDrive,
  kAsymmetry,
  kSaturationMix,
  kWidth,
  kMonoBass,
  kBalance,
  kSideAir,
  kGain,
  kCeiling,
  kLimiterRelease,
  kHold,
  kStereoLink,
  kToneEnabled,
  kContourEnabled,
  kDynamicsEnabled,
  kColourEnabled,
  kStereoEnabled,
  kLimiterEnabled,
  kBypass,
  kBlend,
};

struct ParamInfo {
  std::string_view name;  // display name, also the host's parameter title
  float min = 0.0f;
  float max = 1.0f;
  float default_value = 0.0f;  // also what a non-finite value becomes
  MixSection section = MixSection::Global;
  ParamUnit unit = ParamUnit::Percent;
  // log(max / min) of a logarithmic parameter, taken once for the table; the
  // mapping divides by it. 0 for the others.
  float log_span = 0.0f;
  // max / min of a logarithmic parameter, the base its mapping raises; 0 for the
  // others. Division rounds the same at build and run time.
  float ratio = 0.0f;

  constexpr bool is_switch() const noexcept { return unit == ParamUnit::Switch; }
  // Hz, ms and ratio parameters above 0 move geometrically; all others linearly.
  constexpr bool is_logarithmic() const noexcept {
    return (unit == ParamUnit::Hz || unit == ParamUnit::Ms || unit == ParamUnit::Ratio) &&
           min > 0.0f;
  }

  // Non-finite: the default; a switch: 1 at 0.5 and above, else 0; otherwise
  // clamped to [min, max]. [any thread]
  float sanitize(float value) const noexcept {
    if (!std::isfinite(value)) return default_value;
    if (is_switch()) return value >= 0.5f ? 1.0f : 0.0f;
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  // The sanitised value mapped to 0..1 (a switch gives 0 or 1). [any thread]
  float to_normalized(float value) const noexcept {
    const float v = sanitize(value);
    if (is_switch()) return v;
    if (is_logarithmic()) return std::log(v / min) / log_span;
    return (v - min) / (max - min);
  }
  // True only when the normalised values of the sanitised `a` and `b` lie at
  // least kSureApart apart, which no rounding of the mapping (a few parts in
  // 1e7) can bring closer than 1e-6; false tells nothing. It needs no
  // logarithm: log(a / b) is at least |a - b| / max(a, b). [any thread]
  bool normalized_apart(float a, float b) const noexcept {
    constexpr float kSureApart = 1e-5f;
    const float d = std::fabs(a - b);
    if (is_logarithmic()) return d > kSureApart * log_span * (a > b ? a : b);
    return d > kSureApart * (max - min);
  }
  // 0..1 (clamped; NaN stays NaN) back to a plain value; a non-finite result
  // gives the default. [any thread]
  float from_normalized(float x) const noexcept {
    // Comparisons are false for NaN, which therefore passes through to the
    // non-finite test below.
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const float v = is_logarithmic() ? min * std::pow(ratio, x) : min + x * (max - min);
    if (!std::isfinite(v)) return default_value;
    if (is_switch()) return v >= 0.5f ? 1.0f : 0.0f;
    if (v < min) return min;
    if (v > max) return max;
    return v;
  }
};

namespace detail {
// The rows behind param_info, defined in one place. The audio thread asks for
// them per frame and per automated parameter, so the lookup is inline; the
// rows themselves stay out of sight of the callers' compilers, so a mapping
// computes exactly as it does everywhere else.
extern const std::array<ParamInfo, kParamCount> kParamRows;
}  // namespace detail

// The descriptor of id 0..39, built by a switch without allocation; a larger id
// is a broken invariant. [any thread]
inline ParamInfo param_info(unsigned id) noexcept {
  if (id >= kParamCount) base::fail_invariant("mix-bus parameter id above 39");
  return detail::kParamRows[id];
}

}  // namespace fx::mixbus
