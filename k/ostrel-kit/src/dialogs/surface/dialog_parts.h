#pragma once
// What the kit's two dialogs (the sheet and the modal) build from the same parts: the
// presenting modal area with its Escape, click-away and size-settling rules, the
// surface pass (scrim, shadow beneath the surface, fill and outline at the entrance's
// opacity), fixed-width columns, rules, header bands and the measured footer band.

#include <cstdint>
#include <functional>
#include <string_view>

#include "ostrel/components/modal_chrome.h"
#include "ostrel/theme/theme.h"
#include "ui/id.h"
#include "ui/style.h"
#include "ui/ui.h"

namespace ostrel::detail {

// ---- presenting ----

struct Presentation {
  ui::Id id;        // the dialog's own id (click-away state lives under it)
  ui::Id area_id;   // the toolkit area of the dialog
  ui::Vec2 offset;  // from the centre of the screen
  bool close_on_escape = true;
  bool escape_needs_settled = false;  // Escape waits for the entrance
  bool settled = true;
  bool consume_escape = true;  // take the Escape from the input when it closes
  bool close_on_scrim = true;
};

struct Presented {
  ui::Rect rect;  // the dialog's surface this pass
  bool escape = false;
  bool scrim = false;
};

// Shows `pass` (given the area's ui, returning the surface rectangle) in the toolkit's
// modal area, then applies the dismissal rules: Escape without modifiers while this is
// the top modal and no popup was open before; a press and release on the scrim under
// the same conditions, never in the dialog's first pass. A size change above half a
// point asks for one more frame.
Presented present_dialog(ui::Context& ctx, const Presentation& p,
                         const std::function<ui::Rect(ui::Ui&)>& pass);

struct SurfacePass {
  Theme theme;
  std::uint8_t radius = 12;
  float height_limit = 0.0f;
  float backdrop = 1.0f;
  float content = 1.0f;
  float progress = 1.0f;
  bool present_immediately = false;
  std::string_view discard_reason;
};

// One pass of the dialog's area: the discard of the measuring pass (for a dialog shown
// before the workspace), the scrim, the height limit, the shadow slot, the surface
// frame around `layout` at the content opacity, the shadow and the outline. Returns
// the surface rectangle.
ui::Rect dialog_surface_pass(ui::Ui& ui, const SurfacePass& s,
                             const std::function<void(ui::Ui&)>& layout);

// ---- layout ----

// A top-down column exactly `width` wide at the cursor (at most `max_height` tall);
// claims what it used.
ui::Response fixed_width_column(ui::Ui& ui, float width, float max_height,
                                const std::function<void(ui::Ui&)>& add);
// Allocates width x 1 point and draws a 1-point line in `colour` through its middle.
void dialog_rule(ui::Ui& ui, float width, ui::Color32 colour);
// A frame margin from points, each saturated to the toolkit's signed byte range.
ui::Margin byte_margin(float left, float right, float top, float bottom);

// The fill of the header bands: raised, towards surface by 24 % in the dark.
ui::Color32 header_fill(const Theme& theme);
// The fill of the footer bands: surface, background mixed 48 % towards surface in the dark.
ui::Color32 footer_fill(const Theme& theme);

// A header band: a frame with `margin`, the header fill and top corners of `top_radius`
// holding a row at least `row_width` wide.
ui::Response header_band(ui::Ui& ui, const Theme& theme, ui::Margin margin, float top_radius,
                         float row_width, const std::function<void(ui::Ui&)>& row);
// The title and subtitle column, `width` wide, 2 points apart.
void header_titles(ui::Ui& row, const DialogHeader& header, const Theme& theme, float width);
// The header's close button: an icon button with the close icon that sets `close`.
void header_close_button(ui::Ui& row, const DialogHeader& header, bool& close);

// ---- footer ----

struct FooterBand {
  float width = 0.0f;        // the rule's width
  float row_width = 0.0f;    // the footer row's width
  ui::Vec2 spacing;          // the item spacing restored inside the row
  ui::Id height_id;          // where the measured height is kept
  float stored = 0.0f;       // the height kept by an earlier pass (or the default)
  bool store_first = false;  // keep the first measurement even when it equals `stored`
  float min_height = 0.0f;
  ui::Margin margin;
  ui::Color32 fill;
  ui::Color32 rule;
  float bottom_radius = 0.0f;
};

// The rule, the footer frame with the footer row (one control row high, at least 28
// points) and the measurement: the band's height (rule included, at least
// `min_height`) is kept under `height_id` when it moved by more than half a point,
// and one more frame is asked for. Returns the measured height.
float footer_band(ui::Ui& ui, const FooterBand& band, const std::function<void(ui::Ui&)>& footer);

}  // namespace ostrel::detail
