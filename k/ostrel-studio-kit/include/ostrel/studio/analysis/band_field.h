#pragma once
// The stereo band field: a curved floor in perspective (depth = a band's place on the
// logarithmic frequency axis, front = lowest; across = stereo position -1 left .. +1
// right) with one ridge per band raised around its position, broader and taller the
// wider the band, brighter and taller the louder. Overlapping neighbours are joined into
// one shaded surface. It also maps a pointer back to a band.
//
// [ui thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// One frequency band, lowest first.
struct BandSample {
  float balance = 0.0f;  // -1 left .. +1 right
  float width = 0.0f;    // stereo width 0..1
  float level = 0.0f;    // dB
  std::uint8_t flagged = 0;  // drawn in the flagged colour, always with strong strokes
};

// What a band is drawn from.
struct BandMarker {
  float p = 0.0f;  // stereo position -1..1
  float s = 0.0f;  // spread 0..1
  float v = 0.0f;  // display level 0..1
  float t = 0.0f;  // depth 0..1
  ui::Color32 colour;
};

struct BandField {
  ui::Rect rect;
  ui::Color32 low, mid, high;  // the depth ramp
  ui::Color32 grid;
  ui::Color32 flagged;

  // Thirteen position lines and thirteen depth curves; the edges, the centre and the
  // decades brightest.
  void paint_grid(const ui::Painter& painter) const;
  // Back to front, so nearer bands cover farther ones. A band without a marker or at
  // v = 0 is skipped and breaks the chain of joined ridges.
  void paint(const ui::Painter& painter, std::span<const BandSample> bands,
             std::optional<std::size_t> hovered) const;
  // The band whose ridge lies nearest above or below the point, within a tolerance;
  // else the band under the point by depth; none outside the rectangle.
  std::optional<std::size_t> pick(float x, float y, std::span<const BandSample> bands) const;
};

// The floor at depth t (clamped to 0..1) and position u (clamped to -1..1); it narrows
// towards the back and its sides droop.
ui::Vec2 band_field_point(ui::Rect rect, float t, float u);
// 0 for a non-finite balance or width; a centred band spreads by its width, a hard-panned
// one not at all.
float band_spread(const BandSample& sample);
// None when balance, width or level is not finite. Band i of n sits at depth (i + 0.5) / n.
std::optional<BandMarker> band_marker(const BandField& field, const BandSample& sample,
                                      std::size_t i, std::size_t n);
// The band's ridge above the floor at position u.
ui::Vec2 ridge_point(const BandMarker& marker, ui::Rect rect, float u);
// The band under the point by depth alone (14 bisection rounds); none outside the
// rectangle, for an empty rectangle or for no bands.
std::optional<std::size_t> band_at_point(ui::Rect rect, float x, float y, std::size_t n);

}  // namespace ostrel::studio
