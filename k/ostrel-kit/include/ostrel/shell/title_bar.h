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

#include "ostrel/shell/window_controls.h"
#include "ui/geometry.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

inline constexpr float kTitleBarHeight = 44.0f;

bool title_bar_frame(ui::Context& ctx, ui::Color32 surface, ui::Color32 border,
                     const std::function<bool(ui::Ui&)>& content);

// The window title bar of an editor that draws its own, in that frame. With the chrome
// on (the bar belongs to a window of its own) its whole row is the drag area
// "orvath-titlebar-drag": a double click maximizes or restores, a drag moves the
// window through `host` when the window's owner gives one, else through the toolkit;
// and, unless `controls` is off (a window whose controls sit elsewhere), the kit's
// window controls stand at the row's right end. With the chrome off the row senses
// nothing and the controls' room stays empty when `keep_controls_room` says so.
struct WindowTitleBar {
  WindowControlLabels labels;
  bool chrome = false;
  bool controls = true;
  bool maximized = false;
  bool window_active = true;
  WindowHost* host = nullptr;
  float controls_gap = 0.0f;  // room left free between the content and the controls
  bool keep_controls_room = true;
};

struct TitleBarReport {
  bool content = false;       // what the content answered (a brand mark clicked, say)
  bool control_used = false;  // a window control was used in this frame
  bool close = false;         // it was the close control
};

inline constexpr float kWindowControlsWidth = 55.0f;

// The content draws into `bar` within `room`: the row less the controls' room.
TitleBarReport show_window_title_bar(
    ui::Context& ctx, const WindowTitleBar& spec, ui::Color32 surface, ui::Color32 border,
    const std::function<bool(ui::Ui& bar, ui::Rect room)>& content);

}  // namespace ostrel
