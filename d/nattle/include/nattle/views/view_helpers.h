#pragma once
// Small pieces several editor views share: the dial cell's two closures (paint its
// control, format its value), labelled kit buttons and their widths, the report's row
// inset, the hover point record and hover tooltips.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nattle/views/control_painter.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"

namespace ui {
class Context;
class Painter;
class Ui;
struct Response;
}  // namespace ui

namespace nattle::views {

// Paints the cell's control with its descriptor and palette, and the face of its
// parameter when it has one.
using DialPaint = std::function<void(const ui::Painter&, const ControlState&)>;
DialPaint dial_paint_closure(ControlDescriptor descriptor, EditorPalette palette,
                             ParameterFace face);
// A normalised position as the parameter's value text in the catalog's language.
using DialValueText = std::function<std::string(float normalized)>;
DialValueText dial_value_text_closure(ostrel::Catalog catalog, unsigned param);

// A report row from its left edge (two offsets), top, right and bottom, shrunk at top
// and bottom by clamp(0.1 height, 4, 14) points. [any thread]
ui::Rect report_row_inset(float left, float offset, float top, float right, float bottom) noexcept;
// The localised label of `key` at 13 points, plus 35 points of button room.
float label_button_width(ui::Context& ctx, const ostrel::Catalog& catalog, std::string_view key);
// The width a kit button with `icon` and `label` at 12 points would take, undrawn.
float measure_label_button(const ui::Ui& ui, std::string_view label, ostrel::Icon icon);
// A kit icon button with the label of `key` in the catalog's language; the ui is
// disabled first when not enabled.
ui::Response labelled_icon_button(ui::Ui& ui, bool enabled, ostrel::Icon icon,
                                  const ostrel::Catalog& catalog, std::string_view key,
                                  bool selected);

// A hovered point of a view and the tag of what it is over (a band, a lane, a row).
struct HoverPoint {
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t tag = 0;
  bool operator==(const HoverPoint&) const = default;
};
struct HoverRecord {
  HoverPoint point;   // (0, 0) and the tag when nothing is hovered
  bool same = false;  // a point is hovered and equals the stored one
};
// `stored` is the editor frame's stored point when its state is of the caller's kind.
// [any thread]
HoverRecord same_hover_point(std::optional<ui::Vec2> hovered, std::uint32_t tag,
                             std::optional<HoverPoint> stored) noexcept;
// Shows `text` (line breaks kept) next to the pointer while the widget is hovered and
// the toolkit shows tooltips; answers the response.
const ui::Response& hover_tooltip(const ui::Response& response, std::string_view text);

}  // namespace nattle::views
