#pragma once
// The frame of an editor's own title bar, shared by the product shells: a top panel
// ("orvath-window-titlebar") exactly 44 points high, filled with `surface`, holding
// the caller's content (brand block, menus, drag area, window buttons) inside margins
// of 14 left, 12 right and 9 above and below; it ends in the kit's inset highlight
// (white, fainter on a dark surface) and a 1-point line in `border` along its bottom
// edge. Answers what the content answers.
//
// [ui thread]

#include <functional>

#include "ui/geometry.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

inline constexpr float kTitleBarHeight = 44.0f;

bool title_bar_frame(ui::Context& ctx, ui::Color32 surface, ui::Color32 border,
                     const std::function<bool(ui::Ui&)>& content);

}  // namespace ostrel
