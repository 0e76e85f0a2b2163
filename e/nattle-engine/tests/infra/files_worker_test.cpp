/*
 * Drives the background files thread the way an editor would: send hands over one job, poll is
 * called until its result arrives, and only then is the next job sent. A result carries the job's
 * variant index and an outcome, which holds either the payload for that job or a FailureKind.
 * Tests about refusals that need no thread call run_files_job directly and pass the heard patch
 * themselves. The rest cover what the thread adds: the busy state, cancelling, and ending promptly
 * when the handle is dropped in the middle of a job.
 */
#include "nattle/infra/files_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/read_file.h"
#include "infra/worker_checks.h"
#include "nattle/infra/plugin_state.h"
#include "testing/commands.h"
#include "testing/finish_within.h"
#include "testing/loudness_tools.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

using worker_checks::has_thread;
using worker_checks::thread_ended;

namespace fs = std::filesystem;
using testing_support::checked_output;
using testing_support::shell_quoted;
using testing_support::TempDir;

// Both channels carry the same 997 Hz tone at 48 kHz. The phase is computed in double and cast to
// float only at the end, because some tests ask for millions of frames and a float phase would
// drift by then.
SharedTrack stereo_sine(std::uint64_t frames, double amplitude) {
  std::vector<float> samples(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const auto x = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 997.0 * i / 48000.0));
    samples[2 * i] = x;
    samples[2 * i + 1] = x;
  }
  return TrackAudio::create(48000, std::move(samples)).value();
}

// Polls as the editor does each frame, until the job's result arrives.
FilesResult wait_for_result(FilesWorker& worker) {
  // poll has two layers: the outer one is empty when polling itself failed, the inner one while
  // the job is still running. An outer failure is recorded and yields an empty result, so the
  // caller's own checks still run. Call this only after a successful send, since an idle worker
  // has no result to deliver and the loop has no time limit.
  for (;;) {
    auto polled = worker.poll();
    EXPECT_TRUE(polled.has_value());
    if (!polled) return {};
    if (*polled) return std::move(**polled);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(FilesWorker, RunsOneJobAtATimeAndRefusesAnotherWhileBusy) {
  TempDir dir;
  auto worker = FilesWorker::start({}).value();
  const ProgramEditor editor(initial_program());
  EXPECT_FALSE(worker.poll().value().has_value());  // idle: nothing
  EXPECT_FALSE(worker.progress());

  const auto source = stereo_sine(96000, 0.25);
  const fs::path target = dir / "mix.wav";
  ASSERT_TRUE(worker.send(files_jobs::Export{source, target, ExportFormat::Int24}, editor));
  EXPECT_TRUE(worker.busy());
  EXPECT_TRUE(worker.progress());
  // Sent without a poll in between, so the first job still counts as running and the refusal must
  // come from send itself, not later as a result.
  auto second =
      worker.send(files_jobs::Export{source, dir / "other.wav", ExportFormat::Int16}, editor);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), FailureKind::Busy);

  const FilesResult result = wait_for_result(worker);
  // The job field is the position of the alternative in the FilesJob variant, so a default-built
  // Export is enough to get the number to compare with.
  EXPECT_EQ(result.job, FilesJob(files_jobs::Export{}).index());
  ASSERT_TRUE(result.outcome) << static_cast<int>(result.outcome.error());
  EXPECT_FALSE(worker.busy());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(dir / "other.wav"));  // the refused job never ran
  EXPECT_EQ(checked_output("soxi -s " + shell_quoted(target)), "96000\n");
}

