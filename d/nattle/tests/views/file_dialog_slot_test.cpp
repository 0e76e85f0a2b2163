/*
 * Exercises the slot that holds the editor's one open file dialog, from the command that opens it
 * to the answer being collected. Starting passes a request to a dialog provider, whose callback
 * later delivers the outcome, and polling returns that outcome with its purpose and frees the
 * slot. The callback also asks for a repaint, since no input event would otherwise bring the frame
 * that polls. Failures of the provider, at the start or later, must leave the slot free and end in
 * the editor's notice.
 */
#include "views/file_dialog_slot.h"

#include <gtest/gtest.h>

#include "views/editor_fixture.h"
#include "views/file_commands.h"

namespace nattle::views {
namespace {

using picker::DialogPurpose;
using testing::EditorFixture;
using Kind = DialogOutcome::Kind;

TEST(FileDialogSlot, OneDialogAtATimeAndEachAnswerOnce) {
  EditorFixture f;
  run_file_command(f.state, DialogPurpose::OpenAudio, ostrel::Language::English);
  // The same request is built by hand because run_file_command does not return the slot's result,
  // and Busy is what has to be seen here.
  const auto request =
      picker::dialog_for_purpose(DialogPurpose::OpenAudio, "Open audio", picker::PickerPaths{});
  EXPECT_EQ(f.state.dialog.start(DialogPurpose::OpenAudio, request, f.state.repaint),
            DialogStartResult::Busy);
  // The refused start must not reach the provider, so there is still one request.
  ASSERT_EQ(f.dialogs->requests.size(), 1u);
  EXPECT_EQ(f.dialogs->requests[0].title, "Open audio");
  EXPECT_TRUE(f.state.dialog.pending());
  EXPECT_EQ(testing::english(f.state.status), "Host input")
      << "a refused second dialog says nothing";
  EXPECT_FALSE(f.state.notice);
  EXPECT_FALSE(f.state.dialog.poll()) << "still open";

  f.dialogs->finish({Kind::Chosen, "/m/take.wav"});
  const auto answer = f.state.dialog.poll();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, DialogPurpose::OpenAudio);
  EXPECT_EQ(answer->second, (DialogOutcome{Kind::Chosen, "/m/take.wav"}));
  // The first poll handed the answer over, so a second one finds nothing and the slot is free.
  EXPECT_FALSE(f.state.dialog.poll());
  EXPECT_FALSE(f.state.dialog.pending());
}

TEST(FileDialogSlot, ACancelFreesTheSlotAtOnce) {
  EditorFixture f;
  run_file_command(f.state, DialogPurpose::Reference, ostrel::Language::English);
  f.dialogs->finish({Kind::Cancelled, {}});
  const auto answer = f.state.dialog.poll();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, DialogPurpose::Reference);
  EXPECT_EQ(answer->second.kind, Kind::Cancelled);
  // No frame or reset in between: polling the cancelled answer is enough for the next dialog to
  // open.
  run_file_command(f.state, DialogPurpose::LoadPreset, ostrel::Language::English);
  EXPECT_EQ(f.dialogs->requests.size(), 2u);
  EXPECT_TRUE(f.state.dialog.pending());
}

TEST(FileDialogSlot, AFinishedDialogAsksForAFrame) {
  EditorFixture f;
  // Polling a slot that has had no dialog is allowed and gives nothing.
  EXPECT_FALSE(f.state.dialog.poll());
  run_file_command(f.state, DialogPurpose::SavePreset, ostrel::Language::English);
  const int after_start = f.repaints;
  EXPECT_EQ(after_start, 1) << "the start wakes once";
  f.dialogs->finish({Kind::Chosen, "/m/MyTone"});
  EXPECT_EQ(f.repaints, after_start + 1) << "no input came, the answer must ask for a frame";
}

TEST(FileDialogSlot, TheWakerReachesTheEditorsRepaintFlag) {
  auto dialogs = std::make_shared<testing::ScriptedDialogs>();
  EditorApp app;
  EditorState& state = ensure_editor_state(app, initial_program(), dialogs);
  // Compared by address: a second call must return the existing state, or the dialog and waker
  // held in it would be lost.
  EXPECT_EQ(&ensure_editor_state(app, initial_program(), dialogs), &state) << "made once";
  EXPECT_FALSE(take_repaint_request(app));
  run_file_command(state, DialogPurpose::Reference, ostrel::Language::English);
  EXPECT_TRUE(take_repaint_request(app));
  // Taking the request clears it, so one wake leads to one repaint.
  EXPECT_FALSE(take_repaint_request(app));
  dialogs->finish({Kind::Chosen, "/m/ref.wav"});
  EXPECT_TRUE(take_repaint_request(app));
}

TEST(FileDialogSlot, ADialogLayerThatFailsIsAFileError) {
  // The exception must stop at the slot and become a result, because start is called while the
  // editor handles a command.
  struct ThrowingDialogs final : DialogProvider {
    bool start(const picker::FileDialogRequest&, std::function<void(DialogOutcome)>) override {
      throw std::runtime_error("no display");
    }
  };
  FileDialogSlot throwing(std::make_shared<ThrowingDialogs>());
  const auto request =
      picker::dialog_for_purpose(DialogPurpose::OpenAudio, "Open audio", picker::PickerPaths{});
  EXPECT_EQ(throwing.start(DialogPurpose::OpenAudio, request, nullptr), DialogStartResult::Failed);
  EXPECT_FALSE(throwing.pending());

  EditorFixture f;
  // Here the provider declines instead of throwing, and both routes must leave no pending dialog.
  f.dialogs->refuse = true;
  run_file_command(f.state, DialogPurpose::Reference, ostrel::Language::English);
  EXPECT_FALSE(f.state.dialog.pending());
  EXPECT_EQ(testing::english(f.state.status), "File error");
  EXPECT_EQ(testing::english(f.state.notice), "File error");

  // Failing while open: the slot is freed and the frame shows the error.
  f.dialogs->refuse = false;
  // Cleared first, since the notice from the refused start would already satisfy the last check.
  f.state.notice.reset();
  run_file_command(f.state, DialogPurpose::Reference, ostrel::Language::English);
  f.dialogs->finish({Kind::Failed, {}});
  // Collects the outcome the way a frame does: it polls the slot and turns a failure into the
  // notice.
  take_dialog_result(f.state);
  EXPECT_FALSE(f.state.dialog.pending());
  EXPECT_EQ(testing::english(f.state.notice), "File error");
}

TEST(FileDialogSlot, ZenityListsEachExtensionInBothCases) {
  const auto load = picker::dialog_for_purpose(DialogPurpose::LoadPreset, "Load preset", {});
  // The pattern is spelled in both cases so that a file such as MyMix.NATTLE is listed too.
  EXPECT_EQ(zenity_arguments_for(load),
            (std::vector<std::string>{"--file-selection", "--title=Load preset",
                                      "--file-filter=Load preset | *.nattle *.NATTLE"}));
  const auto save = picker::dialog_for_purpose(DialogPurpose::SavePreset, "Save preset", {});
  // Saving adds the save mode, the overwrite question and a suggested name, none of which belong
  // in a load request.
  EXPECT_EQ(zenity_arguments_for(save),
            (std::vector<std::string>{"--file-selection", "--title=Save preset", "--save",
                                      "--confirm-overwrite", "--filename=Nattle.nattle",
                                      "--file-filter=Save preset | *.nattle *.NATTLE"}));
}

}  // namespace
}  // namespace nattle::views
