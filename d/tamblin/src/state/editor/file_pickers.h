#pragma once
// The editor's file pickers. A plug-in editor lives on the host's user-interface
// thread, which must never wait for a modal dialog, so each pick runs on a thread of
// its own: it shows the dialog, and only once the user has chosen a file does it take
// the engine lock (blocking, but only for the hand-over) to open or save. Dialogs
// come through the FileDialog interface, so the bodies run with any dialog (tests
// use fakes).

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "ostrel/hosting/file_dialog.h"
#include "tamblin/plugin_engine_state.h"

namespace tamblin::editor {

using ostrel::FileDialog;
using ostrel::FileFilter;

// "MP3 · WAV · FLAC · Tamblin", "MP3 · WAV · FLAC", "Tamblin", in this order.
std::span<const FileFilter> media_filters();
// "Tamblin" (wendra, json).
std::span<const FileFilter> project_filters();
inline constexpr std::string_view kSuggestedProjectName = "tamblin.wendra";

std::optional<std::filesystem::path> open_media_dialog(FileDialog& dialog, std::string_view title);
std::optional<std::filesystem::path> open_project_dialog(FileDialog& dialog,
                                                         std::string_view title);
std::optional<std::filesystem::path> save_project_dialog(FileDialog& dialog,
                                                         std::string_view title);

// The picker threads' bodies. A cancelled dialog or a poisoned engine lock changes
// nothing. [worker]
//
// Open audio or a project: a project file (".wendra" or ".json", any ASCII case) is
// opened as a project, anything else as audio (its path as UTF-8 text, invalid bytes
// replaced, since the session keeps paths as text).
void pick_and_open_media(FileDialog& dialog, std::string_view title, LockedPluginEngine& engine);
void pick_and_open_project(FileDialog& dialog, std::string_view title, LockedPluginEngine& engine);
// Saves the session as a project at the chosen path.
void pick_and_save_project(FileDialog& dialog, std::string_view title, LockedPluginEngine& engine);

}  // namespace tamblin::editor
