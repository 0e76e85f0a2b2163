#pragma once
// The editor's one native dialog at a time. A command starts a dialog with the
// reason for asking; the dialog runs elsewhere (the user-interface thread never
// waits for it), the frame polls the slot once per frame, and the finished dialog
// asks the editor for a frame so that its answer is taken up without user input.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/picker/file_picker.h"
#include "state/studio/change_notifier.h"

namespace nattle::views {

// The editor's repaint request: the studio's change notifier, shared with the dialogs
// and workers that finish off the ui thread (`studio::notify_change` asks for a frame).
using RepaintHandle = std::shared_ptr<studio::NotifierSlot>;

enum class DialogStartResult : std::uint8_t { Busy = 0, Started = 1, Failed = 2 };

struct DialogOutcome {
  enum class Kind : std::uint8_t { Chosen, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::filesystem::path path;  // Chosen only
  friend bool operator==(const DialogOutcome&, const DialogOutcome&) = default;
};

// Shows a request asynchronously and calls `finish` exactly once with its outcome,
// from any thread; false (and `finish` never called) when it cannot start.
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual bool start(const picker::FileDialogRequest& request,
                     std::function<void(DialogOutcome)> finish) = 0;
};

// The zenity argument vector that shows `request`.
std::vector<std::string> zenity_arguments_for(const picker::FileDialogRequest& request);

// zenity on a picker thread of the kit (joined before the module unloads);
// exit 1 is a cancel, no zenity or any other failure is Failed.
std::shared_ptr<DialogProvider> zenity_dialog_provider();

class FileDialogSlot {
 public:
  static constexpr std::uint8_t kNoDialog = 10;

  explicit FileDialogSlot(std::shared_ptr<DialogProvider> provider)
      : provider_(std::move(provider)) {}

  // [ui thread]
  DialogStartResult start(picker::DialogPurpose purpose, const picker::FileDialogRequest& request,
                          RepaintHandle repaint);
  // The purpose and outcome of a finished dialog, once; nothing while none is
  // pending or it is still open. [ui thread]
  std::optional<std::pair<picker::DialogPurpose, DialogOutcome>> poll();
  bool pending() const noexcept { return purpose_ != kNoDialog; }

 private:
  // Filled by the dialog's thread.
  struct Answer {
    std::mutex lock;
    std::optional<DialogOutcome> outcome;
  };

  std::shared_ptr<DialogProvider> provider_;
  std::shared_ptr<Answer> answer_;
  RepaintHandle waker_;
  std::uint8_t purpose_ = kNoDialog;
};

}  // namespace nattle::views
