#pragma once
// The workspace's keyboard: undo and redo, save, select all, copy and paste of note
// settings, transport keys, delete and reset of notes, note-to-note navigation, pitch
// nudges, zoom keys and tool keys. Runs once per frame before anything is drawn, so a
// key's effect shows in the same frame. Keys are tested in a fixed order; the first
// row whose key matches acts (or, for some rows, ends the table without acting) and
// the rest are skipped, so at most one key acts per frame.
//
// Two kinds of match: plain keys need neither Ctrl nor Command and every modifier they
// name, ignoring extra Shift or Alt (Shift+B acts like B); command keys need the
// platform's command modifier (Ctrl here) with Shift and Alt exactly as named. Save,
// select all, copy, paste and reset act on a fresh press only (their repeats are
// consumed without effect); every other key acts on repeats too.
//
// [ui thread]

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"
#include "views/shell/menus.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ludmark::editor {

// Whether the keyboard belongs to the workspace: no text field has the focus and no
// dialog, menu or popover is open (or asked for).
bool workspace_has_keyboard(ui::Context& ctx, const WorkspaceViewState& view);

// The key table over this frame's key events. `history` tells whether undo and redo
// can step (the snapshot does not carry it).
void workspace_shortcuts(ui::Ui& ui, const EditorSnapshot& snapshot, UndoAvailability history,
                         WorkspaceViewState& view, PendingCommands& commands);

}  // namespace ludmark::editor
