#pragma once
// The editor's top row: the brand mark (which opens About) and the product name, the
// open file's name with an unsaved-changes bullet, the five menus and, when the editor
// owns its window, the window buttons. The row is also the window's drag handle. In
// the plug-in (inside the host's window) it has no window buttons and moves nothing.
//
// [ui thread]

#include <optional>
#include <string>
#include <string_view>

#include "base/language.h"
#include "state/editor/app_command.h"
#include "state/editor/painter.h"

namespace ui {
class Ui;
struct Response;
}  // namespace ui
namespace ostrel {
class WindowHost;
}

namespace tamblin::views {

inline constexpr float kTitleRowHeight = 26.0f;
inline constexpr float kWindowButtonArea = 55.0f;  // plus the item spacing

// What the row reads of the editor each pass.
struct TitleRowView {
  std::string display_name;  // empty: nothing open
  bool unsaved = false;
  base::Language language;
  bool plugin = true;                         // inside a host's window
  bool maximized = false;                     // the window's state, as its owner knows it
  bool window_active = true;                  // the window has the focus (the buttons' lights)
  ostrel::WindowHost* window_host = nullptr;  // moves the window when there is one
  // The standalone window's top bar above shows the product name and the window
  // buttons: the row keeps the brand mark, the file name with its bullet and the menus.
  bool top_bar = false;
};

// The title row inside the editor's title bar; afterwards `ShowAbout` {true} when the
// brand mark was clicked and `Quit` when the close button was, in that order.
void show_menu_bar(ui::Ui& ui, const TitleRowView& view, const editor::WorkspaceModel& model,
                   editor::WorkspaceState& workspace, editor::CommandList& commands);

// What one pass of the row reports.
struct TitleRowClicks {
  bool about = false;
  bool close = false;
};
// `ShowAbout` {true} for the brand mark, then `Quit` for the close button (never in
// the plug-in).
void push_title_row_commands(const TitleRowClicks& clicks, bool plugin,
                             editor::CommandList& commands);
// Brand and title, then the menus, in `room` (the kit title bar's row less the window
// buttons' room). In an own window the room right of the menus is recorded as the
// window's drag area.
TitleRowClicks show_title_row_content(ui::Ui& ui, ui::Rect room, const TitleRowView& view,
                                      const editor::WorkspaceModel& model,
                                      editor::WorkspaceState& workspace,
                                      editor::CommandList& commands);
// The left block: the brand mark, "Tamblin" at 12.5 points and, with room of at least
// 36 points beside the menus, "·", the file name elided with "…" (the whole name on
// hover) and the unsaved bullet. True when the brand mark was clicked. Without
// `product_name` the name "Tamblin" is left to the window's top bar.
bool show_brand_and_title(ui::Ui& ui, std::string_view display_name, bool unsaved,
                          float menus_width, std::string_view tooltip, bool product_name = true);
// The 23 x 24 brand glyph: two open rings, a dot and a short line pointing right.
ui::Response paint_brand_mark(ui::Ui& ui, std::string_view tooltip);

// The width the five menu titles take in the bar of `ui`, plus 28 points.
float menus_width(const ui::Ui& ui, base::Language language);

}  // namespace tamblin::views