TEST(FilesWorker, SavingAProjectOfAnotherProgramIsInvalidAndStartsNothing) {
  TempDir dir;
  auto worker = FilesWorker::start({}).value();
  const ProgramEditor editor(initial_program());
  ProjectRecord record;
  record.source = {"song.wav", stereo_sine(1000, 0.25)};
  record.program = initial_program();
  // The record now differs from the editor's program in one value. send compares the two before
  // handing anything to the thread, so the failure is immediate and the worker stays idle, ready
  // for the corrected record below.
  record.program.morph = 0.5f;
  auto r = worker.send(files_jobs::SaveProject{dir / "p", record}, editor);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), FailureKind::Invalid);
  EXPECT_FALSE(worker.busy());

  record.program = editor.program();
  ASSERT_TRUE(worker.send(files_jobs::SaveProject{dir / "p", record}, editor));
  const FilesResult saved = wait_for_result(worker);
  ASSERT_TRUE(saved.outcome);
  // The job was given "p" and reports the path it really wrote, with the project extension added;
  // the open below has to use that full name.
  EXPECT_EQ(std::get<SavedProject>(*saved.outcome).path, dir / "p.ntlproject");

  ASSERT_TRUE(worker.send(files_jobs::OpenProject{dir / "p.ntlproject"}, editor));
  const FilesResult opened = wait_for_result(worker);
  ASSERT_TRUE(opened.outcome);
  const auto& project = std::get<OpenedProject>(*opened.outcome);
  EXPECT_EQ(project.record.source.track->frames(), 1000u);
  // Opening also analyses the source track. The record has no reference track, so that analysis
  // stays null.
  EXPECT_NE(project.source_analysis, nullptr);
  EXPECT_EQ(project.reference_analysis, nullptr);
}

TEST(FilesWorker, ThreadIsNamedAndEndsWhenTheHandleIsDroppedMidJob) {
  // Without this check a thread left over from an earlier test could satisfy the checks below by
  // name alone.
  ASSERT_FALSE(has_thread("Nattle files"));
  {
    auto worker = FilesWorker::start({}).value();
    EXPECT_TRUE(has_thread("Nattle files"));
    // A long render that the drop must cut short.
    const ProgramEditor editor(initial_program());
    TempDir dir;
    // 48000 * 120 is 5760000 frames, two minutes of audio, so the job is very likely still running
    // when the scope closes.
    ASSERT_TRUE(worker.send(
        files_jobs::Export{stereo_sine(48000 * 120, 0.25), dir / "long.wav", ExportFormat::Int16},
        editor));
  }
  EXPECT_TRUE(thread_ended("Nattle files"));
}

// Opening a project on a FIFO waited forever for a writer, and dropping the worker
// then joined that wait: the host hung when the plug-in was removed. The open is
// refused now; nothing here unblocks the FIFO, so a wait ends the test binary.
TEST(FilesWorker, AProjectOnAFifoIsRefusedAndTheDropNeverWaits) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.ntlproject";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ProgramEditor editor(initial_program());
  // The worker is created inside the callback so that its destructor, which joins the thread, also
  // falls under the five-second limit. The ASSERT macros in here leave only the callback, not the
  // whole test.
  testing_support::finish_within("opening a project on a FIFO", std::chrono::seconds(5), [&] {
    auto worker = FilesWorker::start({}).value();
    ASSERT_TRUE(worker.send(files_jobs::OpenProject{fifo}, editor));
    const FilesResult opened = wait_for_result(worker);
    EXPECT_FALSE(opened.outcome);
    ASSERT_TRUE(worker.send(files_jobs::OpenProject{fifo}, editor));
  });  // dropped with the second open in hand
}

