#pragma once
// The small rules that turn spectrum snapshots into editor actions: a tone match of
// one snapshot's balance toward another's, three factory-preset suggestions and the
// move amounts of the mix assistant.

#include <array>
#include <cstddef>
#include <optional>

#include "fx/mixbus/patch.h"
#include "nattle/service/spectrum/spectrum_analysis.h"

namespace nattle {

// The tonal profile of a snapshot, as `tonal_fingerprint` computes it: 16 relative
// group levels (dB, each group's share minus the mean of groups 2..13), how many
// groups carry signal, and four side-to-mid ratios (dB), the fourth over all bands.
struct TonalProfile {
  std::array<float, 16> relative_db{};
  std::size_t active_bands = 0;
  std::array<float, 4> ratios_db{};
};

// The assist model's outputs: four Tone moves, a width move, and a confidence 0..1.
struct AssistModelOutput {
  std::array<float, 5> values{};
  float confidence = 0.0f;
};

// Bass, Body, Presence and Air moves (dB) and the width move of the mix assistant.
struct AssistMoves {
  std::array<float, 4> moves{};
  float width_move = 0.0f;
};

// Levels at or below this (dB) count as no signal.
inline constexpr float kSignalFloorDb = -75.0f;

// True when any of the four tonal levels is above -75 dB. [any thread]
bool levels_above_floor(const SpectrumAnalysis& analysis) noexcept;

// `patch` with its four Tone gains set to move `mine`'s tonal balance toward
// `reference`'s (the overall level difference removed) and Tone enabled; none when
// either snapshot has no level above the floor. [any thread]
std::optional<fx::mixbus::Patch> tone_match(const SpectrumAnalysis& mine,
                                            const SpectrumAnalysis& reference,
                                            const fx::mixbus::Patch& patch) noexcept;

// Three factory preset indices chosen from the tonal balance and the correlation.
// [any thread]
std::array<unsigned, 3> suggest_presets(const SpectrumAnalysis& analysis) noexcept;

// The assistant's moves for a snapshot, from its tonal profile and the model's
// outputs; none when either is missing, the snapshot is below the floor, the profile
// has 8 or fewer active bands, or the correlation or a profile value is not finite.
// [any thread]
std::optional<AssistMoves> assist_moves(const SpectrumAnalysis& analysis,
                                        const std::optional<TonalProfile>& profile,
                                        const std::optional<AssistModelOutput>& model) noexcept;

}  // namespace nattle
