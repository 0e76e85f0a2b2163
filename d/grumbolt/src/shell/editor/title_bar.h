#pragma once
// The top of the bass editor: the kit's window title bar in its embedded form (the host
// owns the window, so the bar moves, resizes and maximizes nothing and keeps the window
// buttons' room free at its right end) with the editor's drag area over the whole bar
// and its content row: the title label (mark, "Grumbolt", the elided session title)
// and the six menus.
//
// [ui thread]

#include <string_view>
#include <vector>

#include "state/editor/edits.h"
#include "views/shell/bar_inputs.h"
#include "views/shell/menus.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace grumbolt {

// Points: the room the menus get beyond their titles' width, and the narrowest room
// that still shows the session title after the product name.
inline constexpr float kMenuTitlesExtra = 28.0f;
inline constexpr float kMinTitleWidth = 36.0f;
inline constexpr float kTitleRowHeight = 26.0f;

// Draws the mark button, the product name and, when there is room, "·" and the session
// title elided so that `menus_width` stays free; true when the mark was clicked.
bool title_label(ui::Ui& row, std::string_view title, float menus_width);

// The whole title bar of a frame. A click on the mark opens the about dialog (its flag
// and ShowAbout); the menus push their rows' commands.
void title_bar_contents(ui::Context& ctx, const BarInputs& in, DialogFlags flags,
                        std::vector<EditorCommand>& commands);

}  // namespace grumbolt
