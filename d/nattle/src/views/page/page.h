#pragma once
// What stands around the editor's main view: the title bar (heading, project title,
// menu bar, in host-input mode the toolbar, room for the window buttons), the body
// that puts the preset library beside the panes, and the library list's hooks (rows
// of one height drawn only where visible, the block shown for an empty list).
// [ui thread]

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ostrel/shell/window_controls.h"
#include "ui/geometry.h"
#include "views/frame/view_table.h"
#include "views/page/menu_bar.h"

namespace nattle::views {

// Points.
inline constexpr float kLibraryShownFrom = 800.0f;  // narrower bodies have no library
inline constexpr float kLibraryWideFrom = 1060.0f;
inline constexpr float kLibraryWide = 218.0f;
inline constexpr float kLibraryNarrow = 190.0f;
inline constexpr float kLibraryMin = 178.0f;
inline constexpr float kLibraryNeighbourMin = 660.0f;
inline constexpr float kLibraryRowHeight = 30.0f;

// The title bar's fill and the highlight alpha the kit gives it.
inline constexpr ui::Color32 kTitleBarFill = ui::Color32::from_rgb(0x0B, 0x0E, 0x14);

// How the title bar stands in its window: 0 the host's window (no dragging), 1 a
// window of its own with the buttons elsewhere (their room kept), 2 a window of its
// own whose buttons this row draws.
struct TitleBarMode {
  std::uint8_t mode = 0;
  bool maximized = false;
  ostrel::WindowHost* host = nullptr;
  ostrel::WindowControlLabels labels{"Close", "Minimize", "Maximize", "Restore"};
};

// What the title row leaves to other views.
struct PageHooks {
  MenuHooks menus;
  // The toolbar the title row carries in host-input mode.
  std::function<void(ui::Ui&, ViewFrame&)> toolbar;
};

// The heading chip and the project title in a row with `available` points free.
struct HeadingLayout {
  float chip = 0.0f;   // the chip's width
  float text = 0.0f;   // the heading text's width inside it; 0: no text
  float title = 0.0f;  // the project title's width; 0: left out
};
HeadingLayout heading_layout(float available, float heading_width, bool has_title);

// The whole title bar for one frame (a top panel of the kit's title-bar frame).
// Answers whether a window control was used.
bool window_title_bar(ui::Context& ctx, ViewFrame& frame, const TitleBarMode& mode,
                      const PageHooks& hooks);

// The body in the ui's area: the main view (the meter and detail panes), with the
// "ntl.library" split and the library at its left when shown.
void draw_body(ui::Ui& ui, ViewFrame& frame);
// The library pane's default width for a body this wide.
float library_default_width(float body_width) noexcept;

// A row of the library list.
struct LibraryRow {
  std::uint8_t kind = 0;  // 0 group header, 1 preset, any other a further row
  std::string text;       // group header
  std::string word;       // group header
  std::size_t index = 0;  // preset: its index; further row: its data's
};

struct LibraryRowViews {
  std::function<void(ui::Ui&, const LibraryRow&)> header;
  std::function<void(ui::Ui&, std::size_t preset)> preset;
  std::function<void(ui::Ui&, const LibraryRow&)> other;
};

// Rows [first, last) to their views by kind; a range outside the list is an internal
// error.
void library_rows(ui::Ui& ui, std::span<const LibraryRow> rows, std::size_t first, std::size_t last,
                  const LibraryRowViews& views);
// The rows at 30 points each with no spacing; only those in the visible range are
// drawn. Answers that range.
std::pair<std::size_t, std::size_t> library_scroll_rows(ui::Ui& ui,
                                                        std::span<const LibraryRow> rows,
                                                        const LibraryRowViews& views);

// The block an empty list shows: with `own_empty` (the user's presets, no query, no
// filter) a "Save preset" button, else a "Clear search" button that empties the
// query and resets the scope and filters.
void library_empty_state(ui::Ui& ui, ViewFrame& frame, bool own_empty);

}  // namespace nattle::views
