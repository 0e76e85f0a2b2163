/*
 * Builds the preset table at compile time from compact rows. Each row lists only the values that
 * differ between presets; `make_preset` adds the shared ones and spreads the row over the slots
 * that `kOwnSlots` names. `make_presets` does this for each index, and `chain_presets` hands out a
 * view of the finished table.
 */
#include <array>
#include <utility>

#include "companion/chain_params.h"

namespace companion {
namespace {

// One preset's own slots; every other slot holds the value shared by all presets.
struct PresetRow {
  // The views point at string literals, so the copies in the finished presets stay valid for the
  // whole run.
  std::string_view name, category;
  // Slots 0, 1, 3, 4, 6, 8, 13, 14, 15, 18, 19, 20, 23, 24, 26, 27, 29, 30.
  std::array<float, 18> own;
  // Kept apart from `own` because it is a byte of `ChainParams`, not one of the float slots.
  std::uint8_t drive_model;
};

// Pairs with `PresetRow::own` by position: entry 13 is `kDelayMs`, so the fourteenth number of
// "Studio Lead", 260, lands in slot 24. Reordering this list without reordering each row still
// compiles but sends values to the wrong slots. A row with too few numbers compiles too, its tail
// filled with zeros.
constexpr std::array<ChainSlot, 18> kOwnSlots = {
    kHighPassHz,
    kLowPassHz,
    kCompressorThresholdDb,
    kCompressorRatio,
    kDeEsserThresholdDb,
    kDriveDb,
    kLowShelfDb,
    kBellHz,
    kBellDb,
    kHighShelfDb,
    kExciterAmount,
    kExciterBlend,
    kChorusMix,
    kDelayMs,
    kDelayMix,
    kReverbSize,
    kReverbMix,
    kOutputGainDb,
};

// clang-format off
constexpr std::array<PresetRow, kChainPresetCount> kRows = {{
    {"Studio Lead", "Pop", {85.0f, 18500.0f, -18.0f, 3.5f, -22.0f, 3.0f, 0.5f, 2800.0f, 2.0f, 2.5f, 0.4f, 0.16f, 0.0f, 260.0f, 0.08f, 0.48f, 0.16f, 0.0f}, 2},
    {"Acoustic Intimate", "Pop", {75.0f, 17500.0f, -16.0f, 2.5f, -20.0f, 2.5f, 1.5f, 2200.0f, 1.0f, 2.0f, 0.4f, 0.1f, 0.0f, 240.0f, 0.0f, 0.46f, 0.14f, 0.0f}, 4},
    {"Indie Bedroom", "Pop", {95.0f, 14500.0f, -19.0f, 3.8f, -20.0f, 6.5f, 1.0f, 1800.0f, 1.5f, -1.0f, 0.4f, 0.06f, 0.16f, 310.0f, 0.14f, 0.58f, 0.24f, -0.5f}, 4},
    {"Velvet R&B", "R&B", {80.0f, 18000.0f, -19.0f, 3.8f, -23.0f, 4.0f, 2.0f, 2400.0f, 1.0f, 3.0f, 0.4f, 0.22f, 0.12f, 340.0f, 0.14f, 0.6f, 0.24f, -0.5f}, 4},
    {"Boom Bap Punch", "R&B", {90.0f, 16500.0f, -21.0f, 5.5f, -22.0f, 7.0f, 1.5f, 2600.0f, 3.5f, 1.5f, 0.4f, 0.12f, 0.0f, 140.0f, 0.06f, 0.3f, 0.08f, -0.5f}, 4},
    {"Neo-Soul Silk", "R&B", {75.0f, 17500.0f, -17.0f, 3.2f, -22.0f, 3.5f, 2.5f, 1900.0f, 0.5f, 2.5f, 0.4f, 0.18f, 0.14f, 300.0f, 0.1f, 0.58f, 0.22f, 0.0f}, 4},
    {"Ad-Lib Stereo", "R&B", {140.0f, 16000.0f, -22.0f, 5.0f, -24.0f, 6.0f, -3.0f, 2800.0f, 2.5f, 2.0f, 0.4f, 0.16f, 0.34f, 410.0f, 0.28f, 0.66f, 0.3f, -1.5f}, 6},
    {"Arena Rock Lead", "Rock", {100.0f, 18000.0f, -21.0f, 5.0f, -22.0f, 9.5f, 0.5f, 2900.0f, 3.5f, 2.5f, 0.4f, 0.2f, 0.0f, 380.0f, 0.18f, 0.62f, 0.26f, -1.5f}, 2},
    {"Grunge Grit", "Rock", {110.0f, 15500.0f, -22.0f, 5.5f, -20.0f, 14.0f, 0.0f, 2200.0f, 4.0f, 1.0f, 0.4f, 0.14f, 0.08f, 220.0f, 0.1f, 0.44f, 0.16f, -2.0f}, 5},
    {"Live Stage Monitor", "Rock", {120.0f, 17000.0f, -20.0f, 4.8f, -24.0f, 5.0f, -2.0f, 3100.0f, 3.5f, 2.0f, 0.4f, 0.15f, 0.0f, 180.0f, 0.06f, 0.36f, 0.1f, -0.5f}, 2},
    {"Punk Megaphone", "Rock", {420.0f, 4200.0f, -24.0f, 6.5f, -18.0f, 18.0f, -6.0f, 1750.0f, 6.5f, -5.0f, 0.0f, 0.0f, 0.0f, 120.0f, 0.08f, 0.26f, 0.08f, -2.5f}, 1},
    {"Podcast Broadcast", "Voice", {80.0f, 16500.0f, -20.0f, 4.5f, -24.0f, 3.0f, 3.0f, 2600.0f, 2.0f, 2.5f, 0.4f, 0.12f, 0.0f, 200.0f, 0.0f, 0.22f, 0.0f, 0.5f}, 4},
    {"ASMR Whisper", "Voice", {90.0f, 19000.0f, -24.0f, 4.0f, -20.0f, 1.5f, 1.0f, 4500.0f, 2.5f, 5.0f, 0.4f, 0.26f, 0.0f, 220.0f, 0.0f, 0.34f, 0.08f, 0.5f}, 0},
    {"Radio Host FM", "Voice", {85.0f, 15000.0f, -24.0f, 6.5f, -26.0f, 5.0f, 4.0f, 3000.0f, 3.0f, 3.0f, 0.4f, 0.18f, 0.0f, 180.0f, 0.0f, 0.2f, 0.0f, 0.5f}, 4},
    {"Dream Pop Ether", "FX", {110.0f, 17500.0f, -18.0f, 3.5f, -22.0f, 4.0f, -1.0f, 2400.0f, 0.5f, 3.0f, 0.4f, 0.22f, 0.36f, 460.0f, 0.32f, 0.84f, 0.48f, -1.5f}, 4},
    {"Vintage Telephone", "FX", {480.0f, 3400.0f, -22.0f, 6.0f, -18.0f, 13.0f, -6.0f, 1500.0f, 6.0f, -6.0f, 0.0f, 0.0f, 0.0f, 140.0f, 0.0f, 0.2f, 0.04f, -2.0f}, 1},
    {"Lo-Fi Cassette", "FX", {200.0f, 8200.0f, -20.0f, 4.5f, -20.0f, 11.0f, 2.0f, 1350.0f, 3.0f, -4.5f, 0.0f, 0.0f, 0.3f, 280.0f, 0.16f, 0.52f, 0.22f, -1.5f}, 4},
}};
// clang-format on

constexpr ChainPreset make_preset(std::size_t index) {
  const PresetRow& row = kRows[index];
  // The empty braces zero the parameters, including `reserved`. The 13 shared values and 18 own
  // ones below then cover the 31 float slots; a newly added slot would stay 0 until it is set in
  // one of the two places.
  ChainPreset p{row.name, row.category, index, {}};
  ChainParams& s = p.params;
  // Above the -90 dB at which the chain turns its gate off, so the gate runs in all the presets.
  s[kGateThresholdDb] = -62.0f;
  s[kCompressorMakeupDb] = 2.0f;
  s[kDeEsserHz] = 6800.0f;
  s[kDriveBias] = 0.0f;
  s[kDriveTone] = 0.56f;
  s[kDriveMidDb] = 0.0f;
  s[kLowShelfHz] = 160.0f;
  s[kBellQ] = 1.2f;
  s[kHighShelfHz] = 7500.0f;
  s[kChorusRateHz] = 0.9f;
  s[kChorusDepth] = 2.6f;
  s[kDelayFeedback] = 0.26f;
  s[kReverbDamping] = 0.42f;
  // Runs after the shared values, so a slot that moves into `kOwnSlots` takes the row's number
  // even if its shared line is left behind.
  for (std::size_t i = 0; i < kOwnSlots.size(); ++i) s[kOwnSlots[i]] = row.own[i];
  s.drive_model = row.drive_model;
  return p;
}

// `I...` is 0 to 16, taken from the index sequence passed below.
template <std::size_t... I>
constexpr std::array<ChainPreset, kChainPresetCount> make_presets(std::index_sequence<I...>) {
  // Expands to one `make_preset` call per index, in order, so each preset's `index` equals its
  // position in the table.
  return {make_preset(I)...};
}

// Being `constexpr`, the table exists before any run-time initialisation, so a chain built as a
// static object can already read preset 0. Reading it allocates nothing, which `select_preset`
// needs on the audio thread.
constexpr std::array<ChainPreset, kChainPresetCount> kPresets =
    make_presets(std::make_index_sequence<kChainPresetCount>{});

}  // namespace

// The span refers to the static table, so pointers into it, such as those `select_preset` returns,
// do not expire. The count is part of the type: an array of another size would not convert.
std::span<const ChainPreset, kChainPresetCount> chain_presets() noexcept {
  return kPresets;
}

}  // namespace companion
