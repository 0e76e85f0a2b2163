/*
 * Runs each save question on a picker thread and hands the result to the editor through a shared,
 * mutex-guarded `Answer`. `ask` starts the thread and keeps the answer in `open_`; `poll` reads it
 * once `done` is set and clears `open_`, which lets the next question start.
 */
#include "state/picker_save_dialog.h"

#include <array>
#include <mutex>
#include <string_view>

#include "ostrel/hosting/picker_threads.h"

namespace ludmark::editor {

// Written by the picker thread, read by the editor; shared so that either may end first.
struct PickerSaveDialog::Answer {
  std::mutex mutex;
  bool done = false;                // under mutex
  std::optional<std::string> path;  // under mutex; nothing when cancelled
};

PickerSaveDialog::PickerSaveDialog(std::shared_ptr<ostrel::FileDialog> dialog)
    : dialog_(std::move(dialog)) {}

PickerSaveDialog::~PickerSaveDialog() {
  // Only asks the dialog to end; the thread holds its own references to dialog and answer, so
  // nothing here waits for it.
  if (open_ && dialog_) dialog_->cancel_pending();
}

bool PickerSaveDialog::ask(const SaveQuestion& question) {
  if (open_ || !dialog_) return false;
  auto answer = std::make_shared<Answer>();
  ostrel::FileDialog* shown = dialog_.get();
  const bool started =
      ostrel::start_picker_thread("ludmark-vst3-pick-save", dialog_, [shown, question, answer] {
        const std::array<std::string_view, 1> extensions = {question.extension};
        const std::array<ostrel::FileFilter, 1> filters = {
            ostrel::FileFilter{question.filter_name, extensions}};
        const auto path = shown->save_file(question.title, filters, question.suggested_name);
        const std::lock_guard lock(answer->mutex);
        if (path) answer->path = path->string();
        answer->done = true;
      });
  if (!started) return false;
  // Set only after the thread has started; otherwise a failed start would block every later
  // question.
  open_ = std::move(answer);
  return true;
}

std::optional<std::optional<std::string>> PickerSaveDialog::poll() {
  if (!open_) return std::nullopt;
  std::optional<std::string> path;
  {
    const std::lock_guard lock(open_->mutex);
    if (!open_->done) return std::nullopt;
    path = std::move(open_->path);
  }
  // Reset after the lock's scope ends, because this may destroy the mutex.
  open_.reset();
  return path;
}

}  // namespace ludmark::editor
