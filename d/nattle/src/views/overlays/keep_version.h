#pragma once
// The body of the save-choice sheet: a save asked for during a Dod Ederez preview
// waits until the user says which mix the project keeps. "Keep this sound" keeps the
// previewed sound first (one undo step) and saves it; "Save my version" saves the
// user's own mix while the preview plays on.
//
// [ui thread]

#include <vector>

#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// The actions of one answer to the waiting save: with `keep`, ApplyEdit, then
// ContinueSave with the waiting save's save-as flag. Nothing waiting: no actions.
std::vector<EditorAction> save_choice_actions(bool keep, SaveChoice waiting);

// The question and its two answers; appends the actions of at most one answer.
void keep_version_body(ui::Ui& ui, ostrel::Language language, SaveChoice waiting,
                       std::vector<EditorAction>& actions);

}  // namespace nattle::views
