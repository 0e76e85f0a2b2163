#pragma once
// Patch: every setting of the mix-bus chain as one small value record (32
// values, 7 switches), with the operations everything else uses on it: storing
// with sanitising, the 0..1 mapping, the A/B blend, the clean test, section copy
// and the 72 factory recipes.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

#include "fx/mixbus/param_table.h"

namespace fx::mixbus {

// All 39 parameters in id order, switches as 0.0 / 1.0: what the stages read.
using ParamValues = std::array<float, kPatchParams>;

// One compact factory setting; tenths of dB for EQ and gain, tenths for ratio.
struct FactoryRecipe {
  std::string_view name;
  std::int8_t bass, body, presence, air;
  std::int16_t width, transients, threshold, ratio, attack, release, compression_mix;
  std::uint8_t bass_control, low_mid_control, harshness_control, drive, asymmetry, saturation_mix;
  std::int8_t gain;
  std::uint8_t profile;  // column 0..11 of the profile table
};

inline constexpr unsigned kFactoryCount = 72;

// The normalised value of each parameter's latest value, kept with that value's
// bits: mapping the same value again (a scene nobody edits, blended frame after
// frame) costs a compare. The answers are ParamInfo::to_normalized's to the bit.
// One owner thread at a time.
class NormalizedMemo {
 public:
  NormalizedMemo() noexcept {
    for (unsigned id = 0; id < kParamCount; ++id)
      normalized_[id] = param_info(id).to_normalized(0.0f);
  }
  // param_info(id).to_normalized(value) for id 0..39. [owner thread]
  float to_normalized(unsigned id, float value) noexcept {
    if (id >= kParamCount) base::fail_invariant("mix-bus parameter id above 39");
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (bits != bits_[id]) {
      normalized_[id] = param_info(id).to_normalized(value);
      bits_[id] = bits;
    }
    return normalized_[id];
  }

 private:
  std::array<std::uint32_t, kParamCount> bits_{};  // all 0.0f: normalized_ holds their mapping
  std::array<float, kParamCount> normalized_{};
};

struct Patch {
  std::array<float, kValueCount> values{};
  std::array<bool, kSwitchCount> switches{};  // id 32 + k is element k

  // Every value at its default, switches 32..37 on, Bypass off.
  static Patch default_patch() noexcept;
  static Patch from_recipe(const FactoryRecipe& recipe) noexcept;

  // The value of id 0..38; a switch reads 1.0 or 0.0. [any thread]
  float param(unsigned id) const noexcept {
    if (id >= kPatchParams) base::fail_invariant("patch parameter id above 38");
    if (id < kValueCount) return values[id];
    return switches[id - kValueCount] ? 1.0f : 0.0f;
  }
  // Stores with sanitising (non-finite: default, clamped, switch on at 0.5). [any thread]
  void set_param(unsigned id, float value) noexcept;
  // The stored value sanitised and mapped to 0..1. [any thread]
  float normalized_param(unsigned id) const noexcept {
    return param_info(id).to_normalized(param(id));
  }
  // A non-finite x changes nothing; otherwise maps x and stores it. [any thread]
  void set_normalized(unsigned id, float x) noexcept;
  ParamValues to_values() const noexcept;
  // True when no value needs sanitising. [any thread]
  bool is_clean() const noexcept;
  // Copies one section's parameters and its enable switch from `src`; the global
  // group copies Bypass only. [any thread]
  void copy_section(const Patch& src, MixSection section) noexcept;

  // The A/B morph: a for t <= 0 or non-finite t, b for t >= 1; otherwise each
  // differing parameter moves through its normalised value. [any thread]
  static Patch blend(const Patch& a, const Patch& b, float t) noexcept;
  // One parameter of blend(a, b, t), without blending the rest. [any thread]
  static float blended_param(const Patch& a, const Patch& b, float t, unsigned id) noexcept;
  // The same blend, mapping a's values through `memo_a` and b's through
  // `memo_b`: the very result, each changed value mapped once. [memos' owner thread]
  static Patch blend(const Patch& a, const Patch& b, float t, NormalizedMemo& memo_a,
                     NormalizedMemo& memo_b) noexcept;

  // Float equality: a NaN value is never equal, 0 equals -0.
  friend bool operator==(const Patch&, const Patch&) = default;
};

// The 72 recipes in order.
std::span<const FactoryRecipe, kFactoryCount> factory_recipes() noexcept;
// The 72 factory patches, expanded once on first use. [any thread]
const std::array<Patch, kFactoryCount>& factory_patches() noexcept;

}  // namespace fx::mixbus
