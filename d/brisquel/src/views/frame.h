#pragma once
// The melody editor's whole window, once per frame: the palette of the chosen
// appearance, the kit's title bar around the product mark, name, project title and
// menus, the status bar, the workspace in the central area and, when asked, the about
// box. It returns the actions the views appended; the editor state applies them after
// the frame.
//
// [ui thread] The show functions; editor_palette and the mark geometry are pure.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/language.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_state.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {
class Context;
class Ui;
class Painter;
}  // namespace ui

namespace brisquel::views {

using EditorPalette = ostrel::Theme;

// The fourteen colours of one appearance, and its dark flag.
EditorPalette dark_palette();
EditorPalette light_palette();
// By the appearance byte: 0 follows the context (dark unless it reports light), 1
// light, anything else dark. `current` lends its reduced-motion flag.
EditorPalette editor_palette(std::uint8_t appearance, ui::SystemTheme context_theme,
                             const EditorPalette& current);

// The title bar's text: the view's title, or "Untitled project" when it is missing.
std::string frame_title(const editor::WorkspaceView& view, base::Language language);

// Where the editor's window is, as its title bar needs to know. Inside a host's window
// (the default, the plug-in's case) the kit bar's row moves nothing and the window
// buttons' room at its right end stays free. In a window of its own the whole row moves
// the window (through `host` when the window's owner gives one, else through the
// toolkit's drag command), a double click maximizes or restores it, and the kit's
// window buttons stand at the right end; `close` hears their close request.
struct TitleChrome {
  bool own_window = false;
  bool maximized = false;
  bool window_active = true;
  ostrel::WindowHost* host = nullptr;
  std::function<void()> close;
};

struct TitleBarContent {
  // Draws into `row` (a left-to-right region over the kit bar's row less the window
  // buttons' room) the product mark, the name and the title, then `menus`. True when
  // the product mark was clicked.
  static bool show(ui::Ui& row, const std::string& title,
                   const std::function<void(ui::Ui&)>& menus = {});
};

// The kit's window title bar (ostrel/shell/title_bar.h) in the installed palette
// (surface fill, border line) around the title bar content; what the bar reported,
// `content` meaning the product mark was clicked.
ostrel::TitleBarReport show_title_bar(ui::Context& ctx, const std::string& title,
                                      const TitleChrome& chrome,
                                      const std::function<void(ui::Ui&)>& menus = {});

struct ProductMark {
  // The scale of a mark drawn into a w x h rectangle: max(min(w, h) / 18, 0.5).
  static float scale(ui::Rect rect);
  static void paint(const ui::Painter& painter, ui::Rect rect, ui::Color32 mark,
                    ui::Color32 dot);
};

class BrisquelFrame final : public editor::EditorFrame {
 public:
  explicit BrisquelFrame(TitleChrome chrome = {}) : chrome_(std::move(chrome)) {}
  std::vector<editor::EditorAction> show(ui::Ui& ui, const editor::WorkspaceView& view,
                                         editor::EditorState& state) override;

 private:
  TitleChrome chrome_;
};

// The central area: the deck, the job notices and the piano-roll column.
void show_workspace(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                    const EditorPalette& palette, std::vector<editor::EditorAction>& actions);

}  // namespace brisquel::views
