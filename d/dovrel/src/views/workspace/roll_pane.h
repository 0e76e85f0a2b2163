#pragma once
// The piano-roll pane: the project's notes in the studio piano roll, and what the
// user does there (select, move, resize, draw, delete, audition, velocity, seek)
// turned into editor commands. The pane keeps nothing; the roll's window and
// gestures and the note model live in the editor state.
//
// [ui thread] show_roll_pane; the rest is pure.

#include <cstdint>
#include <span>

#include "dovrel/domain/project.h"
#include "ostrel/studio/piano_roll/model.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

// The roll's note model: every project note in project order, times in seconds.
ostrel::studio::RollNotes piano_roll_from_project(const Project& project);

// Pushes EditSelection over the current selection (ascending ids).
void selection_command(const ostrel::studio::NoteIdSet& selection, ActionList& commands,
                       SelectionEdit edit);

// One command per roll event, in order. Edits of a note no longer in the project
// are skipped; pitches are kept on the piano (21..108), lengths at least one tick.
void roll_event_commands(const Project& project, const ostrel::studio::NoteIdSet& selection,
                         std::span<const ostrel::studio::RollEvent> events, ActionList& commands);

// The toolbar shows only from this pane size up.
inline constexpr float kRollToolbarMinWidth = 600;
inline constexpr float kRollToolbarMinHeight = 194;

// The roll as this frame shows it (id "dvk-roll"), for a pane of `pane_size`.
// Editing is allowed only while no job runs.
ostrel::studio::PianoRoll configure_roll(const WorkspaceFrameInput& frame, const EditorState& state,
                                         ui::Vec2 pane_size);

// Follows the playhead while playing (unless a gesture is in progress), shows the roll
// in `state.piano_roll` and pushes one action per roll event.
void show_roll_pane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                    ActionList& commands);

}  // namespace dovrel
