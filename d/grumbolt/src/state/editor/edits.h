#pragma once
// The bass editor's commands and how each one changes the editor or the engine. The
// views push commands while they draw; after the frame they are applied one by one in
// push order against the snapshot taken at the frame's start. A note edit works on a
// copy of the snapshot's notes, records the state before it in the undo history (128
// steps) and hands the engine the whole new list as one ReplaceNotes.
//
// [ui thread] Everything runs on the thread that runs the editor.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "grumbolt/domain/history/edit_history.h"
#include "grumbolt/domain/history/editor_selection.h"
#include "grumbolt/service/plugin/app_settings.h"
#include "state/editor/editor_state.h"
#include "state/editor/exports.h"

namespace grumbolt {

namespace edit {
struct TogglePlay {};
struct Stop {};
struct Seek {
  std::uint64_t ms;
};
struct CancelJob {};
struct SetTuning {
  std::uint8_t tuning;
};
struct SetGrid {
  std::uint8_t grid;
};
struct ToggleSnap {};
struct Quantize {};
struct OptimizeFingering {};
struct SetSelection {
  EditorSelection ids;
};
struct ClearSelection {};
struct SelectAll {};
struct AddNote {
  std::uint8_t fret;
  std::uint64_t string;
  std::uint64_t start_ms;
  std::uint64_t duration_ms;
};
struct AddNoteAtPitch {
  std::int32_t pitch;
  std::uint64_t start_ms;
  std::uint64_t duration_ms;
};
struct MoveNotesByPitch {
  std::int32_t semitones;
  std::int64_t delta_ms;
};
struct MoveNotesByString {
  std::int32_t strings;
  std::int64_t delta_ms;
};
struct ResizeNote {
  std::string id;
  std::uint64_t end_ms;
};
struct SetFret {
  std::uint8_t fret;
};
struct SetString {
  std::uint64_t string;
};
struct SetNoteVelocity {
  std::uint8_t velocity;
  std::string id;
};
struct SwitchString {
  std::int32_t direction;
};
struct Transpose {
  std::int32_t semitones;
};
struct SetVelocity {
  std::uint8_t velocity;
};
struct SetDuration {
  std::uint64_t duration_ms;
};
struct SetTechnique {
  std::uint8_t technique;
};
struct DeleteNotes {};
struct DuplicateNotes {};
struct Undo {};
struct Redo {};
struct AuditionPitch {
  std::uint8_t velocity;
  std::int32_t pitch;
};
struct SetZoom {
  float zoom;
};
struct SetScroll {
  std::uint64_t ms;
};
struct FitTimeline {};
// A new session's first zoom and view start, chosen by the timeline from its notes; it
// leaves following the playhead as it is.
struct ShowFirstView {
  float zoom;
  std::uint64_t scroll_ms;
};
struct ToggleFollow {};
struct SetLanguage {
  Locale language;
};
struct StartCapture {};
struct StopCapture {};
struct RetranscribeTrack {};
struct DismissError {};
struct Export {
  std::uint8_t kind;  // ExportKind
};
struct SetChordDisplay {
  ChordDisplay display;
};
struct SetThemePrefs {
  ostrel::ThemeSettings prefs;
};
struct ShowAbout {
  bool open;
};
struct ShowExport {
  bool open;
};
struct ShowShortcuts {
  bool open;
};
struct TogglePianoRoll {};
// The editor's own note clipboard: Copy keeps the selected notes, Cut keeps them and
// deletes them in one step, Paste inserts copies at the playhead.
struct CopyNotes {};
struct CutNotes {};
struct PasteNotes {};
}  // namespace edit

using EditorCommand = std::variant<
    edit::TogglePlay, edit::Stop, edit::Seek, edit::CancelJob, edit::SetTuning, edit::SetGrid,
    edit::ToggleSnap, edit::Quantize, edit::OptimizeFingering, edit::SetSelection,
    edit::ClearSelection, edit::SelectAll, edit::AddNote, edit::AddNoteAtPitch,
    edit::MoveNotesByPitch, edit::MoveNotesByString, edit::ResizeNote, edit::SetFret,
    edit::SetString, edit::SetNoteVelocity, edit::SwitchString, edit::Transpose, edit::SetVelocity,
    edit::SetDuration, edit::SetTechnique, edit::DeleteNotes, edit::DuplicateNotes, edit::Undo,
    edit::Redo, edit::AuditionPitch, edit::SetZoom, edit::SetScroll, edit::FitTimeline,
    edit::ToggleFollow, edit::SetLanguage, edit::StartCapture, edit::StopCapture,
    edit::RetranscribeTrack, edit::DismissError, edit::Export, edit::SetChordDisplay,
    edit::SetThemePrefs, edit::ShowAbout, edit::ShowExport, edit::ShowShortcuts,
    edit::TogglePianoRoll, edit::CopyNotes, edit::CutNotes, edit::PasteNotes, edit::ShowFirstView>;

// What the commands change besides the engine: the undo history, the selection, the
// note counter behind new ids, the view's switches and dialog flags, and the exports
// with the text of the last failed one, shown until dismissed.
struct EditSession {
  EditHistory history;
  EditorSelection selection;
  std::uint64_t next_note_number = 0;
  bool snap = true;
  bool show_piano_roll = false;
  ChordDisplay chord_display = ChordDisplay::Absolute;
  bool about_open = false;
  bool export_open = false;
  bool shortcuts_open = false;
  EditorExports* exports = nullptr;  // none: exports do nothing
  std::optional<std::string> export_error;
  // The notes Copy or Cut kept, in note order, as they were then (ids, tuning and all).
  std::vector<EditorNote> clipboard;
};

// The host parameter a capture gesture moves.
inline constexpr std::uint16_t kCaptureParameter =
    static_cast<std::uint16_t>(BassParameter::Capture);

// Applies one command against the frame's snapshot: the editor's view state in
// `state`, the rest in `session`, engine commands and host gestures through `bridge`.
// Missing ids, empty selections and an unchanged tuning change nothing.
void apply_command(const EditorCommand& command, const EditorSnapshot& snapshot,
                   EditSession& session, EditorState& state, EditorBridge& bridge);

}  // namespace grumbolt
