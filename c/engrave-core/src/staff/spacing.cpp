/*
 * Turns the events of one measure into horizontal positions in two stages. space_onsets merges
 * events that share an onset and lays the onsets out at their natural distances, then
 * build_time_map fits that layout between two x coordinates, squeezing it or spreading the spare
 * room over time. empty_time_map covers a measure without a layout by running straight from edge
 * to edge.
 */
#include "engrave/staff/spacing.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engrave {
namespace {

// The larger of two extents; a NaN loses to the other value.
float larger(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// Advance widths of the accidental glyphs in thousandths of a four-space em.
float accidental_advance(std::int8_t alteration) {
  if (alteration <= -2) return 411;
  switch (alteration) {
    case -1:
      return 226;
    case 0:
      return 168;
    case 1:
      return 249;
    default:
      return 247;
  }
}

// One dot takes 0.68 and two take 1.23; zero needs its own case because the formula would give
// 0.13.
float dot_room(std::uint8_t dots) {
  return dots == 0 ? 0.0f : 0.68f + 0.55f * static_cast<float>(dots - 1);
}

struct Extent {
  float left = 0, right = 0;  // staff spaces
};

}  // namespace

OnsetSpacing space_onsets(const score::Measure& measure, const AccidentalPlan& plan, float s) {
  // The map sorts the onsets, and its nodes stay put, so the pointer kept to the previous extent
  // below remains valid.
  std::map<std::uint32_t, Extent> extents;
  for (const score::ScoreEvent& event : measure.events) {
    Extent extent;
    if (event.rest() != nullptr) {
      const RestGlyph rest = rest_glyph(measure.note_value_for(event.event_id(), event.duration()));
      extent = {0.8f, rest.glyph == 7 || rest.dots == 0 ? 0.8f : 0.8f + dot_room(rest.dots)};
    } else {
      const std::uint32_t code =
          glyph_code(measure.note_value_for(event.event_id(), event.duration()));
      const float head = (code >> 8 & 0xff) != 0 ? 0.59f : 0.844f;
      float accidental = 0;
      if (const auto found = plan.accidentals.find(event.event_id());
          found != plan.accidentals.end()) {
        // A thousandth of a four-space em is 1/250 staff space, so a sharp in column 0 takes 249 /
        // 250 + 0.23, about 1.23 spaces.
        accidental = static_cast<float>(found->second.column) * 1.85f +
                     accidental_advance(found->second.alteration) / 250.0f + 0.23f;
      }
      float graces = 0;
      for (const GraceAccidental& grace : grace_accidentals_of(plan, event.event_id())) {
        graces += grace.shown ? 2.45f : 1.6f;
      }
      extent = {accidental + head + graces, dot_room(static_cast<std::uint8_t>(code >> 24)) + head};
    }
    const auto [found, fresh] = extents.try_emplace(event.onset(), extent);
    if (!fresh) {
      found->second.left = larger(found->second.left, extent.left);
      found->second.right = larger(found->second.right, extent.right);
    }
  }

  OnsetSpacing spacing;
  // A measure that starts with no event gets no room before its first onset.
  if (const auto first = extents.find(0); first != extents.end()) {
    // Only what exceeds a plain 0.844 head counts: a left extent of 1.844 gives one staff space, a
    // bare head none.
    spacing.leading_room = std::max(first->second.left - 0.844f, 0.0f) * s;
  }
  float offset = 0;
  const Extent* previous = nullptr;
  for (const auto& [onset, extent] : extents) {
    // Two plain heads stand 0.844 + 0.844 + 0.34 = 2.028 spaces apart; 1.5 is the floor for narrow
    // neighbours.
    if (previous != nullptr) {
      offset += std::max(previous->right + extent.left + 0.34f, 1.5f) * s;
    }
    spacing.points.push_back({onset, offset});
    previous = &extent;
  }
  if (previous != nullptr) {
    spacing.natural_width = offset + std::max(previous->right + 0.31f, 1.15f) * s;
  }
  return spacing;
}

MeasureTimeMap build_time_map(const OnsetSpacing& spacing, float left_x, float right_x,
                              float lead_in, float length) {
  const float sum = left_x + lead_in + spacing.leading_room;
  // std::min would pass a NaN sum through, so it is caught first and leaves no available width.
  const float start = std::isnan(sum) ? right_x : std::min(sum, right_x);
  const float available = std::max(right_x - start, 0.0f);
  const float natural = spacing.natural_width;
  // At most one of extra and compression takes effect. With a natural width of 100, an onset
  // halfway through the measure at offset 60 lands at start + 60 + 25 when 150 is available, and
  // at start + 30 when only 50 is.
  const float extra = std::max(available - natural, 0.0f);
  const float compression = natural > 0 ? std::min(available / natural, 1.0f) : 1.0f;
  MeasureTimeMap map;
  map.length = length >= 1.0f ? length : 1.0f;  // NaN counts as 1 too
  map.points.reserve(spacing.points.size() + 1);
  for (const SpacingPoint& point : spacing.points) {
    const float fraction = std::clamp(static_cast<float>(point.onset) / map.length, 0.0f, 1.0f);
    map.points.push_back({fraction, start + compression * point.offset + extra * fraction});
  }
  map.points.push_back({1.0f, right_x});
  return map;
}

MeasureTimeMap empty_time_map(float left_x, float right_x) {
  return MeasureTimeMap{{{0.0f, left_x}, {1.0f, right_x}}, 1.0f};
}

}  // namespace engrave
