#pragma once
// The editor's side of the preset library: every change goes to the "Nattle
// presets" worker with the sound heard at that moment, and the listing it sends
// back replaces the editor's. A preset that another window changed since the
// listing is caught by its identity (id and revision). [ui thread]

#include <expected>
#include <string_view>

#include "nattle/infra/preset_library.h"
#include "views/editor_state.h"

namespace nattle::views {

inline constexpr std::string_view kPresetChanged = "notice.preset_changed";

// Starts the worker on the first job; Write when it cannot start, Busy while a job
// runs or the worker has gone.
std::expected<void, EngineErrorKind> submit_preset_job(EditorState& state, LibraryRequest job);
// Asks for a fresh listing unless a preset job runs or the preset dialog is open.
void refresh_presets(EditorState& state);
void open_preset_dialog(EditorState& state, PresetDialog dialog);
void confirm_preset_change(EditorState& state, PresetDialog dialog);
void apply_preset(EditorState& state, const PresetKey& identity);
// Takes the worker's reply when one waits (once per frame).
void take_preset_reply(EditorState& state);
// Refreshes the listing in the frame in which the window gains the focus.
void note_focus(EditorState& state, bool had_focus, bool has_focus);

}  // namespace nattle::views
