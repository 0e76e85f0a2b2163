/*
 * Fills the kit's window title bar with the icon, the product name, the project title and the
 * menus, and turns its report into state changes and actions. The title is drawn first because its
 * measured width decides where the menus start. A click on the icon travels out of the drawing
 * callback, and the report is handled once the bar has been shown.
 */
#include "views/workspace/title_bar.h"

#include <algorithm>
#include <cmath>

#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "views/workspace/menus.h"
#include "views/workspace/theme.h"

namespace dovrel {

namespace {

constexpr float kControlHeight = 26;
constexpr float kTitleRegionGrowth = 9;

}  // namespace

std::string window_title_text(const WorkspaceFrameInput& frame) {
  // A modified project named Song reads "· Song •" on the workspace page; elsewhere the trailing
  // bullet is left out.
  std::string text = "\u00B7 " + frame.project().title;
  if (frame.workspace_page() && frame.modified) text += " \u2022";
  return text;
}

void show_window_title(ui::Ui& ui, const WorkspaceFrameInput& frame, bool& icon_clicked) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // The flag is only ever set, never cleared, so the caller must start it at false.
  if (product_icon(ui).clicked_primary) icon_clicked = true;
  ostrel::text_block(ui, "Dovrel", {13.0f, "proportional"}, theme.text, INFINITY);
  ostrel::elided_label(ui, window_title_text(frame), {12.0f, "proportional"}, kTitleTextWidth,
                       theme.text, frame.project().title);
}

void show_title_bar(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                    ActionList& commands, const TitleBarWindow& window) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::WindowTitleBar spec;
  spec.labels = ostrel::window_control_labels(state.language);
  spec.chrome = frame.workspace_page();
  spec.maximized = window.maximized;
  spec.window_active = window.active;
  spec.host = window.host;
  spec.controls_gap = ui.style().spacing.interact_size.x;
  spec.keep_controls_room = true;  // the capture page keeps the controls' 55 points free
  bool icon_clicked = false;
  const ostrel::TitleBarReport report = ostrel::show_window_title_bar(
      ui.ctx(), spec, theme.surface, theme.border, [&](ui::Ui& bar, ui::Rect room) {
        bar.style_mut().spacing.interact_size.y = kControlHeight;
        const float gap = bar.style().spacing.interact_size.x;
        // The region grows by 9 both above and below the 26-point row, so centred content stays on
        // the row's middle: with the room at y 9 it spans 0 to 44, centred on 22.
        const ui::Rect title_rect{{room.min.x, room.min.y - kTitleRegionGrowth},
                                  {room.max.x, room.min.y + kControlHeight + kTitleRegionGrowth}};
        ui::Ui title =
            bar.child(title_rect, ui::Layout::left_to_right(ui::Align::center), "window-title");
        // The grown region can reach outside the bar, so drawing is cut back to the bar's own
        // clip.
        title.set_clip_rect(title.clip_rect().intersect(bar.clip_rect()));
        show_window_title(title, frame, icon_clicked);
        // Valid only after show_window_title has drawn, since min_rect then holds the space really
        // taken.
        const float used = title.min_rect().is_positive()
                               ? std::min(title.min_rect().width(), title_rect.width())
                               : 0.0f;
        // Starting at x 10 with 200 used and a gap of 8, the menus begin at 218. The cap at the
        // right edge keeps their rectangle from turning inside out when the title fills the room.
        const float menus_x = std::min(room.min.x + used + (used > 0 ? gap : 0.0f), room.max.x);
        ui::Ui menus = bar.child({{menus_x, room.min.y}, room.max},
                                 ui::Layout::left_to_right(ui::Align::center), "window-menus");
        show_menu_bar(menus, frame, state, commands);
        return icon_clicked;
      });
  if (report.content) state.about_open = true;
  // Outside the workspace page a used control queues nothing.
  if (frame.workspace_page() && report.control_used) {
    WorkspaceAction open;
    open.tag = WorkspaceAction::Tag::OpenDocument;
    open.source.kind = DocumentSource::Kind::TitleBar;
    commands.push_back(open);
  }
}

}  // namespace dovrel
