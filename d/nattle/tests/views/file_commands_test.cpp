/*
 * Follows a chosen or dropped file from the picker's answer to its effect on the editor state. A
 * choice is turned into a job for the file worker, the worker's replies wait in a queue, and
 * draining that queue sets the status, the notice, the reference or the patch. Most tests use a
 * scripted worker from the fixture, so replies arrive exactly when the test hands them over. The
 * last test swaps in the engine's worker and checks real files. One job runs at a time, so a
 * choice made before the previous reply is drained is refused.
 */
#include "views/file_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "views/editor_fixture.h"

namespace nattle::views {
namespace {

using picker::DialogPurpose;
using testing::EditorFixture;

constexpr std::string_view kFinishFirst = "Finish the current task first";
// Positions of the alternatives in the job variant, compared with index() below and passed to the
// scripted replies. Reordering the variant means changing these.
constexpr std::size_t kSaveJob = 6;
constexpr std::size_t kLoadJob = 7;
constexpr std::size_t kReferenceJob = 4;

TEST(FileCommands, AChoiceWhileAJobRunsIsRefusedAndTheJobGoesOn) {
  EditorFixture f;
  handle_file_choice(f.state, DialogPurpose::SavePreset, "/t/MyTone");
  handle_file_choice(f.state, DialogPurpose::Reference, "/t/song.wav");
  ASSERT_EQ(f.files->jobs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<files_jobs::SaveSoundFile>(f.files->jobs[0]));
  // The refusal goes to the notice, while the status keeps naming the job that is still running.
  EXPECT_EQ(testing::english(f.state.notice), kFinishFirst);
  EXPECT_EQ(testing::english(f.state.status), "Save preset");
  EXPECT_TRUE(f.files->busy());
}

TEST(FileCommands, ChoicesBecomeTheirJobs) {
  struct Case {
    DialogPurpose purpose;
    std::string_view chosen;
    std::optional<std::size_t> job;  // none: dropped with host input
    std::string_view path;
    std::string_view status;
  };
  // A preset saved without an extension gets .nattle, and one that has an extension keeps it. The
  // dot in the folder /t.d does not count as one. Loading leaves the path as chosen, capitals
  // included.
  const Case cases[] = {
      {DialogPurpose::SavePreset, "/t/MyTone", kSaveJob, "/t/MyTone.nattle", "Save preset"},
      {DialogPurpose::SavePreset, "/t/MyTone.json", kSaveJob, "/t/MyTone.json", "Save preset"},
      {DialogPurpose::SavePreset, "/t.d/MyTone", kSaveJob, "/t.d/MyTone.nattle", "Save preset"},
      {DialogPurpose::LoadPreset, "/t/MyMix.NATTLE", kLoadJob, "/t/MyMix.NATTLE", "Load preset"},
      {DialogPurpose::Reference, "/t/song.wav", kReferenceJob, "/t/song.wav", "Analyzing"},
      {DialogPurpose::ExportInt24, "/t/out", {}, {}, "Host input"},
      {DialogPurpose::OpenAudio, "/t/song.wav", {}, {}, "Host input"},
      {DialogPurpose::OpenProject, "/t/a.ntlproject", {}, {}, "Host input"},
      {DialogPurpose::SaveProject, "/t/a.ntlproject", {}, {}, "Host input"},
  };
  for (const Case& c : cases) {
    // Each row needs its own fixture, because the job started by one row would still be running
    // and refuse the next.
    EditorFixture f;
    handle_file_choice(f.state, c.purpose, c.chosen);
    EXPECT_EQ(testing::english(f.state.status), c.status) << c.chosen;
    // For these purposes no job may be queued, and the status expected above is the one an idle
    // editor shows.
    if (!c.job) {
      EXPECT_TRUE(f.files->jobs.empty()) << c.chosen;
      continue;
    }
    ASSERT_EQ(f.files->jobs.size(), 1u) << c.chosen;
    EXPECT_EQ(f.files->jobs[0].index(), *c.job) << c.chosen;
    EXPECT_EQ(job_path(f.files->jobs[0]), std::filesystem::path(c.path));
  }
}

TEST(FileCommands, DroppedFilesLoadPresetsOrBecomeTheReference) {
  struct Case {
    std::string_view path;
    DialogPurpose purpose;
  };
  // The extension is compared without regard to case and just the last one counts, so
  // mix.nattle.wav is audio. A file named .nattle has no extension in std::filesystem's terms, as
  // its leading dot starts the name.
  const Case cases[] = {
      {"/t/MyMix.NATTLE", DialogPurpose::LoadPreset},
      {"/t/song.wav", DialogPurpose::Reference},
      {"/t/mix.nattle.wav", DialogPurpose::Reference},
      {"/t/.nattle", DialogPurpose::Reference},
  };
  for (const Case& c : cases) EXPECT_EQ(purpose_for_drop(c.path), c.purpose) << c.path;
}

TEST(FileCommands, ACancelledJobReturnsToReadyAndKeepsTheNotice) {
  EditorFixture f;
  // The state holds a text key, which testing::english turns into the words compared below.
  f.state.notice = "preset_dialog.name_in_use";
  handle_file_choice(f.state, DialogPurpose::Reference, "/t/song.wav");
  // Cancelling is a request to the worker. The job ends for the editor when the Cancelled reply is
  // drained, which is why the reply follows before the status is checked.
  cancel_file_job(f.state);
  EXPECT_TRUE(f.files->cancelled);
  f.files->reply(kReferenceJob, std::unexpected(FailureKind::Cancelled));
  drain_file_replies(f.state);
  EXPECT_EQ(testing::english(f.state.status), "Ready");
  EXPECT_EQ(testing::english(f.state.notice), "Name already in use");
  EXPECT_FALSE(f.files->busy());
}

TEST(FileCommands, EveryWaitingReplyIsTakenInOrder) {
  EditorFixture f;
  handle_file_choice(f.state, DialogPurpose::SavePreset, "/t/MyTone");
  // The three replies are chosen so that the order shows: an error, then a plain success, then a
  // save. Taken in another order, the final status would not be "Saved".
  f.files->reply(kSaveJob, std::unexpected(FailureKind::Decode));
  f.files->reply(kReferenceJob, OpenedTrack{});
  f.files->reply(kSaveJob, SavedSoundFile{});
  drain_file_replies(f.state);
  EXPECT_TRUE(f.files->replies.empty());
  EXPECT_EQ(testing::english(f.state.status), "Saved") << "the last reply decides the status";
  EXPECT_EQ(testing::english(f.state.notice), "File error") << "the first reply's notice stays";
}

TEST(FileCommands, RepliesChangeTheEditorState) {
  EditorFixture f;
  handle_file_choice(f.state, DialogPurpose::Reference, "/t/Ref Mix.wav");
  // The reply carries an empty track, so the name checked below has to come from the path that was
  // chosen.
  f.files->reply(kReferenceJob, OpenedTrack{});
  drain_file_replies(f.state);
  ASSERT_TRUE(f.state.reference);
  EXPECT_EQ(f.state.reference->name, "Ref Mix.wav");
  EXPECT_EQ(testing::english(f.state.status), "Ready");

  ASSERT_TRUE(f.state.program_state.apply(ProgramCommand::load_factory_sound(5)));
  const fx::mixbus::Patch loaded = f.state.program_state.heard_patch();
  // Back to another sound after noting the patch of sound 5, so that the loaded patch is a visible
  // change.
  ASSERT_TRUE(f.state.program_state.apply(ProgramCommand::load_factory_sound(0)));
  handle_file_choice(f.state, DialogPurpose::LoadPreset, "/t/a.nattle");
  f.files->reply(kLoadJob, LoadedSoundFile{loaded});
  drain_file_replies(f.state);
  EXPECT_EQ(testing::english(f.state.status), "Ready");
  EXPECT_EQ(f.state.program_state.heard_patch(), loaded);

  fx::mixbus::Patch unclean = loaded;
  // A single NaN is enough to refuse the whole patch.
  unclean.values[0] = std::nanf("");
  // The complete program is compared afterwards, so a patch that was applied in part would be
  // noticed as well.
  const Program before = f.state.program_state.program();
  handle_file_choice(f.state, DialogPurpose::LoadPreset, "/t/b.nattle");
  f.files->reply(kLoadJob, LoadedSoundFile{unclean});
  drain_file_replies(f.state);
  EXPECT_EQ(testing::english(f.state.status), "File error");
  // `before` was copied ahead of the load and holds no NaN, which would make the comparison fail
  // even for identical programs.
  EXPECT_EQ(f.state.program_state.program(), before);
}

TEST(FileCommands, RefusedAndLostJobsFinishFirst) {
  EditorFixture refused;
  // The worker turns the job down at the start, so the message appears without any drain.
  refused.files->refuse = true;
  handle_file_choice(refused.state, DialogPurpose::Reference, "/t/song.wav");
  EXPECT_EQ(testing::english(refused.state.status), kFinishFirst);
  EXPECT_EQ(testing::english(refused.state.notice), kFinishFirst);

  EditorFixture lost;
  handle_file_choice(lost.state, DialogPurpose::Reference, "/t/song.wav");
  // Here the job was accepted but its answer is Busy. It is pushed straight into the queue because
  // it belongs to no particular kind of job.
  lost.files->replies.push_back(std::unexpected(FailureKind::Busy));
  drain_file_replies(lost.state);
  EXPECT_EQ(testing::english(lost.state.status), kFinishFirst);
  EXPECT_EQ(testing::english(lost.state.notice), kFinishFirst);

  EditorFixture none;
  // The port may be empty, and a file choice then has to leave the state as it was.
  none.state.file_worker.reset();
  handle_file_choice(none.state, DialogPurpose::Reference, "/t/song.wav");
  EXPECT_EQ(testing::english(none.state.status), "Host input")
      << "without a worker the job is dropped quietly";
}

// The engine's own worker: what the editor asks for lands on the disk.
TEST(FileCommands, SavesAndLoadsPresetFilesThroughTheWorker) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char folder_template[] = "/tmp/nattle-files-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder = folder_template;
  EditorFixture f;
  auto worker = FilesWorker::start({});
  ASSERT_TRUE(worker);
  // The started worker moves into the port, which takes the place of the fixture's scripted one.
  // From here on replies come from another thread's work and need waiting for.
  f.state.file_worker = files_worker_port(std::move(*worker));
  // Drains inside the loop alone, so it relies on busy() staying true until the last reply has
  // been taken. The pause keeps the wait from spinning.
  const auto settle = [&f] {
    while (f.state.file_worker->busy()) {
      drain_file_replies(f.state);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ASSERT_TRUE(f.state.program_state.apply(ProgramCommand::load_factory_sound(5)));
  const fx::mixbus::Patch saved = f.state.program_state.heard_patch();
  // Saved without an extension on purpose: the check on the disk then covers the added .nattle
  // too.
  handle_file_choice(f.state, DialogPurpose::SavePreset, folder / "MyTone");
  settle();
  EXPECT_EQ(testing::english(f.state.status), "Saved");
  EXPECT_TRUE(std::filesystem::exists(folder / "MyTone.nattle"));

  ASSERT_TRUE(f.state.program_state.apply(ProgramCommand::load_factory_sound(0)));
  // If both factory sounds gave the same patch, the comparison after loading would prove nothing.
  ASSERT_NE(f.state.program_state.heard_patch(), saved);
  handle_file_choice(f.state, DialogPurpose::LoadPreset, folder / "MyTone.nattle");
  settle();
  EXPECT_EQ(testing::english(f.state.status), "Ready");
  EXPECT_EQ(f.state.program_state.heard_patch(), saved);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nattle::views
