/*
 * Exercises a worker pool from outside and inside its own threads: naming, indexed batches,
 * nesting, two-way joins, exceptions and concurrent callers. Tasks record what happened in atomics
 * or locals captured by reference, and the assertions read those after run or join returns. The
 * tests therefore depend on both calls blocking until their tasks have finished. Each test builds
 * its own pools through one helper.
 */
#include "sync/worker_pool.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using channel::WorkerPool;

namespace {

std::unique_ptr<WorkerPool> make_pool(std::uint64_t threads) {
  auto pool = WorkerPool::create(threads, "pool-test-");
  EXPECT_TRUE(pool.has_value());
  return std::move(*pool);
}

// Linux lists one directory per thread of the process under /proc/self/task, and its comm file
// holds the thread's name. A thread that exits during the walk just makes the read fail and is
// skipped. Equal names collapse in the set.
std::set<std::string> thread_names() {
  std::set<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

TEST(WorkerPool, ThreadsCarryTheirIndexedNames) {
  auto pool = make_pool(3);
  ASSERT_EQ(pool->threads(), 3u);
  // Names are set by each thread as it starts: give them a moment.
  std::set<std::string> names;
  // At most 200 tries of 5 ms, so about one second; after that the expectations below name
  // whichever thread is missing.
  for (int tries = 0; tries < 200; ++tries) {
    names = thread_names();
    if (names.count("pool-test-0") && names.count("pool-test-1") && names.count("pool-test-2"))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const char* name : {"pool-test-0", "pool-test-1", "pool-test-2"})
    EXPECT_EQ(names.count(name), 1u) << name;
  // Indexes start at 0, so a pool of three must stop at suffix 2.
  EXPECT_EQ(names.count("pool-test-3"), 0u);
}

TEST(WorkerPool, RunsEveryTaskOnceAndMapsInIndexOrder) {
  auto pool = make_pool(4);
  for (std::uint64_t count : {0u, 1u, 2u, 7u, 100u}) {
    // Sized up front because atomics cannot be moved when a vector grows. With count 0 the vector
    // is empty, and the batch must return without calling the task.
    std::vector<std::atomic<int>> runs(count);
    pool->run(count, [&](std::uint64_t i) { runs[i].fetch_add(1); });
    for (std::uint64_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
  }
  const auto squares = pool->map<std::uint64_t>(50, [](std::uint64_t i) { return i * i; });
  ASSERT_EQ(squares.size(), 50u);
  for (std::uint64_t i = 0; i < 50; ++i) EXPECT_EQ(squares[i], i * i);
}

TEST(WorkerPool, TasksRunOnPoolThreadsWhichKnowThemselves) {
  auto pool = make_pool(2);
  EXPECT_FALSE(pool->owns_current_thread());
  auto other = make_pool(1);
  std::atomic<int> inside{0}, inside_other{0};
  pool->run(8, [&](std::uint64_t) {
    // The bool adds 0 or 1, so eight tasks on this pool's threads give 8 here and 0 for the other
    // pool.
    inside += pool->owns_current_thread();
    inside_other += other->owns_current_thread();
  });
  EXPECT_EQ(inside.load(), 8);
  EXPECT_EQ(inside_other.load(), 0);
}

TEST(WorkerPool, NestedBatchesFinishEvenOnOneThread) {
  // The only pool thread runs the outer task; the inner batch must be run by that
  // same thread instead of waiting for a free one.
  for (std::uint64_t threads : {1u, 3u}) {
    auto pool = make_pool(threads);
    std::atomic<int> inner{0};
    pool->run(3, [&](std::uint64_t) {
      pool->run(5,
                [&](std::uint64_t) { pool->run(2, [&](std::uint64_t) { inner.fetch_add(1); }); });
    });
    // 3 outer tasks x 5 middle x 2 inner = 30 increments.
    EXPECT_EQ(inner.load(), 30) << threads;
  }
}

TEST(WorkerPool, JoinKeepsTheFirstBranchOnTheForkingThread) {
  auto pool = make_pool(2);
  std::thread::id forking, first, second;
  std::atomic<bool> second_inside{false};
  pool->run(1, [&](std::uint64_t) {
    forking = std::this_thread::get_id();
    pool->join([&] { first = std::this_thread::get_id(); },
               [&] {
                 second = std::this_thread::get_id();
                 second_inside = pool->owns_current_thread();
               });
  });
  EXPECT_EQ(first, forking);
  EXPECT_TRUE(second_inside.load());

  // From outside the pool, both branches still run on pool threads.
  std::atomic<int> inside{0};
  pool->join([&] { inside += pool->owns_current_thread(); },
             [&] { inside += pool->owns_current_thread(); });
  EXPECT_EQ(inside.load(), 2);
}

TEST(WorkerPool, LowestFailingIndexIsRethrownAfterEveryTaskRan) {
  auto pool = make_pool(3);
  std::atomic<int> ran{0};
  try {
    pool->run(6, [&](std::uint64_t i) {
      ran.fetch_add(1);
      // Two tasks throw, and index 3 may well do so first in time. The expected message is still
      // that of index 1, so the choice must not depend on scheduling.
      if (i == 3) throw std::runtime_error("three");
      if (i == 1) throw std::runtime_error("one");
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "one");
  }
  EXPECT_EQ(ran.load(), 6);
  try {
    pool->join([] {}, [] { throw std::runtime_error("second"); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "second");
  }
  // The pool keeps working.
  EXPECT_EQ(pool->map<int>(3, [](std::uint64_t i) { return int(i) + 1; }),
            (std::vector<int>{1, 2, 3}));
}

TEST(WorkerPool, SeveralOutsideCallersShareThePool) {
  auto pool = make_pool(3);
  std::atomic<std::uint64_t> sum{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        pool->run(10, [&](std::uint64_t i) { sum.fetch_add(i); });
    });
  for (auto& t : callers) t.join();
  // Each batch adds 0 + 1 + ... + 9 = 45, and four callers run 20 batches each, giving 3600.
  EXPECT_EQ(sum.load(), 4u * 20u * 45u);
}

}  // namespace
