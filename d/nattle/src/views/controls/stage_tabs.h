#pragma once
// The stage view's tab strip (Overview and the six stages), the kit theme a stage's
// content is drawn in, and the section header with its power switch and Reset button.
//
// [ui thread] except fit_widths and stage_tab. [any thread]

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nattle/views/frame_model.h"
#include "nattle/views/plate.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/theme/theme.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views {

using EditorActions = std::vector<EditorAction>;

// Tabs in strip order: the Overview, then Tone … Limit.
inline constexpr std::size_t kStageTabs = 7;
// The stage of tab position 0..6 and its icon (a switched-off section shows kOffIcon).
struct StageTab {
  RowSection stage;
  ostrel::Icon icon;
};
StageTab stage_tab(std::size_t position);
inline constexpr ostrel::Icon kOffIcon = ostrel::Icon::Power;
// The enable switch of section 0..5.
inline constexpr unsigned kFirstEnableSwitch = 32;
inline constexpr unsigned kBypass = 38;

// A stage's content theme: the kit theme of the plate's appearance with the stage's
// colours, and the faint text colour the kit theme has no token for.
struct StageTheme {
  ostrel::Theme theme;
  ui::Color32 faint_text;
};
StageTheme stage_theme(const ui::Context& ctx, const SectionStyle& style);

// Shares `total` points among items wanting `wanted` each, every one at least
// `minimum`: all get what they want (and the rest in proportion) when it fits, else
// the room above the minimum goes to the wider ones in proportion to what they want
// beyond it.
std::vector<float> fit_widths(float total, float minimum, std::span<const float> wanted);

// The tab strip across the top of the ui's rectangle; answers the rectangle left below
// it. A click opens the tab's stage (the Overview when it was open) and closes the
// report; a secondary click on a section tab toggles the section's power.
ui::Rect show_stage_tabs(ui::Ui& ui, const FrameModel& model, UiFlags& flags,
                         EditorActions& actions);

// The power switch and the Reset button of section 0..5, in the cell given.
void show_section_header(ui::Ui& ui, const FrameModel& model, EditorActions& actions, ui::Rect cell,
                         unsigned section, bool enabled);

}  // namespace nattle::views
