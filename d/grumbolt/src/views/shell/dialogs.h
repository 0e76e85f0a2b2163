#pragma once
// The editor's modal dialogs, drawn over everything at the end of a frame: the export
// dialog, the keyboard-shortcut reference and the about dialog. Each is open while its
// flag is set; a dialog that closes clears its flag and pushes the matching Show…
// command with false in the same frame. Nothing is kept between frames here.
//
// [ui thread]

#include <vector>

#include "state/editor/edits.h"
#include "views/shell/catalog.h"
#include "views/shell/menus.h"

namespace ui {
class Context;
}

namespace grumbolt {

// Draws the open dialogs in the order export, shortcuts, about; several may be open in
// one frame. The about dialog's shortcuts entry hands over to the shortcuts dialog,
// which is drawn from the next frame on.
void dialog_host(ui::Context& ctx, Locale locale, DialogFlags flags,
                 std::vector<EditorCommand>& commands);

}  // namespace grumbolt
