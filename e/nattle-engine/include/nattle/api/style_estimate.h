#pragma once
// The tonal fingerprint of a measured mix (16 group levels, the active-group count
// and four side-to-mid ratios) and the small fixed network that estimates the mix
// assistant's five style scores from it. The fingerprint is the one tonal profile
// every suggestion reads: `assist_moves` takes it as its profile.

#include <array>
#include <cstdint>
#include <optional>

#include "nattle/service/spectrum/spectrum_analysis.h"
#include "nattle/service/spectrum/tonal_rules.h"

namespace nattle {

// Band powers of (L + R) / 2 and (L - R) / 2, on the analyser's power scale.
struct MidSide {
  float mid = 0.0f;
  float side = 0.0f;
};
using BandProfile = std::array<MidSide, kSpectrumBands>;

// Mid = max(0, P / 4 + X / 2), side = max(0, P / 4 - X / 2) per band, with P the sum
// of the two channel powers and X the cross power; a NaN result counts as 0.
// [any thread]
BandProfile band_profile(const SpectrumAnalysis& frame) noexcept;

// The fingerprint: group k sums bands 3k..3k + 2; its level is its share of the
// total in dB (floored at 1e-6) minus the mean level of groups 2..13; active groups
// carry more than 0.00012 of the total; the ratios (low bands 0..14, middle 15..31,
// high 32..47, all) are clamped to -48..12 dB. None when a value is negative or not
// finite, or the total is below 1e-8. [any thread]
std::optional<TonalProfile> tonal_fingerprint(const BandProfile& bands) noexcept;

// The estimator's weights, signed 16-bit, scaled by 2^-12: 24 hidden units of 18
// input weights and a bias, then 5 outputs of 24 weights and a bias.
struct StyleWeights {
  std::array<std::int16_t, 24 * 19> hidden{};
  std::array<std::int16_t, 5 * 25> output{};
};

// The hand-set table the product ships (see scripts/make_style_weights.py).
const StyleWeights& hand_set_style_weights() noexcept;

// Five scores and a confidence 0..1 from the fingerprint's groups 1..14 and its four
// ratios; none when the confidence is 0 (the mix is too far from what the weights
// expect). Allocates nothing. [any thread]
std::optional<AssistModelOutput> estimate_style(const TonalProfile& fingerprint,
                                                const StyleWeights& weights) noexcept;

}  // namespace nattle
