#pragma once
// The ten note commands of a secondary click (or long touch) on a note: each row turns
// into one CanvasEvent for the target notes.
//
// [ui thread]

#include <span>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

struct MenuInput {
  std::span<const CanvasNote> notes;
  const NoteSelection* selection = nullptr;
  const CanvasTexts* texts = nullptr;
  bool paste_available = false;
};

// The notes the commands act on: the whole selection (ascending ids) when the target is
// selected, else the target alone.
std::vector<NoteId> menu_targets(const NoteSelection& selection, NoteId target);

// Attaches the menu to the canvas response while the view has a menu target.
void show_note_context_menu(ui::Ui& ui, const ui::Response& response, const MenuInput& input,
                            CanvasView& view, CanvasEvents& events);
// The rows; pushes at most one event.
void note_context_menu_items(ui::Ui& ui, const MenuInput& input, const MenuTarget& target,
                             CanvasEvents& events);

}  // namespace ostrel::pitch
