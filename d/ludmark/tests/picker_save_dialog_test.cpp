// Exports asked through the kit's native dialog on picker threads: a fake zenity
// first on PATH records the argument vector it was started with.

#include "state/picker_save_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ostrel/hosting/picker_threads.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "testing/fake_zenity.h"
#include "testing/temp_dir.h"

namespace ludmark::editor {
namespace {

// Asks for exports through PickerSaveDialog and checks what comes back. One test takes the whole
// way, from forward_command through a fake zenity to the request posted on the road; the other
// holds a dialog open and ends it by hand. Answers come from another thread, so both tests poll,
// for at most five seconds. FakeRoad keeps posted requests in order and ignores project edits.
struct FakeRoad : EngineRoad {
  std::vector<EditorRequest> requests;
  void edit_project(const EditFunction&) override {}
  void post_command(EditorRequest request) override { requests.push_back(std::move(request)); }
};

using testing_support::FakeZenity;

// Polls once per "frame" for up to 5 s until the export is no longer waiting.
bool answered(EditorState& state, ForwardContext& context) {
  // The deadline turns a dialog that never answers into a false result, so the test fails instead
  // of hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (state.pending_export && std::chrono::steady_clock::now() < end) {
    poll_save_dialog(state, context);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !state.pending_export;
}

EditorSnapshot titled(std::string title) {
  EditorSnapshot snapshot;
  snapshot.title = std::move(title);
  return snapshot;
}

TEST(PickerSaveDialog, ZenityIsAskedWithTheExportsArgumentsAndCancelPostsNothing) {
  const testing_support::TempDir out;
  struct Case {
    EditorCommand command;
    int status;
    std::string arguments;  // the whole argument vector, one a line
    std::optional<RequestCode> posted;
    std::string path;
  };
  // The name chosen has no extension, yet the MIDI case expects one: "mix" picked in the dialog
  // must be posted as "mix.mid".
  const std::string chosen = (out.path() / "mix").string();
  const Case cases[] = {
      {EditorCommand{command::ExportAudio{}}, 1,
       "--file-selection\n--title=Export Vocal Audio\n--save\n--confirm-overwrite\n"
       "--filename=Lead-take-3.wav\n--file-filter=WAV Audio | *.wav *.WAV\n",
       std::nullopt, ""},
      {EditorCommand{command::ExportMidi{}}, 0,
       "--file-selection\n--title=Export MIDI\n--save\n--confirm-overwrite\n"
       "--filename=Lead-take-3.mid\n--file-filter=Standard MIDI | *.mid *.MID\n",
       RequestCode::ExportMidi, chosen + ".mid"},
  };
  for (const Case& c : cases) {
    // A new fake for each case, given the path to answer with, or nothing where the user cancels.
    const FakeZenity zenity(c.status == 0 ? std::optional<std::filesystem::path>(chosen)
                                          : std::nullopt);
    FakeRoad road;
    PickerSaveDialog dialog(std::make_shared<ostrel::ZenityFileDialog>());
    ForwardContext context(road, &dialog);
    EditorState state = EditorState::initial(base::Language::English);
    forward_command(state, context, c.command, titled("Lead take 3"));
    ASSERT_TRUE(state.pending_export) << c.arguments;
    EXPECT_TRUE(road.requests.empty());  // never in the frame of the question
    ASSERT_TRUE(answered(state, context)) << c.arguments;
    ostrel::end_picker_threads();
    EXPECT_EQ(zenity.arguments(), c.arguments);
    // After a cancel the export has stopped waiting, as answered has shown, but no request may
    // reach the road.
    if (!c.posted) {
      EXPECT_TRUE(road.requests.empty()) << c.arguments;
      continue;
    }
    ASSERT_EQ(road.requests.size(), 1u);
    EXPECT_EQ(road.requests[0].code, *c.posted);
    EXPECT_EQ(road.requests[0].path, c.path);
  }
}

// A dialog that stays open until released or cancelled.
struct HeldDialog : ostrel::FileDialog {
  // Held by save_file, release and cancel_pending while they touch the flag and the count.
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int cancels = 0;
  std::optional<std::filesystem::path> open_file(std::string_view,
                                                 std::span<const ostrel::FileFilter>) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file(std::string_view,
                                                 std::span<const ostrel::FileFilter>,
                                                 std::string_view name) override {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so a release that comes before the picker thread
    // gets here is not lost.
    changed.wait(lock, [&] { return released; });
    // Uses up one release, so the next question blocks again. Without this the question for c.mid
    // would be answered at once and none would be open when the dialog is destroyed.
    released = false;
    return std::filesystem::path("/music") / std::string(name);
  }
  // Wakes save_file through the same flag as release, so it returns a path here too; only the
  // count tells the two apart.
  void cancel_pending() override {
    const std::lock_guard lock(mutex);
    ++cancels;
    released = true;
    changed.notify_all();
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

TEST(PickerSaveDialog, OneQuestionAtATimeAndAnOpenOneEndsWithTheEditor) {
  auto held = std::make_shared<HeldDialog>();
  {
    // The inner scope destroys the dialog while its last question is still open. The test keeps
    // its own pointer to the held dialog, so the cancel count can be read afterwards.
    PickerSaveDialog dialog(held);
    EXPECT_TRUE(dialog.ask(SaveQuestion{"Export MIDI", "a.mid", "Standard MIDI", "mid"}));
    EXPECT_FALSE(dialog.ask(SaveQuestion{"Export MIDI", "b.mid", "Standard MIDI", "mid"}));
    EXPECT_FALSE(dialog.poll());
    held->release();
    // The outer optional tells whether an answer has come, the inner one holds the path.
    std::optional<std::optional<std::string>> answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(answer = dialog.poll()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::optional<std::string>("/music/a.mid"));
    EXPECT_FALSE(dialog.poll());  // an answer is handed over once
    EXPECT_TRUE(dialog.ask(SaveQuestion{"Export MIDI", "c.mid", "Standard MIDI", "mid"}));
    EXPECT_EQ(held->cancels, 0);
  }
  EXPECT_EQ(held->cancels, 1);  // the question still shown was ended
  // The cancel has set the flag, so the waiting save_file can return and its thread can end.
  ostrel::end_picker_threads();
  EXPECT_EQ(ostrel::picker_thread_count(), 0u);
}

}  // namespace
}  // namespace ludmark::editor
