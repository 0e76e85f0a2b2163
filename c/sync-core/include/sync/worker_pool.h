#pragma once
// WorkerPool: a fixed set of named threads that run batches of indexed tasks.
// A caller outside the pool hands a batch over and waits; a caller that is one of
// the pool's own threads (a task starting a nested batch) takes part in the batch
// itself, so nesting never waits for a free thread and never deadlocks. Tasks of
// a batch are claimed in index order. A task's exception is caught on the thread
// that ran it; the batch still runs to its end and the exception of the lowest
// index is rethrown to the caller.
//
// Process-wide pools cannot carry per-owner thread names or thread counts, which
// is why the owner makes its own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace channel {

class WorkerPool {
 public:
  // `threads` threads named `name_prefix` followed by their index from 0. The
  // system's error when a thread cannot be started (the threads already started
  // are ended again). [any thread]
  static std::expected<std::unique_ptr<WorkerPool>, std::error_code> create(
      std::uint64_t threads, const std::string& name_prefix);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the batches in flight, then ends the threads. Not from a pool thread.
  ~WorkerPool();

  std::uint64_t threads() const noexcept { return threads_.size(); }

  // Whether the calling thread is one of this pool's threads. [any thread]
  bool owns_current_thread() const noexcept;

  // Runs task(0) … task(count − 1) and returns when all have finished. [any thread]
  void run(std::uint64_t count, const std::function<void(std::uint64_t)>& task);

  // Fork-join: `first` runs on the pool thread that runs the join, `second` may be
  // taken by another pool thread. A caller outside the pool waits for both; the
  // exception of `first`, else of `second`, is rethrown. [any thread]
  void join(const std::function<void()>& first, const std::function<void()>& second);

  // task(i) for every i, returned in index order. [any thread]
  template <class R>
  std::vector<R> map(std::uint64_t count, const std::function<R(std::uint64_t)>& task) {
    std::vector<std::optional<R>> slots(count);
    run(count, [&](std::uint64_t i) { slots[i].emplace(task(i)); });
    std::vector<R> out;
    out.reserve(count);
    for (auto& slot : slots) out.push_back(std::move(*slot));
    return out;
  }

 private:
  struct Batch;
  WorkerPool() = default;
  void work_loop();
  // Claims and runs tasks of `batch` until none is left to claim.
  void help(Batch& batch);
  void wait_for(Batch& batch);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;  // guarded by mutex_: batches with unclaimed tasks
  bool stopping_ = false;                     // guarded by mutex_
};

}  // namespace channel
