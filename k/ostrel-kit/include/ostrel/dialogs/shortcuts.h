#pragma once
// The product's searchable table of keyboard shortcuts in a sheet: a search field, one
// chip per category (with two or more), one heading per category and one row per
// shortcut with its key chord drawn as key caps. The search text and the category
// filter live under the dialog's id while it is open and are forgotten when it closes.
//
// [ui thread] for show; the filter and the chord splitting are pure.

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "ui/id.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

struct Theme;

// `keys`: the chord text, alternatives joined by " / ", keys within one by "+".
struct ShortcutRow {
  std::string_view keys;
  std::string_view label;
};

struct ShortcutCategory {
  std::string_view title;
  std::vector<ShortcutRow> rows;
  Icon icon = Icon::Keyboard;
};

struct FilteredShortcutRow {
  std::string keys;  // the chord with this platform's key names
  std::string_view label;
};

struct FilteredShortcutCategory {
  std::size_t index = 0;  // in the table
  std::string_view title;
  Icon icon = Icon::Keyboard;
  std::vector<FilteredShortcutRow> rows;
};

struct FilteredShortcuts {
  std::vector<FilteredShortcutCategory> categories;
};

// The rows to show: the query trimmed and lower-cased (full Unicode mapping) matches a
// category title (all its rows), or a row's label, raw keys or platform keys; only the
// filtered category when `category` is set; categories left empty are omitted.
FilteredShortcuts filter_shortcuts(const std::vector<ShortcutCategory>& categories,
                                   std::string_view query, std::optional<std::size_t> category);

// The keys of one alternative: "Ctrl++" gives Ctrl and "+", "+" and "" stay one key,
// otherwise the trimmed pieces between "+" without the empty ones (the whole
// alternative when none remains).
std::vector<std::string> split_chord_keys(std::string_view alternative);

// Draws the chord left to right as key caps 24 points high, "/" between alternatives
// and "+" between keys; `hover` (0..1) lifts the caps towards the accent.
void paint_key_chord(ui::Ui& ui, std::string_view chord, const Theme& theme, float hover);
// The width paint_key_chord takes for the chord.
float key_chord_width(ui::Context& ctx, std::string_view chord);

struct ShortcutsDialog {
  ui::Id id;
  std::vector<ShortcutCategory> categories;
  std::optional<std::string_view> title;                  // none: "Keyboard Shortcuts"
  std::optional<std::string_view> subtitle;               // none: "Quick reference for …"
  float width = std::numeric_limits<float>::quiet_NaN();  // finite: at least 240; else 520

  // True in the frame the dialog closes; its search and filter are forgotten then.
  bool show(ui::Context& ctx) const;
};

}  // namespace ostrel
