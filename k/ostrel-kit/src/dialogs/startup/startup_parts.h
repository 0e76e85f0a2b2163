#pragma once
// The startup sheet's two halves: the stage (heading and start actions) and the list of
// recently used files.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/dialogs/startup.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct DialogTexts;
struct Theme;

namespace detail {

// What the recent section reports this pass.
struct RecentOutcome {
  std::optional<std::string> opened;  // the path of the activated row
  bool cleared = false;               // "Clear" of the header
};

// The header row, the rules and one row per path under (id, "recent", i).
RecentOutcome recent_section(ui::Ui& ui, const Theme& theme, const DialogTexts& texts, ui::Id id,
                             std::span<const std::string> recent, bool clearable);

}  // namespace detail
}  // namespace ostrel
