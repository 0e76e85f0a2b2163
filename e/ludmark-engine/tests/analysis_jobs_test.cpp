// The plug-in's capture and analysis threads with fake analyses: what a capture
// turns into, which results are delivered, and which are dropped as stale.

#include "ludmark/api/pluginoutput/analysis_jobs.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/thread_name.h"
#include "testing/thread_watch.h"

namespace {

using ludmark::AnalysisJobResult;
using ludmark::AnalysisJobs;
using ludmark::AnalysisOutcome;
using ludmark::AnalysisRequest;
using namespace std::chrono_literals;

// Runs AnalysisJobs with its real threads against fake analyses that return, hold, fail or throw
// depending on the submitted path. Rig owns the jobs together with the logs the fakes write from
// the worker thread, so tests read those under the mutex or as atomics. A test feeds capture
// blocks or submits a request, settles until nothing is pending, then drains the results and
// compares them. Where nothing should be reported, it waits for the drain thread to go round or
// submits a further job as a fence. The waits poll every millisecond and return false past their
// limit.
template <class F>
bool wait_until(F&& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Waits for the token's cancel, so a test controls when a run ends.
bool held_until_cancelled(const pcm::CancelToken& token) {
  // The cap keeps a run whose cancel never comes from holding the worker thread for good.
  return wait_until([&] { return token.is_cancelled(); }, 3000ms);
}

// Jobs with fake analyses that record what they were given.
struct Rig {
  // Handed to the jobs as their change counter; tests compare its value before and after a step to
  // see whether anything was announced.
  std::shared_ptr<std::atomic<std::uint64_t>> changes =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<ludmark::PluginShared> shared = std::make_shared<ludmark::PluginShared>(48000);
  std::mutex mutex;
  std::vector<std::string> files_run;  // guarded by mutex
  std::uint64_t captures_run = 0;      // guarded by mutex
  // Atomic because the file fake writes it after releasing the mutex and a test reads it without
  // locking.
  std::atomic<std::uint32_t> last_rate{0};
  // Declared last so that it is destroyed first: the fakes it holds reach the mutex and the logs
  // through this, which must still exist while the jobs go away.
  std::unique_ptr<AnalysisJobs> jobs;

  Rig() {
    ludmark::AnalysisEntries entries;
    // The fakes capture this, so a Rig has to stay where it was built; its mutex already rules out
    // copying and moving.
    entries.captured_vocal = [this](const ludmark::EngineConfig&, const vst3::CapturedAudio& take,
                                    std::uint32_t rate, const pcm::CancelToken&,
                                    vst3::JobProgress&) -> ludmark::AnalysisEntries::Outcome {
      std::lock_guard lock(mutex);
      ++captures_run;
      last_rate = rate;
      // The sample count is passed off as the note count, so the result text shows how much audio
      // arrived: four blocks of 512 frames read as 2048 notes.
      return AnalysisOutcome{"Lead Vocal", take.samples.size(), nullptr};
    };
    entries.vocal_track = [this](const ludmark::EngineConfig&, const std::filesystem::path& path,
                                 std::uint32_t rate, const pcm::CancelToken& token,
                                 vst3::JobProgress&) -> ludmark::AnalysisEntries::Outcome {
      {
        // The lock covers the log entry alone. Were it still held during a "hold" run, a test
        // polling files_run would block on the mutex and could not go on to cancel that run.
        std::lock_guard lock(mutex);
        files_run.push_back(path.string());
      }
      last_rate = rate;
      // The fake goes on to return an ordinary outcome after the cancel, so a stale result is
      // really produced and it is up to the jobs to drop it.
      if (path == "hold") held_until_cancelled(token);
      if (path == "throw") throw std::runtime_error("boom");
      if (path == "fail")
        return std::unexpected(ludmark::EngineError::invalid_input("bad file").text());
      return AnalysisOutcome{path.string(), 3, nullptr};
    };
    jobs = AnalysisJobs::spawn("lmk-plugin-analysis", changes, shared, {}, std::move(entries));
  }

  void submit_file(const std::string& path) {
    AnalysisRequest r;
    r.kind = AnalysisRequest::Kind::AudioFile;
    r.path = path;
    jobs->submit(std::move(r));
  }
  // False after 5 s; callers assert it, so a stalled worker fails the test there instead of at a
  // puzzling result count.
  bool settle() {
    return wait_until([&] { return !jobs->pending(); });
  }
  // The event that the capture drain thread went round its wait twice since this call,
  // so one whole round began after it: whatever it was told before is done.
  void drain_went_round() {
    const auto drain =
        testing_support::wait_for_threads_named(base::os_thread_name("lmk-plugin-analysis-drain"));
    // A failed ASSERT returns from this helper only, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(drain.size(), 1u);
    const std::optional<std::uint64_t> since = testing_support::sleeps_of(drain[0]);
    ASSERT_TRUE(since);
    ASSERT_TRUE(testing_support::wait_until_slept(drain[0], *since, 2));
  }
  std::vector<AnalysisJobResult> results() {
    std::vector<AnalysisJobResult> out;
    // Draining takes the results out, so a second call returns only what has arrived since.
    jobs->drain_results(out);
    return out;
  }
  // The audio thread's side of one captured block.
  void capture_block(float level, bool note_on, bool note_off) {
    std::vector<float> block(512, level);
    vst3::TransportSnapshot t;
    t.playing = true;
    vst3::MidiCapture& midi = jobs->midi_capture();
    midi.update_transport(t);
    if (note_on) midi.record_event(true, 0, 60, 100, 0, t);
    if (note_off) midi.record_event(false, 0, 60, 0, 0, t);
    midi.advance(512, t);
    jobs->audio_capture().write_block(block, block, 512, t);
  }
};

TEST(AnalysisJobs, FinishingWithoutACaptureDoesNothing) {
  Rig rig;
  const auto before = rig.changes->load();
  rig.jobs->finish_capture();
  ASSERT_NO_FATAL_FAILURE(rig.drain_went_round());
  EXPECT_TRUE(rig.results().empty());
  EXPECT_FALSE(rig.jobs->pending());
  // An unchanged counter shows that not even an empty announcement was made.
  EXPECT_EQ(rig.changes->load(), before);
}

TEST(AnalysisJobs, CaptureWithMidiAndAudioFailsWithoutAnalysingTheAudio) {
  Rig rig;
  rig.jobs->start_capture(48000, 120.0, 4, 4);
  // The note starts in the first block and ends in the twenty-second, so the take holds a held
  // note beside 22 * 512 = 11264 frames of audio.
  rig.capture_block(0.3f, true, false);
  for (int i = 0; i < 20; ++i) rig.capture_block(0.3f, false, false);
  rig.capture_block(0.3f, false, true);
  rig.jobs->finish_capture();
  ASSERT_TRUE(rig.settle());
  const auto results = rig.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kind, AnalysisJobResult::Kind::Failed);
  EXPECT_EQ(results[0].text, "Ludmark plugin analyzes vocal audio tracks");
  std::lock_guard lock(rig.mutex);
  // The fake counts every run, so zero means the take was refused before its audio reached the
  // analysis.
  EXPECT_EQ(rig.captures_run, 0u);
}

TEST(AnalysisJobs, CapturedAudioIsAnalysedAndAnEmptyCaptureEndsWithItsMessage) {
  Rig rig;
  rig.jobs->start_capture(48000, 120.0, 4, 4);
  for (int i = 0; i < 4; ++i) rig.capture_block(0.3f, false, false);
  rig.jobs->finish_capture();
  ASSERT_TRUE(rig.settle());
  auto results = rig.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kind, AnalysisJobResult::Kind::Analyzed);
  EXPECT_EQ(results[0].text, "Analyzed captured vocal (2048 notes)");

