#pragma once
// What the section displays share: their colours (the stage palette's), the
// frame's pointer movement of a drag in the layer's points, and the one gesture road a
// drag area of a parameter takes (begin, set value, end; a double click sets a value).
//
// [ui thread]

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Context;
class Painter;
struct Response;
}  // namespace ui

namespace nattle::views {

// The colours of the dynamics, image and colour displays in one appearance: slots of
// the stage palette.
struct DisplayColours {
  ui::Color32 grid, strong, grey, dim, orange, teal, blue, lavender, amber;
};
DisplayColours display_colours(bool dark) noexcept;

// A text of the plug-in catalog in `language`, by its key.
std::string_view display_text(ostrel::Language language, std::string_view english);

// Where a text's anchor point lies across it; vertically the point is its middle.
enum class TextAnchor { Left, Centre, Right };
struct DisplayFont {
  float size = 12.0f;  // points
  bool mono = false;   // the monospace face, else the proportional one
};
// Paints one line of `text` anchored at `at`; answers its width. Nothing for empty text.
float paint_display_text(ui::Context& ctx, const ui::Painter& painter, ui::Vec2 at,
                         TextAnchor anchor, std::string_view text, DisplayFont font,
                         ui::Color32 colour);
// The same anchored in `band`: at its left edge, centre or right edge, and its middle.
float paint_text_in_band(ui::Context& ctx, const ui::Painter& painter, ui::Rect band,
                         TextAnchor anchor, std::string_view text, DisplayFont font,
                         ui::Color32 colour);

// The drag movement of this frame in the layer's points: the screen movement times the
// layer's scale.
ui::Vec2 layer_drag_delta(ui::Context& ctx, const ui::Response& response);

// The pointer in the layer's coordinates while `response` is hovered; else none.
std::optional<ui::Vec2> layer_hover_point(ui::Context& ctx, const ui::Response& response);

// One drag area of parameter `id`: a drag start appends a gesture begin, every dragged
// frame the value `next(movement, shift)` gives (none: nothing), a primary double click
// while not dragged the value `reset`, a drag stop the gesture end.
using NextValue = std::function<std::optional<float>(ui::Vec2 movement, bool shift)>;
void drag_parameter(ui::Context& ctx, const ui::Response& response, unsigned id,
                    const NextValue& next, std::optional<float> reset,
                    std::vector<EditorAction>& actions);

}  // namespace nattle::views
