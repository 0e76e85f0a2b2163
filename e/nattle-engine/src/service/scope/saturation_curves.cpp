/*
 * Turns recent level records into harmonic curves, newest level first. Levels are smoothed from
 * the oldest used record to the newest, and every fourth result is kept as a sample. Each kept
 * sample, from the newest loud one back, becomes a curve; if none is loud, one curve at the
 * default level is returned.
 */
#include "nattle/service/scope/saturation_curves.h"

#include <algorithm>
#include <array>

namespace nattle {

namespace {

// Sampling reaches back 68 records, so with 96 held, 27 older ones settle the smoothing first.
constexpr std::size_t kRecordsUsed = 96;  // 0.96 s
constexpr std::size_t kSampleSpacing = 4;
constexpr std::size_t kSamples = 18;
constexpr float kQuietDb = -62.0f;

}  // namespace

std::vector<SaturationCurve> saturation_curves(const LevelQueue& levels,
                                               const fx::mixbus::Patch& patch, std::uint32_t rate) {
  const float r = static_cast<float>(rate);
  const std::size_t held = levels.size();
  const std::size_t used = std::min(held, kRecordsUsed);
  std::array<float, kSamples> samples{};
  std::size_t count = 0;
  float s = -120.0f;
  for (std::size_t i = held - used; i < held; ++i) {
    const float x = levels[i].stage_level_db;
    if (s <= -110.0f)
      s = x;
    else
      s += (x - s) * (x > s ? 0.67f : 0.045f);
    // Distance from the newest record; sample k is taken 4k records before it.
    const std::size_t distance = held - 1 - i;
    if (distance % kSampleSpacing == 0 && distance < kSamples * kSampleSpacing) {
      samples[distance / kSampleSpacing] = s;
      count = std::max(count, distance / kSampleSpacing + 1);
    }
  }

  // Skips just the newest quiet samples; a quiet one behind a loud one still gets its curve.
  std::size_t first = 0;
  while (first < count && samples[first] < kQuietDb) ++first;
  std::vector<SaturationCurve> curves;
  if (first == count) {
    curves.push_back(fx::mixbus::colour_harmonics(patch, r, kDefaultCurveLevelDb));
    return curves;
  }
  curves.reserve(count - first);
  for (std::size_t j = first; j < count; ++j)
    curves.push_back(fx::mixbus::colour_harmonics(patch, r, samples[j]));
  return curves;
}

}  // namespace nattle
