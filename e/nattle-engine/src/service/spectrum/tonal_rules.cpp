/*
 * Turns spectrum analyses into tone decisions: gains that move one sound's balance towards a
 * reference, three preset numbers, and limited tone and width moves from a model's output. All of
 * them test whether some tonal group rises above the signal floor. Without one, matching and
 * assist return nothing, while the preset choice falls back to 0 for its first entry. No state is
 * kept between calls.
 */
#include "nattle/service/spectrum/tonal_rules.h"

#include <cmath>

#include "fx/mixbus/param_table.h"
#include "service/clamped.h"

namespace nattle {
namespace {

namespace id = fx::mixbus;

bool above_floor(float level) noexcept {
  return level > kSignalFloorDb;
}

// Damps small values to 18 % and lets large ones pass.
float shaped(float a) noexcept {
  // For example 1 becomes about 0.38, while 3 becomes about 2.81. The sign is kept.
  return a * (1.0f - 0.82f * std::exp(-a * a / 3.5f));
}

}  // namespace

bool levels_above_floor(const SpectrumAnalysis& analysis) noexcept {
  for (float level : analysis.tonal) {
    if (above_floor(level)) return true;
  }
  return false;
}

std::optional<fx::mixbus::Patch> tone_match(const SpectrumAnalysis& mine,
                                            const SpectrumAnalysis& reference,
                                            const fx::mixbus::Patch& patch) noexcept {
  if (!levels_above_floor(mine) || !levels_above_floor(reference)) return std::nullopt;
  std::array<float, kTonalGroups> diff{};
  float sum = 0.0f;
  for (std::size_t g = 0; g < kTonalGroups; ++g) {
    // A group too quiet on either side gives no usable difference. It counts as 0 but still takes
    // part in the mean.
    const bool quiet = mine.tonal[g] < kSignalFloorDb || reference.tonal[g] < kSignalFloorDb;
    diff[g] = quiet ? 0.0f : clamped(reference.tonal[g] - mine.tonal[g], -30.0f, 30.0f);
    sum += diff[g];
  }
  // Removing the mean leaves only the balance: a reference 10 dB louder in every group changes
  // nothing. Differences of 6, 0, 0 and 2 have mean 2 and give gains of 2.52, -1.26, -1.26 and 0.
  const float mean = sum / static_cast<float>(kTonalGroups);
  constexpr std::array<unsigned, kTonalGroups> kGains = {id::kBass, id::kBody, id::kPresence,
                                                         id::kAir};
  fx::mixbus::Patch out = patch;
  for (std::size_t g = 0; g < kTonalGroups; ++g) {
    out.set_param(kGains[g], clamped((diff[g] - mean) * 0.63f, -4.0f, 4.0f));
  }
  out.set_param(id::kToneEnabled, 1.0f);
  return out;
}

// The order of the tests for the first number matters, as the first match wins; 0 also means that
// none matched. The three sets of numbers do not overlap, so the results are always distinct.
std::array<unsigned, 3> suggest_presets(const SpectrumAnalysis& analysis) noexcept {
  const auto& L = analysis.tonal;
  const float k = analysis.correlation;
  unsigned first = 0;
  if (!levels_above_floor(analysis)) {
    first = 0;
  } else if (k < 0.05f) {
    first = 24;
  } else if (L[2] > L[1] - 5.0f && L[3] > L[2] - 2.0f) {
    first = 43;
  } else if (L[0] > L[1] + 12.0f || L[1] > L[2] + 10.0f) {
    first = 67;
  } else if (L[3] < L[2] - 15.0f) {
    first = 25;
  }
  const unsigned second = L[0] > L[1] + 5.0f ? 13 : L[1] > L[2] + 6.0f ? 60 : 6;
  const unsigned third = L[2] > L[1] - 3.0f ? 19 : L[0] > L[1] + 4.0f ? 30 : 48;
  return {first, second, third};
}

std::optional<AssistMoves> assist_moves(const SpectrumAnalysis& analysis,
                                        const std::optional<TonalProfile>& profile,
                                        const std::optional<AssistModelOutput>& model) noexcept {
  if (!profile || !model) return std::nullopt;
  if (!levels_above_floor(analysis) || profile->active_bands <= 8 ||
      !std::isfinite(analysis.correlation)) {
    return std::nullopt;
  }
  // One non-finite value would spread through the clamps and the length below, so the whole
  // request is refused.
  for (float x : profile->relative_db) {
    if (!std::isfinite(x)) return std::nullopt;
  }
  for (float x : profile->ratios_db) {
    if (!std::isfinite(x)) return std::nullopt;
  }

  const float s = profile->ratios_db[3];
  // Rises from 0 at -34 dB to 1 at -19 dB.
  const float side = clamped((s + 34.0f) / 15.0f, 0.0f, 1.0f);
  const float active =
      clamped((static_cast<float>(profile->active_bands) - 8.0f) / 6.0f, 0.0f, 1.0f);
  // Fades in with the number of active bands: 11 bands give half the model's confidence, 14 or
  // more give all of it.
  const float v0 = active * model->confidence;
  const float intensity = 0.72f * side + 0.28f;

  // The profile bands under each Tone gain: Bass, Body, Presence, Air.
  struct Region {
    std::size_t first, last;
  };
  constexpr std::array<Region, 4> kRegions = {{{2, 4}, {5, 7}, {9, 12}, {13, 15}}};
  AssistMoves out;
  float length_sq = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    const float a = model->values[i];
    const float move = clamped(shaped(a) * 0.75f, -2.5f, 2.5f);
    float gate = 1.0f;
    // Cuts skip this test and keep a gate of 1.
    if (a > 0.0f) {
      // A boost fades out where its region sits 29 dB or more below the average.
      float x = profile->relative_db[kRegions[i].first];
      for (std::size_t p = kRegions[i].first + 1; p <= kRegions[i].last; ++p) {
        if (profile->relative_db[p] > x) x = profile->relative_db[p];
      }
      // The loudest band of the region decides: -29 gives 0, -22 gives 0.5 and -15 or more gives
      // 1.
      gate = clamped((x + 29.0f) / 14.0f, 0.0f, 1.0f);
    }
    out.moves[i] = intensity * gate * v0 * move;
    length_sq += out.moves[i] * out.moves[i];
  }
  const float length = std::sqrt(length_sq);
  // Scales all moves together, which keeps their proportions. Four moves of 2 have length 4 and
  // become 1.25 each.
  if (length > 2.5f) {
    for (float& m : out.moves) m *= 2.5f / length;
  }

  // Below -31 dB width_move keeps its default.
  if (!(s < -31.0f)) {
    // No widening of an already wide signal.
    const float limit = analysis.correlation <= 0.2f ? 0.0f : 1.7f;
    out.width_move = side * v0 * clamped(shaped(model->values[4]) * 0.7f, -1.65f, limit);
  }
  return out;
}

}  // namespace nattle
