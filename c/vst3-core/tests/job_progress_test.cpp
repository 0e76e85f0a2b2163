/*
 * Drives JobProgress through a caller-owned atomic counter that it raises on updates, and reads
 * the result back through snapshot(). The first two tests use one thread to pin down how values
 * are limited and counted. The last lets a worker write while the main thread reads.
 */
#include "vst3/job_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

using vst3::JobProgress;

TEST(JobProgress, FractionOnlyRisesWithinAJob) {
  std::atomic<std::uint64_t> changes{0};
  JobProgress progress(changes);
  EXPECT_FALSE(progress.snapshot().fraction_known);
  progress.set_fraction(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(progress.snapshot().fraction_known);
  EXPECT_EQ(changes.load(), 1u);  // still counted as an update
  // Below 0 is clamped to 0 and, unlike NaN, makes the fraction known.
  progress.set_fraction(-1.0f);
  EXPECT_TRUE(progress.snapshot().fraction_known);
  EXPECT_EQ(progress.snapshot().fraction, 0.0f);
  progress.set_fraction(0.5f);
  progress.set_fraction(0.3f);
  EXPECT_EQ(progress.snapshot().fraction, 0.5f);
  progress.set_fraction(2.0f);
  EXPECT_EQ(progress.snapshot().fraction, 1.0f);
  // After the reset the old 0.5 no longer holds the value up, so 0.3, ignored above, is now taken.
  progress.reset();
  EXPECT_FALSE(progress.snapshot().fraction_known);
  progress.set_fraction(0.3f);
  EXPECT_FLOAT_EQ(progress.snapshot().fraction, 0.3f);
}

TEST(JobProgress, StagesAndChangeCounter) {
  std::atomic<std::uint64_t> changes{0};
  JobProgress progress(changes);
  progress.set_stage_and_fraction(3, 0.92f);
  EXPECT_EQ(changes.load(), 1u);  // once for both halves
  auto s = progress.snapshot();
  EXPECT_EQ(s.stage, 3);
  EXPECT_FLOAT_EQ(s.fraction, 0.92f);
  EXPECT_GE(s.elapsed_seconds, 0.0f);
  progress.set_stage(7);
  EXPECT_EQ(progress.snapshot().stage, 0);  // beyond the meaningful stages
  EXPECT_EQ(changes.load(), 2u);
}

TEST(JobProgress, WorkerAndEditorRunTogether) {
  std::atomic<std::uint64_t> changes{0};
  JobProgress progress(changes);
  std::thread worker([&] {
    for (int i = 0; i <= 1000; ++i) progress.set_stage_and_fraction(i % 5, i / 1000.0f);
  });
  float last = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    // The worker may not have written yet, so an unknown fraction is skipped.
    const auto s = progress.snapshot();
    if (s.fraction_known) {
      EXPECT_GE(s.fraction, last);
      last = s.fraction;
    }
  }
  // Joining first makes the last of the 1001 updates visible.
  worker.join();
  EXPECT_EQ(progress.snapshot().fraction, 1.0f);
  EXPECT_EQ(changes.load(), 1001u);
}

}  // namespace
