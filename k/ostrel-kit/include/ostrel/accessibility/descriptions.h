#pragma once
// What every kit control reports to the accessibility tree, so that a screen reader
// announces every product's controls the same way. A control builds its description
// through `describe`, which does nothing (and builds nothing) unless the toolkit has a
// node for the control's id in this frame.
//
// [ui thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ui/accessibility.h"
#include "ui/context.h"
#include "ui/id.h"
#include "ui/response.h"

namespace ostrel {

// Copies the description `make()` returns into the node of the response's widget.
// False (and `make` not run) when the tree is off or the widget has no node.
template <class F>
bool describe(const ui::Response& response, F&& make) {
  if (!response.ctx || !response.ctx->accessibility_active()) return false;
  if (!response.ctx->access_node(response.id)) return false;
  response.set_widget_info(std::forward<F>(make)());
  return true;
}

// Button and icon button: selected is reported only when set.
ui::WidgetInfo button_info(bool enabled, std::string_view label, bool selected);
// A button whose caller passes its selected state (absent stays absent).
ui::WidgetInfo button_info_with_state(bool enabled, std::string_view label,
                                      std::optional<bool> selected);
// Row of a popup menu: a menu item; a checked row reports itself selected.
ui::WidgetInfo menu_item_info(bool enabled, std::string_view label, bool checked);
// Toggle switch: a check box with its on/off state.
ui::WidgetInfo toggle_info(bool enabled, std::string_view label, bool on);
// One segment of a segmented control: enabled only when region and segment both are.
ui::WidgetInfo segment_info(bool region_enabled, bool segment_enabled, std::string_view label,
                            std::size_t index, std::size_t selected_index);
// The closed select control.
ui::WidgetInfo select_info(bool enabled, std::string_view label);
// One row of the select popup, enabled by the row's own flag.
ui::WidgetInfo select_row_info(bool row_enabled, std::string_view label, bool is_current);
ui::WidgetInfo badge_info(bool enabled, std::string_view text);
// Colour swatch: a radio button when selectable, else a label; an absent or empty
// label reads "Color swatch".
ui::WidgetInfo swatch_info(bool enabled, std::optional<std::string_view> label, bool selectable,
                           bool chosen);
// Shortcut key caps: one label, the key names joined with " + ".
ui::WidgetInfo key_caps_info(bool enabled, std::span<const std::string_view> keys);
ui::WidgetInfo key_caps_info(bool enabled, std::span<const std::string> keys);
ui::WidgetInfo link_info(bool enabled, std::string_view text);
// Progress indicator, always enabled: the explicit text when set, else the label;
// the value is the whole percentage, absent while indeterminate (no fraction).
ui::WidgetInfo progress_info(std::string_view label, std::optional<std::string_view> text,
                             std::optional<float> fraction);
// 100 only for a fraction of 1 or more, otherwise the rounded percentage limited to
// 0..99, so a task reads complete only when it is.
std::uint32_t progress_percent(float fraction);
// Status bar, always enabled.
ui::WidgetInfo status_bar_info(std::string_view message);
// Search field: a text field with its current, previous (absent when unchanged) and
// hint texts.
ui::WidgetInfo search_field_info(bool enabled, std::string_view label, std::string_view current,
                                 std::string_view previous, std::string_view hint);

// The message state a text field shows under its box.
enum class FieldMessage : std::uint8_t { None = 0, Success = 1, Warning = 2, Error = 3 };

// The salt of a text field control's inner editor id (field id combined with it).
inline constexpr std::string_view kFieldTextSalt = "text";

// Names the inner editor of a text field control (secret field, search field) after the
// control's label and reports its message: an error marks it invalid and becomes its
// description, a warning only its description; anything else leaves both absent. False
// when the inner editor has no node this frame.
bool describe_field_text(ui::Context& ctx, ui::Id field_id, std::string_view label,
                         FieldMessage kind, std::string_view message);

}  // namespace ostrel
