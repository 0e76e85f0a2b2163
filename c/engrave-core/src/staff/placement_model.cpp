/*
 * Holds the shared geometry: where the staves of a system lie, and how a measure's time fractions
 * map to x and back. x_at and fraction_at interpolate between the points of a map, which must be
 * sorted by fraction for the one and by x for the other.
 */
#include "engrave/staff/placement_model.h"

#include <algorithm>
#include <cmath>

namespace engrave {

std::vector<StaffFrame> staff_frames(const StaffSystem& system, float s, std::uint8_t staff_count) {
  std::vector<StaffFrame> frames;
  frames.reserve(staff_count);
  for (std::uint8_t i = 0; i < staff_count; ++i) {
    // Staves are four spaces tall plus the gap: with s = 10 and a gap of 60, the tops lie 100
    // apart.
    frames.push_back({system.top_y + system.first_staff_offset +
                          static_cast<float>(i) * (4.0f * s + system.staff_gap),
                      s});
  }
  return frames;
}

// The largest clef count in the measures decides, and the result is 1 or 2.
std::uint8_t staff_count(const score::ScorePart* part) {
  if (part == nullptr) return 1;
  std::size_t most = 1;
  for (const score::Measure& measure : part->measures) {
    const std::size_t clefs =
        measure.attributes.clefs.empty() ? 1 : measure.attributes.clefs.size();
    most = std::max(most, std::min<std::size_t>(clefs, 8));
  }
  return static_cast<std::uint8_t>(std::min<std::size_t>(most, 2));
}

float x_at(const MeasureTimeMap& map, float fraction) {
  const auto& points = map.points;
  if (points.empty()) return 0;
  // Fractions outside 0 to 1 land on the ends of the range.
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  const auto found = std::lower_bound(points.begin(), points.end(), f,
                                      [](const TimePoint& p, float v) { return p.fraction < v; });
  if (found == points.begin()) return points.front().x;
  if (found == points.end()) return points.back().x;
  const TimePoint& lo = *(found - 1);
  const TimePoint& hi = *found;
  const float span = hi.fraction - lo.fraction;
  // Two points at one fraction (an onset on the barline) would divide by nothing.
  if (span <= 1.1920929e-7f) return lo.x;
  // Between points (0, 100) and (0.5, 160), a fraction of 0.25 gives 130.
  return lo.x + (hi.x - lo.x) * ((f - lo.fraction) / span);
}

float fraction_at(const MeasureTimeMap& map, float x) {
  const auto& points = map.points;
  const auto found = std::lower_bound(points.begin(), points.end(), x,
                                      [](const TimePoint& p, float v) { return p.x < v; });
  // The empty case must be tested before the points are read. An x past the last point counts as
  // the end of the measure.
  if (points.empty() || found == points.end()) return 1;
  if (found == points.begin()) return 0;
  const TimePoint& lo = *(found - 1);
  const TimePoint& hi = *found;
  // Points at the same x have no width to divide by.
  if (!(hi.x > lo.x)) return lo.fraction;
  const float t = std::clamp((x - lo.x) / (hi.x - lo.x), 0.0f, 1.0f);
  return lo.fraction * (1.0f - t) + t * hi.fraction;
}

}  // namespace engrave
