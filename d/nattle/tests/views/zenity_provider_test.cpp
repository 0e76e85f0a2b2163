// The real dialog layer over a fake zenity first on PATH: the picker thread's answer
// reaches the slot as the right outcome.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ostrel/hosting/picker_threads.h"
#include "testing/fake_zenity.h"
#include "testing/temp_dir.h"
#include "views/file_dialog_slot.h"

namespace nattle::views {
namespace {

using Kind = DialogOutcome::Kind;
using picker::DialogPurpose;

// Polls until the dialog's thread has answered; PATH stays as it is meanwhile.
std::pair<DialogPurpose, DialogOutcome> answer_of(FileDialogSlot& slot) {
  // poll answers nothing until the outcome is there. The short sleep leaves the processor to the
  // dialog's thread, and only an answer ends the loop.
  while (true) {
    if (auto answer = slot.poll()) return *answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FileDialogSlot started_slot(DialogPurpose purpose) {
  FileDialogSlot slot(zenity_dialog_provider());
  const auto request = picker::dialog_for_purpose(purpose, picker::purpose_title(purpose), {});
  // The notifier is made here and no test listens to it, so the outcome is fetched by polling.
  EXPECT_EQ(slot.start(purpose, request, std::make_shared<studio::NotifierSlot>()),
            DialogStartResult::Started);
  return slot;
}

TEST(ZenityProvider, ChoiceAndCancelComeBackAsOutcomes) {
  {
    // The fake has to be in place before the slot starts and stay until the answer is in, since
    // the dialog's thread runs in between. The block then removes it before the next fake is set
    // up.
    testing_support::FakeZenity zenity(std::filesystem::path("/m/ref.wav"));
    FileDialogSlot slot = started_slot(DialogPurpose::Reference);
    EXPECT_EQ(answer_of(slot),
              std::pair(DialogPurpose::Reference, DialogOutcome{Kind::Chosen, "/m/ref.wav"}));
    // The filter has to list the pattern in lower and upper case.
    EXPECT_NE(zenity.arguments().find("--file-filter=Reference | *.aif *.AIF"), std::string::npos)
        << zenity.arguments();
  }
  {
    // Without a path the fake acts as a cancelled dialog, which comes back as the default outcome.
    testing_support::FakeZenity zenity(std::nullopt);
    FileDialogSlot slot = started_slot(DialogPurpose::LoadPreset);
    EXPECT_EQ(answer_of(slot), std::pair(DialogPurpose::LoadPreset, DialogOutcome{}));
  }
  ostrel::end_picker_threads();
}

TEST(ZenityProvider, NoZenityIsAFailure) {
  // PATH will hold just this empty directory, so no zenity can be found, not even an installed
  // one.
  const testing_support::TempDir empty;
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.path().c_str(), 1);
  FileDialogSlot slot = started_slot(DialogPurpose::SavePreset);
  // Wait for the answer before PATH is restored, or the thread could still find an installed
  // zenity.
  const auto answer = answer_of(slot);
  ::setenv("PATH", old_path.c_str(), 1);
  ostrel::end_picker_threads();
  EXPECT_EQ(answer.second.kind, Kind::Failed);
}

}  // namespace
}  // namespace nattle::views
