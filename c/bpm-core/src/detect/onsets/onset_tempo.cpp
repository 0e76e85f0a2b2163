/*
 * Estimates a tempo by turning samples into frame levels, keeping only their rises, and finding
 * the lag at which those rises best match themselves. The lag range is worked out first and also
 * decides whether the take is long enough to search.
 */
#include "bpm/onset_tempo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/saturate.h"

namespace bpm {
namespace {

constexpr std::size_t kLevelFrame = 1024;
constexpr std::size_t kLevelHop = 512;
constexpr float kTiny = 0x1p-23f;

}  // namespace

OnsetTempoSearch onset_tempo_search(std::size_t sample_count, std::uint32_t sample_rate) {
  OnsetTempoSearch search;
  // Counts whole frames only, so the level loop never reads past the samples: 2048 samples give
  // (2048 - 1024) / 512 + 1 = 3.
  search.novelty_count =
      sample_count < kLevelFrame ? 0 : (sample_count - kLevelFrame) / kLevelHop + 1;
  const float frames_per_minute = static_cast<float>(sample_rate) / 512.0f * 60.0f;
  // The fastest tempo gives the shortest lag. At 44,100 Hz there are about 5168 hops a minute, so
  // 200 BPM is about 26 hops and 60 BPM about 86. A lag of 0 would match the curve with itself,
  // hence the floor of 1.
  search.first_lag =
      std::max<std::size_t>(base::saturating_round<std::size_t>(frames_per_minute / 200.0f), 1);
  if (search.novelty_count == 0) {
    search.last_lag = 0;
    return search;
  }
  const std::size_t slowest =
      std::max(base::saturating_round<std::size_t>(frames_per_minute / 60.0f), search.first_lag);
  // The cap leaves at least one pair of values at every searched lag.
  search.last_lag = std::min(slowest, search.novelty_count - 1);
  return search;
}

std::optional<OnsetTempoEstimate> estimate_onset_tempo(std::span<const float> x,
                                                       std::uint32_t sample_rate) {
  if (sample_rate == 0) return std::nullopt;
  const OnsetTempoSearch search = onset_tempo_search(x.size(), sample_rate);
  if (!search.searchable()) return std::nullopt;
  std::vector<float> novelty(search.novelty_count);
  float previous = 0.0f;
  for (std::size_t j = 0; j < novelty.size(); ++j) {
    float energy = 0.0f;
    for (std::size_t i = j * kLevelHop; i < j * kLevelHop + kLevelFrame; ++i) energy += x[i] * x[i];
    const float level = std::sqrt(energy / static_cast<float>(kLevelFrame));
    novelty[j] = std::max(level - previous, 0.0f);
    previous = level;
  }
  const std::size_t count = novelty.size();
  float best = 0.0f, total = 0.0f;
  std::size_t best_lag = search.first_lag;
  for (std::size_t lag = search.first_lag; lag <= search.last_lag; ++lag) {
    float c = 0.0f;
    for (std::size_t j = 0; j + lag < count; ++j) c += novelty[j + lag] * novelty[j];
    total += c;
    // The strict comparison keeps the shortest lag, the faster tempo, when two score the same.
    if (c > best) {
      best = c;
      best_lag = lag;
    }
  }
  // Written as negations so that a NaN sum is turned away along with silence.
  if (!(best > kTiny) || !(total > kTiny)) return std::nullopt;
  const float hops_per_second = static_cast<float>(sample_rate) / 512.0f;
  const float period = static_cast<float>(best_lag) / hops_per_second;
  const float lags = static_cast<float>(search.last_lag - search.first_lag + 1);
  OnsetTempoEstimate estimate;
  estimate.bpm = 60.0f / std::max(period, kTiny);
  // Measures how far the best lag stands above the average one: 4 times the average gives 0.5, and
  // 8 times or more gives 1.
  estimate.confidence = std::min(1.0f, 0.125f * best / std::max(total / lags, kTiny));
  return estimate;
}

}  // namespace bpm