  rig.jobs->start_capture(48000, 120.0, 4, 4);
  // Read between start and finish, so the wait below counts only changes made from here on.
  const auto before = rig.changes->load();
  rig.jobs->finish_capture();
  ASSERT_TRUE(
      wait_until([&] { return !rig.jobs->pending() && rig.changes->load() >= before + 2; }));
  results = rig.results();
  ASSERT_EQ(results.size(), 1u) << "an empty take still ends";
  EXPECT_EQ(results[0].kind, AnalysisJobResult::Kind::Failed);
  EXPECT_EQ(results[0].text, ludmark::kEmptyTakeText);
  std::lock_guard lock(rig.mutex);
  // The one run is that of the first take above.
  EXPECT_EQ(rig.captures_run, 1u) << "nothing is analysed for it";
}

TEST(AnalysisJobs, CancelledCaptureIsThrownAway) {
  Rig rig;
  rig.jobs->start_capture(48000, 120.0, 4, 4);
  rig.capture_block(0.3f, false, false);
  rig.jobs->cancel_capture();
  // Capturing must read false as soon as the cancel returns, before the drain thread has been
  // waited for.
  EXPECT_FALSE(rig.jobs->capturing());
  ASSERT_NO_FATAL_FAILURE(rig.drain_went_round());
  EXPECT_TRUE(rig.results().empty());
  EXPECT_FALSE(rig.jobs->pending());
}

TEST(AnalysisJobs, OfTwoQuickSubmissionsOnlyTheSecondIsDelivered) {
  Rig rig;
  rig.submit_file("hold");  // runs until the second submission cancels it
  // The second submission has to wait until the first run has begun; otherwise it might replace a
  // job still waiting, and cancelling a running one would go untested.
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(rig.mutex);
    return !rig.files_run.empty();
  }));
  rig.submit_file("second");
  // Settled: the one worker thread ran the two in turn and cleared the pending mark
  // after the second's result, so the first's fate is known by then.
  ASSERT_TRUE(rig.settle());
  const auto results = rig.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, "Analyzed second (3 notes)");
  EXPECT_EQ(results[0].start_position, 0.0);
}

