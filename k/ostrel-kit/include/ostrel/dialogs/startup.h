#pragma once
// The kit's welcome sheet: the product's mark, name and version over a prompt line and
// an optional hint, a grid of start actions, the recently used files, and a footer with
// the primary button, an optional secondary one and an optional "Show on launch" box.
// Immediate-mode: the product builds the record and calls show every frame while the
// sheet is open, acts on a decision other than None and then stops calling. The dialog
// owns no files and decides nothing itself; what an action id means is the product's.
//
// [ui thread] for show; the path helpers are pure.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/components/mark_tile.h"
#include "ostrel/primitives/icon.h"
#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct StartupAction {
  std::optional<std::string_view> subtitle;
  std::string_view id;  // returned when chosen
  std::string_view title;
  Icon icon = Icon::None;
  bool primary = false;  // the emphasised look
};

struct StartupDecision {
  enum class Kind : std::uint8_t {
    None = 0,         // nothing decided this frame
    Action = 1,       // `text` is the action id
    OpenRecent = 2,   // `text` is the path
    ClearRecent = 3,  // the recent header's "Clear"
    Secondary = 4,    // the secondary footer button
    Primary = 5,      // the primary footer button, or the sheet was dismissed
  };
  Kind kind = Kind::None;
  std::string text;
  bool operator==(const StartupDecision&) const = default;
};

struct StartupDialog {
  ui::Id id;
  std::string_view product;
  std::string_view prompt;
  std::span<const StartupAction> actions;
  std::span<const std::string> recent;  // shown in this order
  std::optional<std::string_view> version;
  std::optional<std::string_view> hint;
  MarkSpec mark = Icon::None;
  // None: no secondary button; empty: "Try Sample".
  std::optional<std::string_view> secondary_label;
  std::optional<std::string_view> primary_label;          // none or empty: "Start Blank"
  float width = std::numeric_limits<float>::quiet_NaN();  // finite: at least 240; else 520
  bool recent_clearable = false;                          // the recent header offers "Clear"

  // An empty text leaves the field as it is.
  StartupDialog& with_hint(std::string_view text);
  StartupDialog& with_primary_label(std::string_view text);

  StartupDecision show(ui::Context& ctx) const;
  // With a flag, the footer shows a "Show on launch" check box bound to it.
  StartupDecision show_with_launch_toggle(ui::Context& ctx, bool* show_on_launch) const;
};

// A recent path as its row shows it: the file (or last folder) name and, when the path
// has a parent, that folder with a leading "/home/<user>" or "/Users/<user>" written as
// "~". Trailing separators ("/" or "\") are dropped first; a path of separators only is
// its own label.
struct RecentPathParts {
  std::string_view label;
  std::optional<std::string> folder;
};
RecentPathParts recent_path_parts(std::string_view path);

}  // namespace ostrel