// Save Project, Export and Save Sound File over a FIFO, or over a link to one,
// replaced the FIFO with a regular file and reported success. Each is a write
// failure now, the FIFO stays and no temporary is left.
TEST(FilesWorker, EveryWriterRefusesAFifoAndALinkToOne) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.ntlproject";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = dir / "link.ntlproject";
  fs::create_symlink(fifo, link);
  ProjectRecord record;
  record.source = {"song.wav", stereo_sine(1000, 0.25)};
  record.program = initial_program();
  for (const fs::path& target : {fifo, link}) {
    SCOPED_TRACE(target.filename().string());
    // The jobs are rebuilt for each target, so each writer meets the FIFO once directly and once
    // through the link.
    const FilesJob jobs[] = {
        files_jobs::SaveProject{target, record},
        files_jobs::Export{stereo_sine(1000, 0.25), target, ExportFormat::Int16},
        files_jobs::SaveSoundFile{target},
    };
    for (const FilesJob& job : jobs) {
      SCOPED_TRACE(job.index());
      ProgressCell cell;
      // Runs the job on the test's own thread. The FIFO is checked after each job, so a writer
      // that replaced it is caught at once and named by the two traces.
      const FilesResult result = run_files_job(job, Patch::default_patch(), cell);
      ASSERT_FALSE(result.outcome);
      EXPECT_EQ(result.outcome.error(), FailureKind::Write);
      EXPECT_TRUE(fs::is_fifo(fifo));
    }
  }
  // Only the FIFO and the link may remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(FilesWorker, LoudnessMatchedExportReadsTheTargetOutside) {
  TempDir dir;
  auto worker = FilesWorker::start({}).value();
  const auto source = stereo_sine(48000 * 8, 0.1);  // near -20 LUFS
  ProgramEditor editor(initial_program());
  // An amplitude of 0.1 is 20 dB below full scale, so reaching -14 from about -20 LUFS takes a
  // patch that is roughly 6 dB louder.
  ASSERT_TRUE(worker.send(files_jobs::MatchLoudness{source, -14.0f}, editor));
  const FilesResult matched = wait_for_result(worker);
  ASSERT_TRUE(matched.outcome) << static_cast<int>(matched.outcome.error());
  const auto& match = std::get<LoudnessMatch>(*matched.outcome);

  Program program = initial_program();
  // The match job returns a patch and does not change the editor. The test puts it in the first
  // scene and builds a second editor, because an export renders with the program of the editor
  // passed to send.
  program.scenes[0].patch = match.patch;
  program.scenes[0].preset.reset();
  const ProgramEditor matched_editor(program);
  const fs::path target = dir / "matched.wav";
  ASSERT_TRUE(worker.send(files_jobs::Export{source, target, ExportFormat::Int24}, matched_editor));
  ASSERT_TRUE(wait_for_result(worker).outcome);

  // The tolerance accepts readings from -14.2 to -13.8.
  EXPECT_NEAR(testing_support::ffmpeg_loudness(target).integrated, -14.0, 0.2);
  if (testing_support::have_bs1770gain()) {
    EXPECT_NEAR(testing_support::bs1770gain_loudness(target).integrated, -14.0, 0.2);
  }
}

TEST(FilesWorker, SavedSoundFileLoadsBackAsTheHeardPatch) {
  TempDir dir;
  auto worker = FilesWorker::start({}).value();
  ProgramEditor editor(initial_program());
  // A factory sound plus one edited parameter gives a patch that is neither the default nor a
  // plain factory sound, so a loader that fell back to either would be noticed.
  ASSERT_TRUE(editor.apply(ProgramCommand::load_factory_sound(5)));
  ASSERT_TRUE(editor.apply(ProgramCommand::set_parameter(0, 3.5f)));
  const Patch heard = editor.heard_patch();
  ASSERT_FALSE(heard == Patch::default_patch());

  const fs::path target = dir / "sound.json";
  ASSERT_TRUE(worker.send(files_jobs::SaveSoundFile{target}, editor));
  const FilesResult saved = wait_for_result(worker);
  // 6 here and 7 below are literal variant positions, so inserting or reordering alternatives
  // ahead of them in FilesJob fails this test.
  EXPECT_EQ(saved.job, 6u);
  ASSERT_TRUE(saved.outcome) << static_cast<int>(saved.outcome.error());
  EXPECT_TRUE(std::holds_alternative<SavedSoundFile>(*saved.outcome));

  // A fresh editor loads it, so the patch comes from the file, not the heard one.
  const ProgramEditor other(initial_program());
  ASSERT_FALSE(other.heard_patch() == heard);
  ASSERT_TRUE(worker.send(files_jobs::LoadSoundFile{target}, other));
  const FilesResult loaded = wait_for_result(worker);
  EXPECT_EQ(loaded.job, 7u);
  ASSERT_TRUE(loaded.outcome) << static_cast<int>(loaded.outcome.error());
  EXPECT_TRUE(std::get<LoadedSoundFile>(*loaded.outcome).patch == heard);
}

