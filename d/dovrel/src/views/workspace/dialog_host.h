#pragma once
// The workspace's modal dialogs, shown from one place at the end of every frame: the
// chord dialog while a chord edit is open (its body the chord-symbol entry), then the
// about and shortcuts dialogs.
//
// [ui thread]

#include <string>

#include "ostrel/i18n/catalog.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace dovrel {

// The chord dialog's body across the ui's width: the field "dvk-chord-symbol" editing
// `chord` in place, the hint, and Apply (not drawn in a frame that Enter applied). True
// when Enter left the field or Apply was activated; the text is handed on as typed.
bool chord_symbol_entry(ui::Ui& ui, std::string& chord, const ostrel::Catalog& catalog);

// The chord dialog "dvk-chord-edit" (330 points) while `state.chord_edit` is present:
// applied pushes SetChord at its tick with the text and closes it; Escape or the
// backdrop closes it without an edit. Then the about and shortcuts dialogs.
void show_workspace_dialogs(ui::Context& ctx, const WorkspaceFrameInput& frame, EditorState& state,
                            ActionList& actions);

}  // namespace dovrel
