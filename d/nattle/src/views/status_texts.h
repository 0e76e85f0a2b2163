#pragma once
// The status line and the notice of the editor, and the texts of its status bar.
// Both texts are keys of the plug-in's catalog, translated only when drawn. [ui thread]

#include <string>
#include <string_view>

#include "nattle/api/engine_error.h"
#include "ostrel/i18n/catalog.h"
#include "views/editor_state.h"

namespace nattle::views {

// The status and notice keys more than one road sets.
inline constexpr std::string_view kReady = "status.ready";
inline constexpr std::string_view kSaved = "status.saved";
inline constexpr std::string_view kFileError = "status.file_error";
inline constexpr std::string_view kFinishFirst = "status.finish_current_task";
// The host handed a saved state that could not be read.
inline constexpr std::string_view kStateRefused = "notice.state_refused";

// Status and notice for a failed file job or a refused submission.
void report_error(EditorState& state, EngineErrorKind kind);
// The notice for a refused or failed preset job; a Conflict also closes the preset
// dialog and asks for a fresh listing.
void report_preset_error(EditorState& state, EngineErrorKind kind);

struct StatusBarTexts {
  std::string status;  // with the running file job's percentage
  std::string rate;    // "48.0 kHz    ·    8.0 ms"
  std::string name;
  std::string source;
};
StatusBarTexts status_bar_texts(const EditorState& state, ostrel::Language language);

}  // namespace nattle::views