TEST(FilesWorker, RefusedSoundFileJobsChangeNothing) {
  TempDir dir;
  const fs::path kept = dir / "kept.json";
  ASSERT_TRUE(save_sound_file(kept, Patch::default_patch()));
  const std::string before = base::read_regular_file(kept).value();
  // The unnamed streams are destroyed at the end of their statements, which flushes and closes the
  // files before a job reads them.
  std::ofstream(dir / "bad.json") << R"({"product":"Nattle","version":1,"data":{}})";
  // 16385 bytes is one more than 16 KiB.
  std::ofstream(dir / "big.json") << std::string(16385, ' ');

  Patch unclean = Patch::default_patch();
  // A NaN makes the patch unfit to store. The save must find that out before it touches the
  // target, which already holds a good file.
  unclean.values[0] = std::nanf("");
  struct Case {
    const char* name;
    FilesJob job;
    Patch heard;
    FailureKind expected;
  };
  const Case cases[] = {
      {"unclean patch over a file", files_jobs::SaveSoundFile{kept}, unclean, FailureKind::Preset},
      {"missing folder", files_jobs::SaveSoundFile{dir / "none" / "s.json"}, Patch::default_patch(),
       FailureKind::Write},
      {"missing file", files_jobs::LoadSoundFile{dir / "absent.json"}, Patch::default_patch(),
       FailureKind::Preset},
      {"foreign product", files_jobs::LoadSoundFile{dir / "bad.json"}, Patch::default_patch(),
       FailureKind::Preset},
      {"over the size limit", files_jobs::LoadSoundFile{dir / "big.json"}, Patch::default_patch(),
       FailureKind::Preset},
      {"a folder", files_jobs::LoadSoundFile{dir.path()}, Patch::default_patch(),
       FailureKind::Preset},
  };
  // A bad patch or an unreadable sound file is reported as Preset, while a target that cannot be
  // written is reported as Write.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressCell cell;
    const FilesResult result = run_files_job(c.job, c.heard, cell);
    EXPECT_EQ(result.job, c.job.index());
    ASSERT_FALSE(result.outcome);
    EXPECT_EQ(result.outcome.error(), c.expected);
  }
  EXPECT_EQ(base::read_regular_file(kept).value(), before);
  EXPECT_FALSE(fs::exists(dir / "none"));
  // Nothing but the fixtures: no temporary file left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(FilesWorker, SoundFileJobsAreBusyWhileAnotherJobRuns) {
  TempDir dir;
  auto worker = FilesWorker::start({}).value();
  const ProgramEditor editor(initial_program());
  ASSERT_TRUE(worker.send(
      files_jobs::Export{stereo_sine(48000 * 120, 0.25), dir / "long.wav", ExportFormat::Int16},
      editor));
  // Both kinds are tried because neither may be queued behind the export.
  for (const FilesJob& job : {FilesJob(files_jobs::SaveSoundFile{dir / "s.json"}),
                              FilesJob(files_jobs::LoadSoundFile{dir / "s.json"})}) {
    auto r = worker.send(job, editor);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FailureKind::Busy);
  }
  // Cancelling does not discard the job: its result still arrives through poll, with Cancelled as
  // the outcome, and must be collected like any other.
  worker.cancel();
  const FilesResult result = wait_for_result(worker);
  EXPECT_EQ(result.job, FilesJob(files_jobs::Export{}).index());
  ASSERT_FALSE(result.outcome);
  EXPECT_EQ(result.outcome.error(), FailureKind::Cancelled);
  EXPECT_FALSE(fs::exists(dir / "s.json"));  // the refused save never ran
}

}  // namespace
}  // namespace nattle
