#pragma once
// The editor's save dialog over the kit's native file dialog. Inside a host the
// editor runs on the host's user-interface thread, which a modal dialog would freeze,
// so each question is shown on a picker thread of its own; the editor polls for the
// answer once per frame and never waits.
//
// [ui thread]

#include <memory>
#include <optional>
#include <string>

#include "ostrel/hosting/file_dialog.h"
#include "state/forward_command.h"

namespace ludmark::editor {

class PickerSaveDialog final : public SaveDialog {
 public:
  explicit PickerSaveDialog(std::shared_ptr<ostrel::FileDialog> dialog);
  // A question still shown when the editor goes away is ended; its answer is dropped.
  ~PickerSaveDialog() override;
  PickerSaveDialog(const PickerSaveDialog&) = delete;
  PickerSaveDialog& operator=(const PickerSaveDialog&) = delete;

  bool ask(const SaveQuestion& question) override;
  std::optional<std::optional<std::string>> poll() override;

 private:
  struct Answer;
  std::shared_ptr<ostrel::FileDialog> dialog_;
  std::shared_ptr<Answer> open_;  // the question being shown, null when none
};

}  // namespace ludmark::editor
