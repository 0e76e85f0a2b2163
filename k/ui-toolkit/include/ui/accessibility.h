#pragma once
// The accessibility tree: what each widget says of itself, built only when switched on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {

enum class Role : std::uint8_t {
  unknown,
  window,
  group,
  label,
  link,
  text_field,
  button,
  check_box,
  radio_button,
  selectable_item,
  combo_box,
  progress_indicator,
  menu_item,
  slider,  // a value set by dragging or the arrow keys (faders, seek bars)
};

// What a widget hands over once per frame through its response.
struct WidgetInfo {
  Role kind = Role::unknown;
  bool enabled = true;
  std::optional<std::string> label;
  std::optional<bool> selected;  // a check box: checked
  bool mixed = false;            // a check box standing for differing values
  std::optional<double> value;
  std::optional<std::string> current_text_value;  // text fields
  std::optional<std::string> prev_text_value;     // absent when equal to the current one
  std::optional<std::string> hint_text;
};

struct AccessNode {
  Id id;
  Id parent;  // null for the root
  Role role = Role::unknown;
  Rect bounds;
  std::optional<std::string> label;
  std::optional<std::string> value;           // text value or formatted number
  std::optional<std::string> previous_value;  // a text field's text before this frame's edit
  std::optional<double> numeric_value;
  std::optional<std::string> description;
  std::optional<std::string> hint;
  bool enabled = true;
  std::optional<bool> selected;
  bool mixed = false;
  bool invalid = false;
  bool focused = false;
};

struct AccessTree {
  Id root;
  std::optional<Id> focus;
  std::vector<AccessNode> nodes;  // root first, then in allocation order

  const AccessNode* find(Id id) const {
    for (const auto& n : nodes)
      if (n.id == id) return &n;
    return nullptr;
  }
};

}  // namespace ui
