#pragma once
// What the bars at the top of the bass editor (title bar, menus, deck bar) read in one
// frame: a plain copy of the snapshot values, the history state and the view switches,
// so that the bars can be drawn and tested without an engine.
//
// [ui thread] bar_inputs; the record is plain data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "grumbolt/service/plugin/app_settings.h"
#include "ostrel/theme/theme.h"
#include "views/shell/catalog.h"

namespace grumbolt {

struct EditorSnapshot;
struct EditSession;
class EditorState;

struct BarInputs {
  std::string title;  // the session title; empty shows none
  std::size_t note_count = 0;
  bool has_content = false;  // audio or at least one note
  bool playing = false;
  std::uint8_t tuning = 0;  // any byte; an unknown one shows the first option
  std::uint8_t grid = 2;    // any byte; an unknown one shows "1/16"
  bool snap = true;
  ChordDisplay chord_display = ChordDisplay::Absolute;
  bool follow = true;
  float zoom = 1.0f;
  bool job_running = false;
  bool capture_active = false;
  double captured_seconds = 0.0;
  std::uint64_t captured_midi_notes = 0;
  bool has_linked_file = false;
  bool selection_empty = true;
  bool clipboard_has_notes = false;  // the editor's note clipboard: Paste can insert
  bool can_undo = false;
  bool can_redo = false;
  std::string undo_label;  // empty: none recorded
  std::string redo_label;
  bool show_piano_roll = false;
  ostrel::ThemeSettings theme_prefs;
  Locale language = Locale::En;
};

// The bars' inputs of a frame.
BarInputs bar_inputs(const EditorSnapshot& snapshot, const EditSession& session,
                     const EditorState& state);

}  // namespace grumbolt
