/*
 * Carries a file from the user's choice to its effect on the editor state. A dialog result, polled
 * by take_dialog_result, becomes a job in handle_file_choice. submit_file_job hands the job to the
 * worker and keeps its path, and drain_file_replies later applies the outcome using that path. One
 * job runs at a time, so one stored path is enough. Status, notice and errors are written to the
 * state along the way.
 */
#include "views/file_commands.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "nattle/components/copy.h"
#include "views/status_texts.h"

namespace nattle::views {
namespace {

using picker::DialogPurpose;

constexpr std::string_view kPresetExtension = "nattle";

// The status key shown while a job of `job`'s kind runs: the job's own name.
std::string_view running_status(const FilesJob& job) {
  if (std::holds_alternative<files_jobs::SaveSoundFile>(job)) return "library.save_preset";
  if (std::holds_alternative<files_jobs::LoadSoundFile>(job)) return "command.load_preset";
  return "assist.analyzing";
}

// A file name without an extension (no ".", or only a leading one) gets `ext`.
std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view ext) {
  // Appends to the file name itself rather than adding a path component: "mix" becomes
  // "mix.nattle", while "mix.wav" is kept as it is.
  if (!picker::file_extension(path)) path += "." + std::string(ext);
  return path;
}

void take_reference(EditorState& state, OpenedTrack opened, const std::filesystem::path& path) {
  state.reference = ReferenceTrack{std::move(opened.track), std::move(opened.analysis),
                                   base::utf8_lossy(path.filename().string())};
}

void take_outcome(EditorState& state, FilesOutcome outcome, const std::filesystem::path& path) {
  // Ready is the default that the branches below replace: the three saving outcomes set kSaved,
  // and an opened reference leaves it as it is.
  state.status = kReady;
  if (auto* opened = std::get_if<OpenedTrack>(&outcome)) {
    take_reference(state, std::move(*opened), path);
  } else if (std::holds_alternative<SavedSoundFile>(outcome) ||
             std::holds_alternative<Exported>(outcome) ||
             std::holds_alternative<SavedProject>(outcome)) {
    state.status = kSaved;
  } else if (auto* loaded = std::get_if<LoadedSoundFile>(&outcome)) {
    // A file that was read well can still hold a patch the program refuses; the status then
    // reports a file error instead of ready.
    if (!state.program_state.apply_patch(loaded->patch)) state.status = kFileError;
  }
}

}  // namespace

void run_file_command(EditorState& state, DialogPurpose purpose, ostrel::Language language) {
  const std::string_view title = components::nattle_text(language, picker::purpose_title(purpose));
  const picker::PickerPaths paths{state.source_path, state.project_path};
  const picker::FileDialogRequest request = picker::dialog_for_purpose(purpose, title, paths);
  // Only a failed start is reported. Busy means a dialog is already open, and the request is
  // dropped without a message.
  if (state.dialog.start(purpose, request, state.repaint) == DialogStartResult::Failed)
    report_error(state, EngineErrorKind::Write);
}

void handle_file_choice(EditorState& state, DialogPurpose purpose,
                        const std::filesystem::path& path) {
  switch (purpose) {
    case DialogPurpose::Reference:
      return submit_file_job(state, files_jobs::OpenReference{path});
    case DialogPurpose::LoadPreset:
      return submit_file_job(state, files_jobs::LoadSoundFile{path});
    case DialogPurpose::SavePreset:
      return submit_file_job(
          state, files_jobs::SaveSoundFile{with_default_extension(path, kPresetExtension)});
    default:
      // Export, opening audio or a project and saving a project all need a source
      // of the editor's own; with host input the path is dropped.
      return;
  }
}

std::filesystem::path job_path(const FilesJob& job) {
  return std::visit(
      [](const auto& payload) -> std::filesystem::path {
        // Tests at compile time whether the job type has a path member, so a new job type with one
        // is covered without a change here.
        if constexpr (requires { payload.path; })
          return payload.path;
        else
          return {};
      },
      job);
}

// The extension is compared without regard to ASCII case, so "Mix.NATTLE" loads as a preset. A
// name without an extension is taken as the reference.
DialogPurpose purpose_for_drop(const std::filesystem::path& path) {
  const std::optional<std::string> ext = picker::file_extension(path);
  return ext && base::ascii_iequals(*ext, kPresetExtension) ? DialogPurpose::LoadPreset
                                                            : DialogPurpose::Reference;
}

void submit_file_job(EditorState& state, FilesJob job) {
  // Without a worker the job is dropped and the state stays untouched.
  if (!state.file_worker) return;
  // Checked before anything is written, because the running job still needs its file_job_path when
  // its reply arrives.
  if (state.file_worker->busy()) {
    state.notice = kFinishFirst;
    return;
  }
  state.busy_title.reset();
  // The status and the path are taken from the job here because the send below moves it away.
  state.status = running_status(job);
  state.file_job_path = job_path(job);
  if (auto sent = state.file_worker->send(std::move(job), state.program_state); !sent)
    report_error(state, EngineErrorKind::Busy);
}

void drain_file_replies(EditorState& state) {
  if (!state.file_worker || !state.file_worker->busy()) return;
  while (true) {
    // A poll has three answers: an error when the worker is gone, an empty value when nothing is
    // waiting, and a result. The first two end the loop; after a result it polls again.
    auto reply = state.file_worker->poll();
    // The worker has gone with the job out.
    if (!reply) return report_error(state, EngineErrorKind::Busy);
    if (!*reply) return;
    FilesResult& result = **reply;
    if (result.outcome)
      take_outcome(state, std::move(*result.outcome), state.file_job_path);
    else
      report_error(state, result.outcome.error());
  }
}

void cancel_file_job(EditorState& state) {
  if (state.file_worker) state.file_worker->cancel();
}

void take_dialog_result(EditorState& state) {
  auto finished = state.dialog.poll();
  // Nothing to take: no dialog is open, or the user has not answered yet.
  if (!finished) return;
  const auto& [purpose, outcome] = *finished;
  if (outcome.kind == DialogOutcome::Kind::Failed)
    return report_error(state, EngineErrorKind::Write);
  // An outcome that is neither Failed nor Chosen changes nothing in the editor, but the poll above
  // has already freed the slot for the next dialog.
  if (outcome.kind == DialogOutcome::Kind::Chosen) {
    state.flags.welcome_open = false;
    handle_file_choice(state, purpose, outcome.path);
  }
}

}  // namespace nattle::views
