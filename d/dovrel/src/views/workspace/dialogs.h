#pragma once
// The about dialog (product, version, engine line and description; its Shortcuts action
// hands over to the shortcuts dialog in the same frame) and the keyboard-shortcuts
// dialog, shown while their editor-state flags are set.
//
// [ui thread] show_about_and_shortcuts; the contents are pure.

#include <vector>

#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/theme/theme.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Context;
}

namespace dovrel {

inline constexpr std::string_view kDovrelVersion = "0.1.3";

// The about dialog's contents; the Music icon stands where the product icon goes.
ostrel::AboutDialog dovrel_about(ostrel::Language language);
// The same with the product icon painted in `theme`'s colours in the header.
ostrel::AboutDialog dovrel_about(ostrel::Language language, const ostrel::Theme& theme);
// Two groups: playback and transport, then score, chords and file. The key texts are
// fixed in every language; the titles and descriptions are the catalog's.
std::vector<ostrel::ShortcutCategory> dovrel_shortcut_categories(ostrel::Language language);

// The about outcome: Close closes it, Secondary (the Shortcuts action) closes it and
// opens the shortcuts dialog; anything else keeps it open.
void apply_about_outcome(ostrel::AboutOutcome outcome, EditorState& state);

// The about dialog, then the shortcuts dialog, each while its flag is set.
void show_about_and_shortcuts(ui::Context& ctx, EditorState& state);

// The workspace page's single keys, pressed without modifiers: Space plays or pauses,
// A and B mark the loop's start and end at the playhead, L toggles the loop, K the
// keyboard strip and C the score's chords. With Ctrl (⌘): O asks for a song to open, S
// saves the project, Z undoes and Shift+Z redoes while the session has such a step.
// Each press is taken from the input.
void workspace_key_handler(ui::Context& ctx, const WorkspaceFrameInput& frame, EditorState& state,
                           ActionList& commands);
// workspace_key_handler, only on the editing page (the workspace page, or the
// plug-in's capture page while no job runs) while no dialog, chord edit or other
// modal is open and no widget holds the keyboard focus (a focused field or button keeps
// its keys).
void run_workspace_shortcuts(ui::Context& ctx, const WorkspaceFrameInput& frame, EditorState& state,
                             ActionList& commands);

}  // namespace dovrel
