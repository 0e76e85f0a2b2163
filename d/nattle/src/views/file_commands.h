#pragma once
// The editor's file commands: a native dialog per purpose, the chosen or dropped
// path turned into a job for the "Nattle files" worker, and the worker's answers
// taken up once per frame. The editor never reads or writes a file itself and never
// waits for the worker. [ui thread]

#include <filesystem>

#include "ostrel/i18n/catalog.h"
#include "shell/picker/file_picker.h"
#include "views/editor_state.h"

namespace nattle::views {

// Opens the dialog of `purpose` under its title in `language`.
void run_file_command(EditorState& state, picker::DialogPurpose purpose, ostrel::Language language);
// Acts on a path chosen in a dialog or dropped on the editor.
void handle_file_choice(EditorState& state, picker::DialogPurpose purpose,
                        const std::filesystem::path& path);
// The purpose a dropped file is handled as: a preset file loads, anything else is
// the reference.
picker::DialogPurpose purpose_for_drop(const std::filesystem::path& path);
// The file a job reads or writes; empty for the jobs without one.
std::filesystem::path job_path(const FilesJob& job);
void submit_file_job(EditorState& state, FilesJob job);
// Takes every waiting reply, in order.
void drain_file_replies(EditorState& state);
void cancel_file_job(EditorState& state);
// Takes a finished dialog from the slot and acts on it.
void take_dialog_result(EditorState& state);

}  // namespace nattle::views
