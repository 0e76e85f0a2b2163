/*
 * Decides whether a list of spectral peaks can be explained as one harmonic tone. Each candidate
 * fundamental must account for most of the total weight, and its harmonics from the 4th up must
 * not rise far above a decay estimated from the 2nd and 3rd. The first candidate that passes ends
 * the search.
 */
#include "spectrum/single_note.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/saturate.h"
#include "spectrum/pitch_profile.h"
#include "spectrum/total_order.h"

namespace spectrum {

namespace {

constexpr std::size_t kMaxCandidates = 8;
constexpr int kMaxHarmonic = 16;
constexpr float kLn2 = 0.6931472f;
constexpr float kLn3 = 1.0986123f;

// round(12 log2 k) mod 12 for k = 0 .. 16 (only 4 .. 16 are read).
constexpr std::array<int, kMaxHarmonic + 1> kHarmonicOffset = {0, 0, 0, 7, 0, 4,  7,  10, 0,
                                                               2, 4, 6, 7, 8, 10, 11, 0};

}  // namespace

bool is_single_note(std::span<const SpectralPeak> peaks, float reference) noexcept {
  float total = 0.0f;
  for (const SpectralPeak& p : peaks) total += p.weight;
  if (!(total > kEnergyFloor)) return false;

  // peak_evidence passes its peaks by ascending frequency, so there the lowest eight are tried.
  const std::size_t tries = std::min(peaks.size(), kMaxCandidates);
  for (std::size_t c = 0; c < tries; ++c) {
    if (peaks[c].weight < 0.08f * reference) continue;
    const float f0 = peaks[c].frequency;

    std::array<float, kMaxHarmonic + 1> h{};
    for (const SpectralPeak& p : peaks) {
      const float r = p.frequency / f0;
      const int k = base::saturating_round<int>(r);
      if (k < 1 || k > kMaxHarmonic) continue;
      if (std::abs(1200.0f * std::log2(r / static_cast<float>(k))) < 38.0f) h[k] += p.weight;
    }
    float explained = 0.0f;
    for (float v : h) explained += v;
    if (explained / total <= 0.88f) continue;

    const float floor = 0.025f * reference;
    bool has_decay = true;
    // The decay exponent: h[1] = 1 and h[2] = 0.25 give d = 2, so the 4th harmonic may reach 1.35
    // / 16 = 0.084 before the floor is added.
    float d = 0.0f;
    if (h[2] >= floor) {
      d = std::log(h[1] / h[2]) / kLn2;
      if (h[3] >= floor) d = total_order_min(d, std::log(h[1] / h[3]) / kLn3);
    } else if (h[3] >= floor) {
      d = std::log(h[1] / h[3]) / kLn3;
    } else {
      has_decay = false;
    }
    if (d < 0.0f) d = 0.0f;  // held between 0 and 3 (NaN stays NaN and adds no excess)
    if (d > 3.0f) d = 3.0f;

    float residual = 0.0f;
    std::array<bool, 12> flagged{};
    for (int k = 4; k <= kMaxHarmonic; ++k) {
      const float expected = has_decay ? 1.35f * h[1] / std::pow(static_cast<float>(k), d) : 0.0f;
      const float excess = std::fmax(h[k] - expected - floor, 0.0f);
      if (excess > floor) {
        residual += excess;
        flagged[kHarmonicOffset[k]] = true;
      }
    }
    if (residual <= 0.06f * total) return true;
    // Excess on one pitch class is still accepted: the 5th and 10th harmonics both flag offset 4
    // and count once.
    if (std::count(flagged.begin(), flagged.end(), true) < 2) return true;
  }
  return false;
}

}  // namespace spectrum
