/*
 * Tests the progress cell, the mapping of its stages onto a job's progress, and the cancellation
 * check. AnalysisProgress holds a stage with a fraction and tells its listener about changes;
 * install_job_progress ties such a cell to a job.
 */
#include "dovrel/service/analysis_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace dovrel {
namespace {

TEST(AnalysisProgress, StagesTwoAndThreeMapOntoTheJob) {
  struct Case {
    std::uint8_t stage;
    float fraction;
    std::uint8_t job_stage;
    float job_fraction;  // < 0: nothing forwarded
  };
  // Stage 2 from 0.45 to 0.85 is stretched to 0 to 0.85, so 0.65, half way, gives 0.425. Stage 3
  // ends at 0.94, short of a full job, and stage 1 sends nothing.
  const Case cases[] = {{2, 0.45f, 2, 0.0f},  {2, 0.65f, 2, 0.425f}, {2, 0.85f, 2, 0.85f},
                        {3, 0.85f, 3, 0.85f}, {3, 1.0f, 3, 0.94f},   {1, 0.5f, 0, -1.0f}};
  for (const Case& c : cases) {
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress job(changes);
    forward_job_progress(c.stage, c.fraction, job);
    const auto snap = job.snapshot();
    if (c.job_fraction < 0.0f) {
      // The counter proves that the job wasn't touched, which a zero snapshot alone couldn't show.
      EXPECT_EQ(changes.load(), 0u) << int(c.stage);
      continue;
    }
    EXPECT_EQ(snap.stage, c.job_stage);
    EXPECT_NEAR(snap.fraction, c.job_fraction, 1e-3f) << int(c.stage) << " " << c.fraction;
  }
}

TEST(AnalysisProgress, ListenerHearsChangesOnceAndMayReadTheCell) {
  AnalysisProgress cell;
  int calls = 0;
  std::pair<std::uint8_t, float> seen{};
  cell.set_listener([&] {
    ++calls;
    seen = cell.get();  // would deadlock if called under the lock
  });
  // Installing the listener already calls it once, before a value is set.
  EXPECT_EQ(calls, 1);
  cell.set(2, 0.5f);
  cell.set(2, 0.5f);
  // Two equal calls to set count as one change.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen, (std::pair<std::uint8_t, float>{2, 0.5f}));
  cell.set(3, 0.5f);
  EXPECT_EQ(calls, 3);
  cell.set(3, 1.7f);
  EXPECT_EQ(cell.get().second, 1.0f);
  cell.set(3, -0.2f);
  EXPECT_EQ(cell.get().second, 0.0f);
  cell.set(3, NAN);
  // Fractions are clamped to 0 to 1, but NaN is kept as it is.
  EXPECT_TRUE(std::isnan(cell.get().second));
}

TEST(AnalysisProgress, InstalledJobFollowsTheCell) {
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress job(changes);
  AnalysisProgress cell;
  install_job_progress(cell, job);
  cell.set(2, 0.65f);
  EXPECT_NEAR(job.snapshot().fraction, 0.425f, 1e-3f);
  cell.set(2, 0.45f);  // the job never goes back
  EXPECT_NEAR(job.snapshot().fraction, 0.425f, 1e-3f);
}

TEST(CheckCancelled, SetTokenGivesTheEngineText) {
  pcm::CancelToken token;
  EXPECT_TRUE(check_cancelled(token).has_value());
  token.cancel();
  ASSERT_FALSE(check_cancelled(token).has_value());
  EXPECT_EQ(check_cancelled(token).error(), "Operation cancelled.");
}

}  // namespace
}  // namespace dovrel
