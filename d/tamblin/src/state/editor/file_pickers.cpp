/*
 * Shows file dialogs with the player's filters and hands the chosen path to the plug-in engine as
 * an editor command. The three pick functions share one order: run the dialog, stop if nothing was
 * chosen, then take the engine lock just for the hand-over. The dialog functions can also be used
 * alone when the caller wants only the path.
 */
#include "state/editor/file_pickers.h"

#include <string>

#include "base/utf8.h"
#include "tamblin/config_files.h"

namespace tamblin::editor {
namespace {

constexpr std::string_view kMediaExtensions[] = {"mp3", "wav", "flac", "wendra", "json"};
constexpr std::string_view kAudioExtensions[] = {"mp3", "wav", "flac"};
constexpr std::string_view kProjectExtensions[] = {"wendra", "json"};

// The first filter joins the audio and project extensions, so one dialog can return either sort of
// file; a new extension has to be added to the combined list as well as its own.
constexpr FileFilter kMediaFilters[] = {
    {"MP3 \u00B7 WAV \u00B7 FLAC \u00B7 Tamblin", kMediaExtensions},
    {"MP3 \u00B7 WAV \u00B7 FLAC", kAudioExtensions},
    {"Tamblin", kProjectExtensions},
};
constexpr FileFilter kProjectFilters[] = {{"Tamblin", kProjectExtensions}};

// Runs the hand-over under the engine lock; a poisoned lock (or a failure that
// poisons it now) drops the path.
template <class Body>
void with_engine(LockedPluginEngine& engine, Body body) {
  // No exception from the lock or the body gets past here, and the result of with_lock is
  // discarded, so callers cannot tell that a hand-over failed.
  try {
    (void)engine.lock.with_lock([&] { body(engine.state); });
  } catch (...) {
  }
}

}  // namespace

std::span<const FileFilter> media_filters() {
  return kMediaFilters;
}

std::span<const FileFilter> project_filters() {
  return kProjectFilters;
}

std::optional<std::filesystem::path> open_media_dialog(FileDialog& dialog, std::string_view title) {
  return dialog.open_file(title, kMediaFilters);
}

std::optional<std::filesystem::path> open_project_dialog(FileDialog& dialog,
                                                         std::string_view title) {
  return dialog.open_file(title, kProjectFilters);
}

std::optional<std::filesystem::path> save_project_dialog(FileDialog& dialog,
                                                         std::string_view title) {
  return dialog.save_file(title, kProjectFilters, kSuggestedProjectName);
}

void pick_and_open_media(FileDialog& dialog, std::string_view title, LockedPluginEngine& engine) {
  // The dialog runs before the lock is taken, so the engine is not held while the user browses.
  const auto path = open_media_dialog(dialog, title);
  if (!path) return;
  with_engine(engine, [&](PluginEngineState& state) {
    // The media filters admit projects as well as audio, so the path itself decides which command
    // is sent.
    if (is_project_file(*path)) {
      state.handle_editor_command(OpenProjectCommand{*path});
    } else {
      state.handle_editor_command(
          OpenAudioCommand{std::filesystem::path(base::utf8_lossy(path->string()))});
    }
  });
}

void pick_and_open_project(FileDialog& dialog, std::string_view title, LockedPluginEngine& engine) {
  const auto path = open_project_dialog(dialog, title);
  if (!path) return;
  with_engine(engine, [&](PluginEngineState& state) {
    // There is no check of the file type here: whatever the dialog returns is opened as a project.
    state.handle_editor_command(OpenProjectCommand{*path});
  });
}

void pick_and_save_project(FileDialog& dialog, std::string_view title, LockedPluginEngine& engine) {
  // The dialog starts from the suggested project name; without a chosen path, no save command is
  // sent.
  const auto path = save_project_dialog(dialog, title);
  if (!path) return;
  with_engine(engine, [&](PluginEngineState& state) {
    state.handle_editor_command(SaveProjectCommand{*path});
  });
}

}  // namespace tamblin::editor
