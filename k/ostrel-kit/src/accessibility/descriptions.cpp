/*
 * Builds the records that tell assistive technology what each control is, what it is called and
 * what state it is in. Most functions start from one shared helper that fills in role, enabled
 * flag and label, then add only the state that applies to their control. The exception is the
 * field text function, which writes straight into a live accessibility node.
 */
#include "ostrel/accessibility/descriptions.h"

#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

using ui::Role;
using ui::WidgetInfo;

WidgetInfo info(Role kind, bool enabled, std::string_view label) {
  WidgetInfo w;
  w.kind = kind;
  w.enabled = enabled;
  w.label = std::string(label);
  return w;
}

// Shared by both overloads, which differ only in string type. The keys "Ctrl" and "K" become the
// label "Ctrl + K"; an empty span gives an empty label.
template <class Text>
WidgetInfo key_caps(bool enabled, std::span<const Text> keys) {
  std::string joined;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) joined += " + ";
    joined += keys[i];
  }
  return info(Role::label, enabled, joined);
}

}  // namespace

// An unselected button passes no selection state at all, not false, so a plain button isn't
// described as something that could be selected. Call button_info_with_state to state false
// explicitly.
WidgetInfo button_info(bool enabled, std::string_view label, bool selected) {
  return button_info_with_state(enabled, label,
                                selected ? std::optional<bool>(true) : std::nullopt);
}

WidgetInfo menu_item_info(bool enabled, std::string_view label, bool checked) {
  WidgetInfo w = info(Role::menu_item, enabled, label);
  // As with button_info, only a checked item states its selection.
  if (checked) w.selected = true;
  return w;
}

WidgetInfo button_info_with_state(bool enabled, std::string_view label,
                                  std::optional<bool> selected) {
  WidgetInfo w = info(Role::button, enabled, label);
  w.selected = selected;
  return w;
}

WidgetInfo toggle_info(bool enabled, std::string_view label, bool on) {
  WidgetInfo w = info(Role::check_box, enabled, label);
  // Unlike a button, a toggle states off as an explicit false.
  w.selected = on;
  return w;
}

WidgetInfo segment_info(bool region_enabled, bool segment_enabled, std::string_view label,
                        std::size_t index, std::size_t selected_index) {
  // A segment counts as enabled only when both it and the whole region are.
  WidgetInfo w = info(Role::radio_button, region_enabled && segment_enabled, label);
  w.selected = index == selected_index;
  return w;
}

WidgetInfo select_info(bool enabled, std::string_view label) {
  return info(Role::combo_box, enabled, label);
}

WidgetInfo select_row_info(bool row_enabled, std::string_view label, bool is_current) {
  WidgetInfo w = info(Role::selectable_item, row_enabled, label);
  w.selected = is_current;
  return w;
}

WidgetInfo badge_info(bool enabled, std::string_view text) {
  return info(Role::label, enabled, text);
}

WidgetInfo swatch_info(bool enabled, std::optional<std::string_view> label, bool selectable,
                       bool chosen) {
  // A missing label and an empty one both fall back to the generic name.
  const std::string_view name = label && !label->empty() ? *label : "Color swatch";
  WidgetInfo w = info(selectable ? Role::radio_button : Role::label, enabled, name);
  if (selectable) w.selected = chosen;
  return w;
}

WidgetInfo key_caps_info(bool enabled, std::span<const std::string_view> keys) {
  return key_caps(enabled, keys);
}

WidgetInfo key_caps_info(bool enabled, std::span<const std::string> keys) {
  return key_caps(enabled, keys);
}

WidgetInfo link_info(bool enabled, std::string_view text) {
  return info(Role::link, enabled, text);
}

// 100 is kept for a finished task: 0.996 rounds to 100 but is reported as 99. Negative fractions
// give 0.
std::uint32_t progress_percent(float fraction) {
  if (fraction >= 1.0f) return 100;
  const float p = std::round(fraction * 100.0f);
  // NaN fails the comparison and reads as 0.
  return p > 0.0f ? static_cast<std::uint32_t>(std::min(p, 99.0f)) : 0;
}

WidgetInfo progress_info(std::string_view label, std::optional<std::string_view> text,
                         std::optional<float> fraction) {
  // A given text replaces the label, even when it is empty. Without a fraction no value is set.
  WidgetInfo w = info(Role::progress_indicator, true, text ? *text : label);
  if (fraction) w.value = static_cast<double>(progress_percent(*fraction));
  return w;
}

WidgetInfo status_bar_info(std::string_view message) {
  return info(Role::label, true, message);
}

WidgetInfo search_field_info(bool enabled, std::string_view label, std::string_view current,
                             std::string_view previous, std::string_view hint) {
  WidgetInfo w = info(Role::text_field, enabled, label);
  w.current_text_value = std::string(current);
  // The previous text is recorded only when it differs from the current one.
  if (previous != current) w.prev_text_value = std::string(previous);
  w.hint_text = std::string(hint);
  return w;
}

// Returns true only when the node was written, so false means accessibility is inactive or the
// node couldn't be had.
bool describe_field_text(ui::Context& ctx, ui::Id field_id, std::string_view label,
                         FieldMessage kind, std::string_view message) {
  if (!ctx.accessibility_active()) return false;
  ui::AccessNode* node = ctx.access_node(field_id.with(kFieldTextSalt));
  if (!node) return false;
  node->label = std::string(label);
  // Clears what an earlier message left on the node, so a field that is valid again drops its
  // error. For kinds other than Error and Warning the message is not used.
  node->description.reset();
  node->invalid = false;
  if (kind == FieldMessage::Error) {
    node->invalid = true;
    node->description = std::string(message);
  } else if (kind == FieldMessage::Warning) {
    node->description = std::string(message);
  }
  return true;
}

}  // namespace ostrel