TEST(AnalysisJobs, CancelledAnalysisNeverReportsAndTheNextRuns) {
  Rig rig;
  rig.submit_file("hold");
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(rig.mutex);
    return !rig.files_run.empty();
  }));
  rig.jobs->cancel();
  // Pending clears with the cancel itself, though the held run may not have returned yet.
  EXPECT_FALSE(rig.jobs->pending());
  EXPECT_TRUE(rig.results().empty());
  // The next job is the fence: the one worker thread ends the cancelled run before it,
  // so a result of the cancelled one would come first.
  rig.submit_file("next");
  ASSERT_TRUE(rig.settle());
  const auto results = rig.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, "Analyzed next (3 notes)");
}

TEST(AnalysisJobs, FailuresAndThrowsBecomeFailedResults) {
  Rig rig;
  rig.submit_file("fail");
  ASSERT_TRUE(rig.settle());
  rig.submit_file("throw");
  ASSERT_TRUE(rig.settle());
  // Both results stayed queued across the two settles and come out in submission order. A returned
  // error keeps its own text, while a thrown one gets a prefix before its message.
  const auto results = rig.results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].kind, AnalysisJobResult::Kind::Failed);
  EXPECT_EQ(results[0].text, ludmark::EngineError::invalid_input("bad file").text());
  EXPECT_EQ(results[1].kind, AnalysisJobResult::Kind::Failed);
  EXPECT_EQ(results[1].text, "vocal analysis failed: boom");
}

TEST(AnalysisJobs, SeventeenthUndrainedResultIsLost) {
  Rig rig;
  for (int i = 0; i < 17; ++i) {
    rig.submit_file("f" + std::to_string(i));
    // Each job settles before the next is submitted, since a newer submission would cancel the
    // older one and fewer than 17 results would arise.
    ASSERT_TRUE(rig.settle());
  }
  const auto results = rig.results();
  ASSERT_EQ(results.size(), 16u);
  // The queue keeps the oldest 16, f0 to f15, and the one that finds it full, f16, is lost.
  EXPECT_EQ(results.back().text, "Analyzed f15 (3 notes)");
}

TEST(AnalysisJobs, HostRateIsClampedForTheAnalysis) {
  struct Case {
    std::uint32_t host, expected;
  } cases[] = {{500000, 384000}, {4000, 8000}, {44100, 44100}};
  Rig rig;
  // The same jobs serve each case, so a rate changed in the shared record must reach the next
  // analysis without a new spawn. 500000 comes down to 384000, 4000 goes up to 8000, and 44100
  // passes unchanged.
  for (const Case& c : cases) {
    *rig.shared->sample_rate = c.host;
    rig.submit_file("rate");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.last_rate.load(), c.expected) << c.host;
  }
}

TEST(AnalysisJobs, TakeStartBelowZeroOrNotANumberStartsAtZero) {
  struct Case {
    double origin, expected;
  } cases[] = {{-1.5, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}, {2.5, 2.5}};
  Rig rig;
  for (const Case& c : cases) {
    AnalysisRequest r;
    // Submitting the captured-audio request directly lets each case choose its origin, NaN
    // included, without playing blocks.
    r.kind = AnalysisRequest::Kind::CapturedAudio;
    r.audio.samples = {0.1f, 0.2f};
    r.audio.origin = c.origin;
    rig.jobs->submit(std::move(r));
    ASSERT_TRUE(rig.settle());
    const auto results = rig.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].start_position, c.expected) << c.origin;
  }
}

TEST(AnalysisJobs, ThreadsCarryTwoDistinctNames) {
  // The names are 19 and 25 characters long and share their start: cutting both at 15 would give
  // "lmk-plugin-anal" twice. Linux keeps at most 15 characters of a thread name, so the shortening
  // has to preserve a difference.
  const std::string worker = base::os_thread_name("lmk-plugin-analysis");
  const std::string drain = base::os_thread_name("lmk-plugin-analysis-drain");
  EXPECT_NE(worker, drain);
  EXPECT_LE(worker.size(), 15u);
  EXPECT_LE(drain.size(), 15u);

  Rig rig;
  std::set<std::string> names;
  ASSERT_TRUE(wait_until([&] {
    // Cleared on each poll, so the names checked all come from one pass over the threads.
    names.clear();
    if (DIR* dir = opendir("/proc/self/task")) {
      while (dirent* entry = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // An entry with no readable comm, such as "." or a thread that has just ended, gives no
        // line and is skipped.
        if (std::getline(comm, name)) names.insert(name);
      }
      closedir(dir);
    }
    return names.count(worker) == 1 && names.count(drain) == 1;
  }));
}

}  // namespace
