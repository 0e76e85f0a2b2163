#pragma once
// The editor's frame pass: menu bar, (outside host input) window-edge resizing and the
// transport panel, the status bar, the notice (while one is set, dismissable), the
// central area with the body and its two pane splits, then the dialogs and the
// keyboard. Every view it calls comes from the view table; the pass returns the actions
// they pushed, in push order.
//
// [ui thread]

#include <functional>
#include <vector>

#include "ui/geometry.h"
#include "views/editor_records.h"
#include "views/frame/view_table.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {
class SplitPane;
}

namespace nattle::views {

// Widths and heights of the frame, in points.
inline constexpr float kStatusBarHeight = 29.0f;
inline constexpr float kTransportHeight = 44.0f;
inline constexpr float kDetailBarHeight = 38.0f;
// Below this width the meters pane is left out.
inline constexpr float kMetersMinWidth = 640.0f;

// The whole frame into the pass's root ui; the actions go onto the frame's list.
void show_editor_frame(ui::Ui& root, ViewFrame& frame);
// The same with a list of its own, returned in push order.
std::vector<EditorAction> show_editor_frame(ui::Ui& root, const ViewTable& views,
                                            const ViewModel& model, EditorState& state);
// The meters split ("ntl.meters") over the detail split, in the ui's area.
void show_meter_and_detail_panes(ui::Ui& ui, ViewFrame& frame);
// show_meter_and_detail_panes in a child over `rect` (clipped to the ui's area); its
// actions are appended to the frame's list.
void show_panes_in_rect(ui::Ui& ui, ui::Rect rect, ViewFrame& frame);
// The detail split ("ntl.detail"): controls, then the detail bar and the report or plot.
void show_detail_panes(ui::Ui& ui, ViewFrame& frame);

// A split whose size lives in the toolkit memory under split / "size" once the user
// has moved it; until then the default, clamped into the area, is not stored, and a
// size moved back onto the default is forgotten.
void show_stored_split(ui::Ui& ui, const ostrel::SplitPane& pane, ui::Rect rect,
                       const std::function<void(ui::Ui&, ui::Rect)>& first,
                       const std::function<void(ui::Ui&, ui::Rect)>& second);

// The meters pane's width when none was dragged; 0 when there is none.
float initial_meters_width(float width, bool meters_hidden);

}  // namespace nattle::views
