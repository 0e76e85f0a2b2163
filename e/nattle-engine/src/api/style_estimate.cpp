/*
 * Estimates style values from a spectrum in three stages. band_profile splits the stereo band
 * powers into mid and side, tonal_fingerprint reduces them to sixteen group levels and four width
 * ratios that do not depend on overall loudness, and estimate_style feeds eighteen of those
 * figures to a small network with one hidden layer. The last two stages return nothing when the
 * input is unusable, too quiet or too far from what the standardisation expects.
 */
#include "nattle/api/style_estimate.h"

#include <algorithm>
#include <cmath>

#include "service/clamped.h"

namespace nattle {
namespace {

#include "style_weights.inc"

// Standardisation of the 18 inputs: (value + offset) * scale. Groups 1..14, then the
// low, middle, high and overall width ratios.
struct Standard {
  double offset, scale;
};
constexpr std::array<Standard, 18> kStandard = {{
    {+3.0820312, 0.11206055},
    {-9.1953125, 0.2565918},
    {-7.7460938, 0.28735352},
    {-6.9960938, 0.35742188},
    {-5.6171875, 0.38208008},
    {-3.3632812, 0.32177734},
    {-1.5585938, 0.30810547},
    {+1.34375, 0.3647461},
    {+3.8789062, 0.4104004},
    {+5.3867188, 0.39672852},
    {+6.0117188, 0.34594727},
    {+8.199219, 0.31567383},
    {+9.652344, 0.2668457},
    {+11.035156, 0.20141602},
    {+24.058594, 0.09277344},
    {+12.0546875, 0.100097656},
    {+10.40625, 0.09643555},
    {+15.984375, 0.10595703},
}};

// Weights are 16-bit integers in which 4096 stands for 1.0.
constexpr double kWeightScale = 1.0 / 4096.0;

// 10 log10(max(x, floor)) in double, then stored as float.
float level_db(double x, double floor) noexcept {
  return static_cast<float>(10.0 * std::log10(std::max(x, floor)));
}

}  // namespace

// For mid (L + R) / 2 the power is (L² + R²) / 4 + LR / 2, and side has the minus sign. Equal
// channels with power 1 and cross 1 give mid 0.5 + 0.5 = 1 and side 0.
BandProfile band_profile(const SpectrumAnalysis& frame) noexcept {
  BandProfile out{};
  for (std::size_t i = 0; i < kSpectrumBands; ++i) {
    const BandPower& b = frame.bands[i];
    const float p = b.power_left + b.power_right;
    const float mid = p / 4.0f + b.cross / 2.0f;
    const float side = p / 4.0f - b.cross / 2.0f;
    // `mid > 0` is false for NaN, which therefore counts as 0.
    out[i].mid = mid > 0.0f ? mid : 0.0f;
    // Rounding can push a nearly mono band slightly below 0, which the fingerprint would refuse.
    out[i].side = side > 0.0f ? side : 0.0f;
  }
  return out;
}

std::optional<TonalProfile> tonal_fingerprint(const BandProfile& bands) noexcept {
  for (const MidSide& b : bands) {
    // -0 passes: it is not below 0.
    if (!std::isfinite(b.mid) || !std::isfinite(b.side) || b.mid < 0.0f || b.side < 0.0f) {
      return std::nullopt;
    }
  }
  std::array<double, 16> energy{};
  struct Region {
    std::size_t first, last;
  };
  // Both bounds are inclusive, so the regions hold 15, 17 and 16 bands and cover all 48 once.
  constexpr std::array<Region, 3> kRegions = {{{0, 14}, {15, 31}, {32, 47}}};
  std::array<double, 3> region_mid{};
  std::array<double, 3> region_side{};
  double total_mid = 0.0;
  double total_side = 0.0;
  for (std::size_t i = 0; i < kSpectrumBands; ++i) {
    const double mid = bands[i].mid;
    const double side = bands[i].side;
    // Three neighbouring bands form a group: bands 0 to 2 go to group 0, bands 45 to 47 to group
    // 15.
    energy[i / 3] += mid + side;
    for (std::size_t r = 0; r < kRegions.size(); ++r) {
      if (i >= kRegions[r].first && i <= kRegions[r].last) {
        region_mid[r] += mid;
        region_side[r] += side;
      }
    }
    total_mid += mid;
    total_side += side;
  }
  const double total = total_mid + total_side;
  // Written as a negated comparison so that NaN is refused along with near silence.
  if (!(total >= 1e-8) || !std::isfinite(total)) return std::nullopt;

  TonalProfile out;
  std::array<double, 16> level{};
  double reference = 0.0;
  for (std::size_t k = 0; k < energy.size(); ++k) {
    if (energy[k] > 0.00012 * total) ++out.active_bands;
    // The floor of 1e-6 puts an empty group at -60 dB instead of minus infinity.
    level[k] = 10.0 * std::log10(std::max(energy[k] / total, 1e-6));
    // The reference is the mean of the twelve groups 2 to 13, so the extreme lows and highs do not
    // shift it.
    if (k >= 2 && k <= 13) reference += level[k];
  }
  reference /= 12.0;
  for (std::size_t k = 0; k < energy.size(); ++k) {
    out.relative_db[k] = static_cast<float>(level[k] - reference);
  }

  // A tiny share of the total on both sides of the ratio keeps it finite: a silent region gives e
  // / e, or 0 dB, and a region without side ends at the -48 limit.
  const double e = total * 1e-9;
  for (std::size_t r = 0; r < kRegions.size(); ++r) {
    out.ratios_db[r] = level_db((region_side[r] + e) / (region_mid[r] + e), 0.0);
  }
  out.ratios_db[3] = level_db((total_side + e) / (total_mid + e), 0.0);
  for (float& ratio : out.ratios_db) {
    ratio = clamped(ratio, -48.0f, 12.0f);
  }
  return out;
}

const StyleWeights& hand_set_style_weights() noexcept {
  static const StyleWeights weights{kHandSetHidden, kHandSetOutput};
  return weights;
}

std::optional<AssistModelOutput> estimate_style(const TonalProfile& fingerprint,
                                                const StyleWeights& weights) noexcept {
  std::array<double, 18> input{};
  for (std::size_t i = 0; i < 14; ++i) {
    // Input 0 reads group 1, so groups 0 and 15 take no part in the estimate.
    input[i] = (fingerprint.relative_db[i + 1] + kStandard[i].offset) * kStandard[i].scale;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    input[14 + i] = (fingerprint.ratios_db[i] + kStandard[14 + i].offset) * kStandard[14 + i].scale;
  }

  // Confidence from the fourteen group inputs: their spread, their largest excursion
  // and their roughness (second differences).
  double square_sum = 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < 14; ++i) {
    square_sum += input[i] * input[i];
    largest = std::max(largest, std::abs(input[i]));
  }
  double roughness = 0.0;
  for (std::size_t i = 0; i < 12; ++i) {
    roughness += std::abs(input[i] - 2.0 * input[i + 1] + input[i + 2]);
  }
  // Each score falls from 1 to 0 as its measure grows: the spread from 1.3 to 2.45, the largest
  // excursion from 2.8 to 4.8, the mean roughness from 2.05 to 3.15. The lowest score decides.
  const double a = (2.45 - std::sqrt(square_sum / 14.0)) / 1.15;
  const double b = (4.8 - largest) * 0.5;
  const double c = (3.15 - roughness / 12.0) / 1.1;
  const double confidence = clamped(std::min({a, b, c}), 0.0, 1.0);
  if (!(confidence > 0.0)) return std::nullopt;

  // Limited after the confidence is taken, since limiting first would hide the very excursions it
  // measures.
  for (double& x : input) x = clamped(x, -3.5, 3.5);

  std::array<double, 24> hidden{};
  for (std::size_t k = 0; k < hidden.size(); ++k) {
    // A row holds 18 weights followed by the bias, which has the same scale and so goes straight
    // into the sum.
    const std::int16_t* row = &weights.hidden[k * 19];
    double sum = row[18];
    for (std::size_t i = 0; i < 18; ++i) sum += row[i] * input[i];
    hidden[k] = std::tanh(sum * kWeightScale);
  }
  AssistModelOutput out;
  for (std::size_t j = 0; j < out.values.size(); ++j) {
    // Here 24 weights and a bias make a row of 25. The output stays linear, without tanh.
    const std::int16_t* row = &weights.output[j * 25];
    double sum = row[24];
    for (std::size_t k = 0; k < 24; ++k) sum += row[k] * hidden[k];
    out.values[j] = static_cast<float>(sum * kWeightScale);
  }
  out.confidence = static_cast<float>(confidence);
  return out;
}

}  // namespace nattle
