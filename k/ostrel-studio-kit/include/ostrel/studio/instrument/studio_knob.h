#pragma once
// One rotary knob of the studio kit painted inside the rect its control allocated: a
// title above the dial, the dial in the tick look (a coloured track) or the step look (a
// raised body) or a face the caller paints, the range between origin and value, a
// readout below and a focus frame. The control computes values, states and texts.
//
// [ui thread]

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/theme/theme.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// What a caller's own face is told.
struct KnobFaceState {
  bool show_origin = false;
  float origin = 0.0f;  // normalised
  ui::Rect face_rect;
  float value = 0.0f;  // normalised
  bool highlighted = false;  // hovered, dragged or focused
  bool dragged = false;
};
using KnobFace = std::function<void(const ui::Painter&, const KnobFaceState&)>;

// Strokes the arc from `start` to `end` (radians, y downward) as one open path of
// clamp(ceil(0.55 radius |sweep|), 6, 42) segments; nothing for a sweep under 0.01.
void paint_arc(const ui::Painter& painter, float cx, float cy, float radius, float start, float end,
               float width, ui::Color32 colour);

// `knob_colour` chooses the tick look (present) or the step look; `face` replaces
// either dial. `title_band` is the height above the dial, `diameter` the dial's, and
// `text_width` the width titles and readouts fit into. When the title had to be
// shortened, it is copied into `full_title` (for the control's hover text). Nothing for
// a non-finite rect, value or diameter.
void paint_studio_knob(const ui::Painter& painter, ui::Rect rect, const Theme& theme,
                       std::string_view title, ui::Color32 title_colour, float title_band,
                       float diameter, float value, float origin, bool show_origin,
                       std::optional<ui::Color32> knob_colour, const KnobFace& face, bool hovered,
                       bool dragged, bool focused, std::string_view readout, float text_width,
                       bool title_wrap, std::string* full_title);

}  // namespace ostrel::studio
