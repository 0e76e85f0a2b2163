#pragma once
// The companion chain's 32 settings slots and its seventeen factory presets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace companion {

// Positions of the float slots 0 .. 30 (Hz, dB, ms and shares as named).
enum ChainSlot : std::size_t {
  kHighPassHz = 0,
  kLowPassHz = 1,
  kGateThresholdDb = 2,
  kCompressorThresholdDb = 3,
  kCompressorRatio = 4,
  kCompressorMakeupDb = 5,
  kDeEsserThresholdDb = 6,
  kDeEsserHz = 7,
  kDriveDb = 8,
  kDriveBias = 9,
  kDriveTone = 10,
  kDriveMidDb = 11,
  kLowShelfHz = 12,
  kLowShelfDb = 13,
  kBellHz = 14,
  kBellDb = 15,
  kBellQ = 16,
  kHighShelfHz = 17,
  kHighShelfDb = 18,
  kExciterAmount = 19,
  kExciterBlend = 20,
  kChorusRateHz = 21,
  kChorusDepth = 22,
  kChorusMix = 23,
  kDelayMs = 24,
  kDelayFeedback = 25,
  kDelayMix = 26,
  kReverbSize = 27,
  kReverbDamping = 28,
  kReverbMix = 29,
  kOutputGainDb = 30,
  kFloatSlots = 31,
};

struct ChainParams {
  std::array<float, kFloatSlots> slots{};
  // Slot 31: a byte that is 0 in every preset, then the drive model (the
  // saturation curve, 0 .. 6).
  std::uint8_t reserved = 0;
  std::uint8_t drive_model = 0;

  constexpr float operator[](ChainSlot slot) const noexcept { return slots[slot]; }
  constexpr float& operator[](ChainSlot slot) noexcept { return slots[slot]; }
  friend bool operator==(const ChainParams&, const ChainParams&) = default;
};

struct ChainPreset {
  std::string_view name;
  std::string_view category;
  std::size_t index = 0;  // its position in the table
  ChainParams params;
};

inline constexpr std::size_t kChainPresetCount = 17;

// The factory presets in their fixed order. [any thread]
std::span<const ChainPreset, kChainPresetCount> chain_presets() noexcept;

}  // namespace companion
