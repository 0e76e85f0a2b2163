#pragma once
// What the patch compiler asks before it builds anything: whether a node kind value is
// buildable (its counts, the comb resonator's lowest frequency, its port catalogs),
// whether the comb histories of a whole patch fit their memory budget, and whether the
// voice settings and master controls hold usable values. Every answer is a value; none
// of these abort. [worker]

#include <cstdint>
#include <expected>
#include <string>

#include "synth/modular_patch.h"
#include "synth/node_kind.h"
#include "synth/patch_error.h"

namespace synth {

// The comb histories are sized for the worst case a voice can meet: the highest host rate
// (384 kHz) at the highest render-quality factor (4), in every one of the 64 voices.
inline constexpr double kMaximumInternalRate = 1'536'000.0;
inline constexpr std::uint64_t kCombVoiceCapacity = 64;
inline constexpr std::uint64_t kCombSampleBytes = 8;
inline constexpr std::uint64_t kCombStateBytes = 32;
inline constexpr std::uint64_t kCombHistoryBudget = 134'217'728;

// One resonator's history at the maximum internal rate: `bytes` is one voice's history
// (samples and state).
struct CombLayout {
  double sample_rate = kMaximumInternalRate;
  std::int32_t minimum_frequency_hz = 0;
  std::uint64_t capacity = 0;
  std::uint64_t bytes = 0;
};

// The layout for a lowest frequency, or the layout error's text.
std::expected<CombLayout, std::string> comb_layout(std::int32_t minimum_frequency_hz);

// The comb resonator's lowest frequency: the signed 16-bit field.
inline std::int32_t comb_minimum_frequency(const NodeKind& kind) noexcept {
  return static_cast<std::int16_t>(kind.extra);
}

// Counts in range, a buildable comb, catalogs of at most 256 rows whose input fallbacks
// only name earlier inputs.
std::expected<void, PatchError> validate_shape(const NodeKind& kind);

// The comb histories of every voice of the patch within 128 MiB; the first running total
// above the limit is the one reported.
std::expected<void, PatchError> check_comb_history_budget(const ModularPatch& patch);

// The envelope fields in order, then velocity amount and gain.
std::expected<void, PatchError> validate_voice_settings(const PatchVoiceSettings& settings);
std::expected<void, PatchError> validate_master_controls(const MasterControls& controls);

// Plain decimal, never an exponent, with the fewest digits that read back as the same
// binary32 value; "NaN", "inf", "-inf" for the non-finite values.
std::string plain_shortest_decimal(float value);

}  // namespace synth
