// The way from a bit-depth button to a file: the button's dialog through the real
// dialog layer over a fake zenity, then the engine's export job at the chosen path.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "nattle/infra/files_worker.h"
#include "ostrel/hosting/picker_threads.h"
#include "testing/commands.h"
#include "testing/fake_zenity.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "views/file_dialog_slot.h"
#include "views/overlays/export_dialog.h"
#include "views/overlays/overlay_scene.h"

namespace nattle::views {
namespace {

using picker::DialogPurpose;
using testing_support::checked_output;
using testing_support::shell_quoted;

constexpr std::uint32_t kRate = 48000;
// A tenth of a second at 48000 frames per second, which keeps the three exports short.
constexpr std::uint64_t kFrames = 4800;

// Both channels carry the same tone, a 440 Hz sine at a quarter of full scale.
SharedTrack stereo_sine() {
  const std::vector<float> tone = testing_support::sine(440.0, kRate, kFrames, 0.25);
  return TrackAudio::create(kRate, testing_support::interleave({tone, tone})).value();
}

// Takes the purpose from a click in the export sheet, so the test covers the button's own wiring.
// If no action came, it falls back to OpenAudio, which has no export format, and the caller then
// stops at its format check.
DialogPurpose clicked_purpose(std::string_view button) {
  testing::OverlayScene s;
  s.flags.export_open = true;
  s.settle();
  s.click(button);
  EXPECT_EQ(s.actions.size(), 1u) << button;
  return s.actions.empty() ? DialogPurpose::OpenAudio : s.actions[0].purpose;
}

// Call this only after the slot has started a dialog, since it returns only once there is an
// answer. The short sleep leaves time for the dialog to run.
std::pair<DialogPurpose, DialogOutcome> answer_of(FileDialogSlot& slot) {
  while (true) {
    if (auto answer = slot.poll()) return *answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(ExportRoad, EachBitDepthWritesItsKindOfWav) {
  struct Case {
    std::string_view button;
    // The line breaks belong to the expected text because soxi's output is compared unchanged.
    std::string_view bits, precision, encoding;
  };
  // sox counts a 32-bit float sample's precision as its 24 mantissa bits and the sign.
  const Case cases[] = {{"16-bit", "16\n", "16\n", "Signed Integer PCM\n"},
                        {"24-bit", "24\n", "24\n", "Signed Integer PCM\n"},
                        {"32-bit float", "32\n", "25\n", "Floating Point PCM\n"}};
  const testing_support::TempDir dir;
  const SharedTrack source = stereo_sine();
  for (const Case& c : cases) {
    const DialogPurpose purpose = clicked_purpose(c.button);
    // Two characters leave out the line break, so "16\n" gives 16.wav and each depth has its own
    // file.
    const std::filesystem::path target = dir.path() / (std::string(c.bits.substr(0, 2)) + ".wav");
    testing_support::FakeZenity zenity(target);
    FileDialogSlot slot(zenity_dialog_provider());
    const picker::FileDialogRequest request =
        picker::dialog_for_purpose(purpose, "Export", {.source = "/mixes/my.mix.flac"});
    ASSERT_EQ(slot.start(purpose, request, std::make_shared<studio::NotifierSlot>()),
              DialogStartResult::Started);
    const auto [answered, outcome] = answer_of(slot);
    // The suggested name stays in the source's folder and loses just its last extension:
    // my.mix.flac becomes my.mix - Nattle.wav.
    EXPECT_NE(zenity.arguments().find("/mixes/my.mix - Nattle.wav"), std::string::npos)
        << zenity.arguments();
    ASSERT_EQ(outcome.kind, DialogOutcome::Kind::Chosen) << c.button;
    // The format comes from the purpose that returned with the answer, so a slot that mixed up
    // purposes would show in the written file.
    const std::optional<ExportFormat> format = export_format(answered);
    ASSERT_TRUE(format) << c.button;

    ProgressCell cell;
    // The job runs here on the test's own thread, so the file is finished before soxi reads it.
    const FilesResult result = run_files_job(files_jobs::Export{source, outcome.path, *format},
                                             initial_program().heard_patch(), cell);
    ASSERT_TRUE(result.outcome) << c.button;
    EXPECT_EQ(checked_output("soxi -b " + shell_quoted(target)), c.bits);
    EXPECT_EQ(checked_output("soxi -p " + shell_quoted(target)), c.precision);
    EXPECT_EQ(checked_output("soxi -e " + shell_quoted(target)), c.encoding);
  }
  // Called after the last dialog has answered, so that no picker thread outlives the test.
  ostrel::end_picker_threads();
  EXPECT_FALSE(export_format(DialogPurpose::OpenAudio));
  EXPECT_FALSE(export_format(DialogPurpose::SaveProject));
}

}  // namespace
}  // namespace nattle::views
