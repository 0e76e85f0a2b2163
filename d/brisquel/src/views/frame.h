#pragma once
// The melody editor's whole window, once per frame: the palette of the chosen
// appearance, the title bar (product mark, name, project title), the status bar, the
// workspace in the central area and, when asked, the about box. It returns the
// actions the views appended; the editor state applies them after the frame.
//
// [ui thread] The show functions; editor_palette and the mark geometry are pure.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/language.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_state.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {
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

// How the title bar behaves in its window: inside a host's window by default.
struct TitleChrome {
  std::uint8_t drag_mode = 0;  // 0 hover only; 1 moves the window
  std::uint8_t mode = 1;       // 2: no right reserve
  bool window_buttons = false;
  bool maximized = false;
};

struct TitleBarContent {
  static constexpr float kHeight = 26.0f;
  // True when the product mark was clicked. `menus` draws the menu bar after the title.
  static bool show(ui::Ui& ui, const std::string& title, const TitleChrome& chrome,
                   const std::function<void(ui::Ui&)>& menus = {});
};

struct ProductMark {
  // The scale of a mark drawn into a w x h rectangle: max(min(w, h) / 18, 0.5).
  static float scale(ui::Rect rect);
  static void paint(const ui::Painter& painter, ui::Rect rect, ui::Color32 mark,
                    ui::Color32 dot);
};

class BrisquelFrame final : public editor::EditorFrame {
 public:
  explicit BrisquelFrame(TitleChrome chrome = {}) : chrome_(chrome) {}
  std::vector<editor::EditorAction> show(ui::Ui& ui, const editor::WorkspaceView& view,
                                         editor::EditorState& state) override;

 private:
  TitleChrome chrome_;
};

// The central area: the deck, the job notices and the piano-roll column.
void show_workspace(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                    const EditorPalette& palette, std::vector<editor::EditorAction>& actions);

}  // namespace brisquel::views
