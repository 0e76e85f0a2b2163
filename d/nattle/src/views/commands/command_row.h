#pragma once
// The editor's one command row: the toolbar (presets, undo and redo, reference, the
// listen bar) on host or live input, the transport row (play, stop, loop, position
// and the listen bar) on a file source, and the label fitting both use to decide
// which controls keep their labels. [ui thread]

#include <span>
#include <vector>

#include "views/commands/command_frame.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// Points.
inline constexpr float kTransportPanelHeight = 44.0f;
inline constexpr float kPositionStripLeast = 88.0f;

struct CollapsibleWidths {
  float compact = 0.0f;
  float full = 0.0f;
};
// One flag per item: its full form fits. The full forms go to a prefix of the order;
// any item with a compact width that is negative, not finite or above its full width
// gives every item its compact form.
std::vector<bool> fit_collapsible_labels(float available, std::span<const CollapsibleWidths> items);

// The widths the position strip reports for itself (its own view owns the strip).
inline constexpr CollapsibleWidths kPositionStripWidths{kPositionStripLeast, 260.0f};

// The toolbar, left to right; in host-input mode it opens with a separator.
void draw_toolbar(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags, ActionList& actions);
// The transport row of a file source.
void draw_transport_bar(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags, ActionList& actions);
// The 44-point panel under the menu bar (outside host-input mode): the toolbar on a
// live input, else the transport row.
void transport_panel(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags, ActionList& actions);
// A 7 x 18 point slot with a 1-point vertical line through its centre.
void toolbar_separator(ui::Ui& ui, bool dark);

}  // namespace nattle::views
