/*
 * Flattens one frame's editor snapshot, edit session and editor state into a BarInputs, which the
 * menus read instead of the live objects. Many fields are straight copies; others are derived,
 * such as has_content from the note list and job_running from the presence of a job label.
 */
#include "views/shell/bar_inputs.h"

#include "state/editor/edits.h"

namespace grumbolt {

BarInputs bar_inputs(const EditorSnapshot& snapshot, const EditSession& session,
                     const EditorState& state) {
  BarInputs in;
  in.title = snapshot.title;
  in.note_count = snapshot.notes.size();
  // The plug-in's session keeps no audio of its own: its content is its notes.
  in.has_content = !snapshot.notes.empty();
  // Either source of playback counts: with the host stopped and a preview running this is still
  // true, and playback_menu shows the pause icon.
  in.playing = snapshot.host_playing || snapshot.preview_playing;
  in.tuning = snapshot.tuning.byte();
  in.grid = static_cast<std::uint8_t>(snapshot.grid);
  in.snap = session.snap;
  in.chord_display = session.chord_display;
  in.follow = state.follow_playhead();
  in.zoom = state.zoom();
  in.job_running = snapshot.job_label.has_value();
  in.capture_active = snapshot.capture_active;
  in.captured_seconds = snapshot.captured_seconds;
  in.captured_midi_notes = snapshot.captured_midi_notes;
  in.has_linked_file = snapshot.has_linked_file;
  in.selection_empty = session.selection.empty();
  in.clipboard_has_notes = !session.clipboard.empty();
  in.can_undo = session.history.can_undo();
  in.can_redo = session.history.can_redo();
  in.undo_label = session.history.undo_label().value_or("");
  in.redo_label = session.history.redo_label().value_or("");
  in.show_piano_roll = session.show_piano_roll;
  in.theme_prefs = state.theme_prefs();
  in.language = state.language();
  return in;
}

}  // namespace grumbolt
