#pragma once
// The listening controls: the four listen modes, the Bypass and Match-level toggles
// with the level readout, and the A/B comparison. The engine does the monitoring; the
// views only hand it the mode and the match switch through actions. [ui thread]

#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel/components/button.h"
#include "ostrel/primitives/icon.h"
#include "views/commands/command_frame.h"

namespace ui {
class Ui;
}

namespace nattle::views {

struct ListenModeEntry {
  std::string_view label;  // the catalog key
  ostrel::Icon icon = ostrel::Icon::None;
};
inline constexpr std::uint8_t kListenModeCount = 4;
// The entry of mode 0..3; any other byte reads as Stereo.
ListenModeEntry listen_mode_entry(std::uint8_t mode);

// The readout applies with bypass off, match level on and a mode other than Delta.
bool level_readout_applies(const CommandFrame& frame);
// "+1.3 dB": a sign above 0.05 dB, 0 below 0.05 dB in magnitude, one decimal in the
// language's form; empty for a gain that is not finite.
std::string level_readout_text(ostrel::Language language, float gain_db);

// The monitor action: the match switch and a listen mode 0..3 (others as Stereo).
EditorAction set_monitor_action(bool match_level, std::uint8_t mode);
// Bypass flipped through the parameter path.
EditorAction bypass_action(const CommandFrame& frame);
// Match level flipped, the listen mode kept.
EditorAction match_level_action(const CommandFrame& frame);
// Compare A (`side_b` false) or B: the blend's end outside a preview, the preview's
// side during one.
EditorAction compare_action(const CommandFrame& frame, bool side_b);
// The check mark of Compare A or B.
bool compare_checked(const CommandFrame& frame, bool side_b);

// The full forms, unshown, so that the command row can measure them.
ostrel::Button listen_selector_button(const ui::Ui& ui, const CommandFrame& frame);
ostrel::Button bypass_button(const CommandFrame& frame);
ostrel::Button match_level_button(const CommandFrame& frame);

// Which controls of the listen bar get their full form, and whether the level badge
// has its cell.
struct ListenBarFlags {
  bool full_selector = false;
  bool full_bypass = false;
  bool full_match = false;
  bool badge = false;
};
inline constexpr float kLevelBadgeWidth = 63.0f;  // points
inline constexpr float kCompactButtonWidth = 28.0f;

void draw_listen_bar(ui::Ui& ui, const CommandFrame& frame, ActionList& actions,
                     ListenBarFlags flags);
// The four listen rows inside an open menu; choosing one closes the menu.
void draw_listen_menu_rows(ui::Ui& ui, const CommandFrame& frame, ActionList& actions);

}  // namespace nattle::views
