#pragma once
// Hardware faces of a mix parameter: a rotary knob (scale, reference mark, value arc and
// a cap) and a vertical fader (slot, tick scale, reference arrows and a metal cap with
// grooves and an index line). They only paint; the calling view lays the control out,
// handles the pointer and chooses the colours.
//
// [ui thread]

#include <cstdint>
#include <optional>

#include "ostrel/studio/instrument/caps.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

struct ControlFace {
  std::optional<float> reference;  // normalised 0..1
  ui::Rect rect;
  float value = 0.0f;  // normalised 0..1
  bool active = false;  // under interaction: the arc shows, the index line brightens
};

// The colours a face reads from the calling view's set.
struct FaceColours {
  ui::Color32 scale;   // ticks and dots
  ui::Color32 accent;  // marks, arrows, arc, index line
};

struct FaderGeometry {
  float cap_width = 27.0f;
  float cap_height = 19.0f;
  float travel = 100.0f;
  std::uint8_t ticks = 10;  // used as 2..40
};

// The knob's value arc: 49 points from `from` to `to` (normalised positions, drawn by
// the knob angle rule) at `radius` around `centre`.
struct KnobArc {
  const ui::Painter* painter = nullptr;
  ui::Color32 accent;
  ui::Vec2 centre;
  float radius = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
};
// Strokes the arc once as an open path `width` wide in the accent scaled by `fade`;
// skipped when that colour is all zero or the width is not positive.
void paint_knob_arc(const KnobArc& arc, float width, float fade);

// The knob face in the rect's largest centred square. With tick_scale a fine scale
// (13 ticks under 58 points, else 31) and a mark at mark_position; otherwise eleven
// dots and a mark at the face's reference, if any. Nothing for a non-finite value or
// rect, or a square side under 16 points.
void paint_hardware_knob(const ui::Painter& painter, const ControlFace& face, CapStyle style,
                         const FaceColours& colours, bool tick_scale, float mark_position);

// The fader face centred in the rect, its cap at the clamped value along the travel.
// Nothing for a non-finite value or rect, an empty rect, a travel under 8 points or a
// cap size that is not positive and finite.
void paint_hardware_fader(const FaderGeometry& geometry, const ui::Painter& painter,
                          const ControlFace& face, const FaceColours& colours);

}  // namespace ostrel::studio
