/*
 * Carries the user's preset choices from the editor state to a background library worker and
 * brings its replies back. A confirmed dialog becomes one request, remembered in last_sent; the
 * reply, polled in a later frame, is matched to it and then updates the listing, the current
 * preset and the status, or opens the dialog again. The worker starts with the first job and takes
 * one at a time. Loading a preset needs no job, because its patch is already in the listing.
 */
#include "views/preset_actions.h"

#include <string>
#include <utility>

#include "base/utf8.h"
#include "views/status_texts.h"

namespace nattle::views {
namespace {

bool needs_listed_entry(PresetDialogKind kind) noexcept {
  return kind == PresetDialogKind::Rename || kind == PresetDialogKind::Replace ||
         kind == PresetDialogKind::Remove;
}

// The preset is gone from the listing: another window changed it.
void report_stale(EditorState& state) {
  // The dialog has to close first, since refresh_presets returns at once while one is open. The
  // notice is set last so that it replaces one left by a refused refresh.
  state.presets.dialog = {};
  refresh_presets(state);
  state.notice = kPresetChanged;
}

// SaveNew and Rename use the name; Replace and Remove go by the identity alone. None would end in
// the Delete branch, so the caller must turn it away first, as confirm_preset_change does.
LibraryRequest request_for(const PresetDialog& dialog, std::string name) {
  switch (dialog.kind) {
    case PresetDialogKind::SaveNew:
      return library_requests::Save{std::move(name)};
    case PresetDialogKind::Rename:
      return library_requests::Rename{std::move(name), dialog.identity};
    case PresetDialogKind::Replace:
      return library_requests::Overwrite{dialog.identity};
    default:
      return library_requests::Delete{dialog.identity};
  }
}

bool reopens_dialog(EngineErrorKind kind) noexcept {
  return kind == EngineErrorKind::PresetName || kind == EngineErrorKind::Duplicate ||
         kind == EngineErrorKind::Busy;
}

void install_listing(EditorState& state, LibraryListing listing, PresetDialogKind sent) {
  // None marks the answer to a plain List, which saved nothing and so leaves the status alone.
  if (sent != PresetDialogKind::None) state.status = kSaved;
  if (sent == PresetDialogKind::SaveNew || sent == PresetDialogKind::Replace) {
    state.presets.name_field.clear();
    state.presets.current_preset.reset();
    // Has to be read before the listing is moved into the state below.
    if (listing.written) state.presets.current_preset = listing.written->id;
  }
  state.presets.listing = std::move(listing);
}

}  // namespace

std::expected<void, EngineErrorKind> submit_preset_job(EditorState& state, LibraryRequest job) {
  PresetState& presets = state.presets;
  if (!presets.worker) {
    std::filesystem::path folder;
    if (presets.folder) {
      folder = *presets.folder;
    } else if (auto found = preset_folder()) {
      folder = std::move(*found);
    } else {
      return std::unexpected(EngineErrorKind::Write);
    }
    RepaintHandle repaint = state.repaint;
    auto started =
        PresetLibrary::start(std::move(folder), [repaint] { studio::notify_change(*repaint); });
    if (!started) return std::unexpected(EngineErrorKind::Write);
    presets.worker.emplace(std::move(*started));
  }
  if (presets.worker->pending()) return std::unexpected(EngineErrorKind::Busy);
  return presets.worker->send(std::move(job), state.program_state);
}

void refresh_presets(EditorState& state) {
  if (state.presets.worker && state.presets.worker->pending()) return;
  // A new listing could drop the very entry that the open dialog refers to.
  if (state.presets.dialog.kind != PresetDialogKind::None) return;
  if (auto sent = submit_preset_job(state, library_requests::List{}); !sent)
    report_preset_error(state, sent.error());
}

void open_preset_dialog(EditorState& state, PresetDialog dialog) {
  PresetState& presets = state.presets;
  if (dialog.kind == PresetDialogKind::None) return;
  if (dialog.kind == PresetDialogKind::SaveNew) presets.name_field.clear();
  if (needs_listed_entry(dialog.kind)) {
    const LibraryEntry* entry = find_entry(presets.listing.entries, dialog.identity);
    if (!entry) return report_stale(state);
    presets.name_field = entry->name;
  }
  presets.dialog = dialog;
}

// By value: the caller may pass the state's own dialog, which is closed below.
void confirm_preset_change(EditorState& state, PresetDialog dialog) {
  if (dialog.kind == PresetDialogKind::None) return;
  std::string name(base::trim_white_space(state.presets.name_field));
  // After a refusal the dialog and the typed name stay, so the user can try again; last_sent is
  // set only for a job the worker accepted.
  if (auto sent = submit_preset_job(state, request_for(dialog, std::move(name))); !sent)
    return report_preset_error(state, sent.error());
  state.presets.dialog = {};
  state.presets.last_sent = dialog;
}

void apply_preset(EditorState& state, const PresetKey& identity) {
  const LibraryEntry* entry = find_entry(state.presets.listing.entries, identity);
  if (!entry) return report_stale(state);
  if (!state.program_state.apply_patch(entry->patch)) return;
  state.presets.current_preset = entry->id;
}

void take_preset_reply(EditorState& state) {
  if (!state.presets.worker) return;
  std::optional<LibraryReply> reply = state.presets.worker->poll();
  if (!reply) return;
  // Emptied on failure too, so that the reply to a later List is not taken for the outcome of this
  // change.
  const PresetDialog sent = std::exchange(state.presets.last_sent, PresetDialog{});
  if (!*reply) {
    if (reopens_dialog(reply->error())) state.presets.dialog = sent;
    return report_preset_error(state, reply->error());
  }
  install_listing(state, std::move(**reply), sent.kind);
}

void note_focus(EditorState& state, bool had_focus, bool has_focus) {
  // Acts on the change from unfocused to focused, so holding the focus does not ask for a listing
  // in each frame.
  if (has_focus && !had_focus) refresh_presets(state);
}

}  // namespace nattle::views
