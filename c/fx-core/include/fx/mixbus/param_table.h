#pragma once
// The one descriptor table of the mix-bus parameters: ids 0..31 are the
// continuous values of a Patch, 32..38 its switches, 39 the A/B blend of a
// program (a percentage of its morph). Everything that shows, automates, stores
// or maps a parameter reads its range, default and mapping here.

#include <cstdint>
#include <string_view>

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

  bool is_switch() const noexcept { return unit == ParamUnit::Switch; }
  // Hz, ms and ratio parameters above 0 move geometrically; all others linearly.
  bool is_logarithmic() const noexcept {
    return (unit == ParamUnit::Hz || unit == ParamUnit::Ms || unit == ParamUnit::Ratio) &&
           min > 0.0f;
  }

  // Non-finite: the default; a switch: 1 at 0.5 and above, else 0; otherwise
  // clamped to [min, max]. [any thread]
  float sanitize(float value) const noexcept;
  // The sanitised value mapped to 0..1 (a switch gives 0 or 1). [any thread]
  float to_normalized(float value) const noexcept;
  // 0..1 (clamped; NaN stays NaN) back to a plain value; a non-finite result
  // gives the default. [any thread]
  float from_normalized(float x) const noexcept;
};

// The descriptor of id 0..39, built by a switch without allocation; a larger id
// is a broken invariant. [any thread]
ParamInfo param_info(unsigned id) noexcept;

}  // namespace fx::mixbus
