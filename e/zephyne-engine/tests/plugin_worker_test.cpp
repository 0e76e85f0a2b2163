#include "zephyne/service/plugin_worker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gated_jobs.h"
#include "testing/finish_within.h"

namespace zephyne {
namespace {

using namespace std::chrono_literals;

// The worker's own threads ("zpy-…"): a sanitizer's helper thread, started whenever
// it likes, must not count.
std::size_t thread_count() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(entry.path() / "comm"), name);
    n += name.starts_with("zpy-") ? 1 : 0;
  }
  return n;
}

struct Rig {
  std::atomic<std::uint64_t> changes{0};
  std::atomic<std::uint64_t> schedules{0};
  GatedJobs jobs;
  std::unique_ptr<PluginWorker> worker = std::make_unique<PluginWorker>(
      std::make_shared<SharedOptions>(), changes, schedules, jobs.runner());

  void submit(const char* path) { worker->submit(HostStemRequest{path, 120.0}); }
};

TEST(PluginWorker, AWaitingRequestIsReplacedAndOnlyTheNewestOutcomeIsSent) {
  Rig rig;
  rig.jobs.shut();
  rig.submit("first");
  rig.jobs.wait_started(1);
  rig.submit("second");
  rig.submit("third");
  rig.jobs.release();
  yield_until([&] { return !rig.worker->busy(); });

  EXPECT_EQ(rig.jobs.runs(), (std::vector<std::string>{"first", "third"}));
  const std::vector<JobOutcome> outcomes = rig.worker->take_outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(std::get<JobSuccess>(outcomes[0]).score.title, "third");
  // The third job's schedule waits for the audio thread.
  const vst3::SharedPreviewSequence schedule = rig.worker->schedules().take();
  ASSERT_TRUE(schedule);
  EXPECT_EQ(schedule->notes.size(), 1u);
}

TEST(PluginWorker, ACancelledRunningJobSendsNothing) {
  Rig rig;
  rig.jobs.shut();
  rig.submit("cancelled");
  rig.jobs.wait_started(1);
  rig.worker->cancel();
  rig.jobs.release();
  // A later job's outcome is the first and only one on the channel.
  rig.submit("later");
  yield_until([&] { return !rig.worker->busy(); });
  const std::vector<JobOutcome> outcomes = rig.worker->take_outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(std::get<JobSuccess>(outcomes[0]).score.title, "later");
}

TEST(PluginWorker, AStoppedCaptureWithNothingCollectedEndsBusyWithoutAJob) {
  Rig rig;
  rig.worker->arm_capture(48000, 120.0, 4, 4);
  EXPECT_TRUE(rig.worker->capturing());
  EXPECT_TRUE(rig.worker->discard_capture());
  EXPECT_FALSE(rig.worker->discard_capture());
  rig.worker->arm_capture(48000, 120.0, 4, 4);
  EXPECT_TRUE(rig.worker->stop_capture());
  EXPECT_FALSE(rig.worker->stop_capture());
  yield_until([&] { return !rig.worker->busy(); });
  EXPECT_TRUE(rig.jobs.runs().empty());
  EXPECT_TRUE(rig.worker->take_outcomes().empty());
}

TEST(PluginWorker, DroppingItWithAFullResultChannelReturnsAndEndsBothThreads) {
  const std::size_t before = thread_count();
  auto rig = std::make_unique<Rig>();
  // Each thread names itself once it runs.
  yield_until([&] { return thread_count() == before + 2; });
  EXPECT_EQ(thread_count(), before + 2);
  // Sixteen outcomes fill the channel; the seventeenth job then waits to send.
  for (std::size_t i = 0; i < kResultCapacity; ++i) {
    rig->submit("job");
    yield_until([&] { return !rig->worker->busy(); });
  }
  rig->submit("blocked");
  rig->jobs.wait_started(kResultCapacity + 1);
  testing_support::finish_within("dropping the worker", 10s, [&] { rig.reset(); });
  // The drop joins both threads; the kernel releases a joined thread's task a moment
  // after the join wakes.
  yield_until([&] { return thread_count() == before; });
  EXPECT_EQ(thread_count(), before);
}

TEST(PluginWorker, ScheduleNumbersSkipZeroWhenTheCounterWraps) {
  std::atomic<std::uint64_t> counter{UINT64_MAX};
  EXPECT_EQ(take_schedule_number(counter), 1u);
  EXPECT_EQ(take_schedule_number(counter), 2u);
  EXPECT_EQ(counter.load(), 2u);
}

}  // namespace
}  // namespace zephyne
