#pragma once
// The editor's title bar: the kit's title-bar frame around the caller's contents (the
// title block, the menu bar and the drag area, placed by the page chrome), with the
// window buttons when the editor has a window of its own; the brand mark and its
// painter, which the About dialog also uses; and the vocal-effect preset list the
// toolbar's preset select offers.
//
// [ui thread] title_bar, title_block, brand_mark; the rest are pure.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/language.h"
#include "ostrel/components/select.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Painter;
class Ui;
}  // namespace ui
namespace ostrel {
struct Theme;
}

namespace ludmark::editor {

inline constexpr float kTitleBlockTitleWidth = 172.0f;
inline constexpr std::size_t kVocalEffectPresetCount = 18;

// Entry `index` (0 no preset, 1..17 the vocal-effect chain's presets 0..16): the
// translated name and, as its description, the translated group (entry 0: its tip).
// Callers only ask for 0..17; a larger index reads as entry 17.
ostrel::SelectOption vocal_effect_preset_option(base::Language language, std::size_t index);

// The brand mark's shapes in a rectangle, in points.
struct BrandMarkGeometry {
  float unit = 1.0f;
  float tile_radius = 5.0f;
  float outline = 1.0f;
  std::array<float, 3> staff_y{};
  float staff_left = 0.0f, staff_right = 0.0f, staff_width = 0.7f;
  ui::Rect lower_note, upper_note;
  float note_radius = 2.0f;
  std::array<ui::Vec2, 6> pitch_line{};
  float pitch_width = 1.25f;
};
BrandMarkGeometry brand_mark_geometry(ui::Rect rect);

// The colours of the mark under `theme`, premultiplied where they carry an opacity.
struct BrandMarkColours {
  ui::Color32 tile, outline, staff, lower_note, upper_note, pitch_line;
};
BrandMarkColours brand_mark_colours(const ostrel::Theme& theme);
// `colour` at `opacity`: each channel (alpha too) times the opacity, plus 0.5,
// truncated and clamped to 0..255.
ui::Color32 premultiplied(ui::Color32 colour, float opacity);

// Tile, outline, staff lines, lower note, upper note, pitch line, in this order.
void paint_brand_mark(const ui::Painter& painter, ui::Rect rect, const ostrel::Theme& theme);

// A 20 x 20 clickable, focusable square with the mark painted in it.
ui::Response brand_mark(ui::Ui& ui);

// The brand mark, "Ludmark" and "· <project title>" cut to 172 points (the whole title
// as a tooltip when cut). Sets `activated` when the mark was clicked or activated;
// never clears it.
void title_block(ui::Ui& ui, const EditorSnapshot& snapshot, bool& activated);

// The kit's window title bar around `contents` (which answers whether the brand mark
// was activated). In file mode the bar owns the window (drag, double-click maximize)
// and ends in the window buttons, whose close appends the quit request; inside a host
// nothing is appended. An activated brand mark asks for the About dialog.
void title_bar(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
               PendingCommands& commands, const std::function<bool(ui::Ui&)>& contents);

}  // namespace ludmark::editor
