#pragma once
// The piano roll's toolbar: editing tool, snap grid, time zoom and framing, a small time
// pan bar, the row height, the velocity legend and a one-line usage hint, in a row that
// wraps. It edits the PianoRollState in place and reports a framing request.
//
// [ui thread]

#include <string>
#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// The toolbar row; true when its frame button was clicked this frame.
bool show_toolbar(ui::Ui& ui, ui::Id widget_id, PianoRollState& state, double duration,
                  bool editable, const NoteSelection& selection, bool velocity_colors);

// A 13 × 18 separator cell when at least `min_space` + 10 points remain in the row;
// otherwise the row ends there and the next control starts a new one. Also the stem
// player's toolbar separator.
void toolbar_separator(ui::Ui& ui, float min_space);

// The snap menu's eight labels in SnapGrid order, in the current language.
std::vector<std::string> snap_choice_labels(const ui::Ui& ui);

// The zoom button's text at effective zoom e: "Time: Fit" up to 1.02, else "2.5×" or "12×"
// with the language's decimal separator.
std::string zoom_label(const ui::Ui& ui, double effective_zoom);

}  // namespace ostrel::studio
