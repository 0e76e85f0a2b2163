/*
 * Runs one file dialog at a time without blocking the editor. The slot asks its provider to start
 * a dialog and passes it a callback; the zenity provider runs the dialog on a picker thread and
 * calls back with the outcome. The callback stores it under a lock in an Answer shared with the
 * slot and requests a frame, in which poll can pick it up.
 */
#include "views/file_dialog_slot.h"

#include <string>
#include <string_view>
#include <vector>

#include "ostrel/hosting/picker_threads.h"
#include "ostrel/hosting/zenity_dialog.h"

namespace nattle::views {
namespace {

constexpr std::string_view kPickerThreadName = "nattle-vst3-pick";

// A path wins over everything else. No path and no failure gives the default outcome, which keeps
// a dialog closed without a choice apart from one that broke.
DialogOutcome outcome_of(ostrel::ZenityAnswer answer) {
  if (answer.path) return {DialogOutcome::Kind::Chosen, std::move(*answer.path)};
  if (answer.failure == ostrel::ZenityAnswer::Failure::None) return {};
  return {DialogOutcome::Kind::Failed, {}};
}

class ZenityProvider final : public DialogProvider {
 public:
  bool start(const picker::FileDialogRequest& request,
             std::function<void(DialogOutcome)> finish) override {
    // Shared because both the thread body and the call that starts the thread are given the
    // dialog.
    auto dialog = std::make_shared<ostrel::ZenityFileDialog>();
    // The body owns copies: the request may be gone before the user answers.
    auto body = [dialog, request, finish = std::move(finish)] {
      finish(outcome_of(dialog->ask(zenity_arguments_for(request))));
    };
    return ostrel::start_picker_thread(kPickerThreadName, dialog, std::move(body));
  }
};

}  // namespace

std::vector<std::string> zenity_arguments_for(const picker::FileDialogRequest& request) {
  // These views point into the request's strings, so the request has to outlive this function's
  // use of them.
  const std::vector<std::string_view> extensions(request.filter.extensions.begin(),
                                                 request.filter.extensions.end());
  const ostrel::FileFilter filter{request.filter.label, extensions};
  const std::string_view title = request.title ? *request.title : std::string_view{};
  return ostrel::zenity_arguments(title, {&filter, 1}, request.is_save(),
                                  request.default_name.value_or(""));
}

std::shared_ptr<DialogProvider> zenity_dialog_provider() {
  return std::make_shared<ZenityProvider>();
}

DialogStartResult FileDialogSlot::start(picker::DialogPurpose purpose,
                                        const picker::FileDialogRequest& request,
                                        RepaintHandle repaint) {
  if (pending()) return DialogStartResult::Busy;
  // The callback holds its own reference to the Answer, so it can still write there after the slot
  // has let go of it.
  auto answer = std::make_shared<Answer>();
  auto finish = [answer, repaint](DialogOutcome outcome) {
    {
      // The inner scope releases the lock before the notification, so a frame woken by it does not
      // wait on this thread.
      std::lock_guard guard(answer->lock);
      answer->outcome = std::move(outcome);
    }
    if (repaint) studio::notify_change(*repaint);
  };
  bool started = false;
  try {
    started = provider_ && provider_->start(request, std::move(finish));
  } catch (...) {
    started = false;  // a failing dialog layer is a Failed start, never an escape
  }
  if (!started) return DialogStartResult::Failed;
  // The slot is filled only once the start has succeeded, so a failed start leaves it free for
  // another try. The callback may already have run by now; its outcome is kept in the shared
  // Answer.
  answer_ = std::move(answer);
  waker_ = std::move(repaint);
  purpose_ = static_cast<std::uint8_t>(purpose);
  if (waker_) studio::notify_change(*waker_);
  return DialogStartResult::Started;
}

std::optional<std::pair<picker::DialogPurpose, DialogOutcome>> FileDialogSlot::poll() {
  if (!pending()) return std::nullopt;
  std::optional<DialogOutcome> outcome;
  {
    std::lock_guard guard(answer_->lock);
    outcome = std::move(answer_->outcome);
  }
  // The user is still choosing; the slot stays as it is and the next poll looks again.
  if (!outcome) return std::nullopt;
  const auto purpose = static_cast<picker::DialogPurpose>(purpose_);
  // The purpose has been copied above, since clearing the slot overwrites it. Each outcome is thus
  // handed out once.
  purpose_ = kNoDialog;
  answer_.reset();
  waker_.reset();
  return std::pair{purpose, std::move(*outcome)};
}

}  // namespace nattle::views
