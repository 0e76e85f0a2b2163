#include "sync/worker_pool.h"

#include <algorithm>

#include "base/thread_name.h"

namespace channel {

namespace {
// The pool whose thread this is; null on every other thread.
thread_local const WorkerPool* t_owner = nullptr;
}  // namespace

struct WorkerPool::Batch {
  std::uint64_t count = 0;
  const std::function<void(std::uint64_t)>* task = nullptr;
  std::uint64_t next = 0;  // guarded by the pool's mutex: the first unclaimed index
  std::mutex mutex;
  std::condition_variable finished;
  std::uint64_t done = 0;                  // guarded by mutex
  std::vector<std::exception_ptr> errors;  // one per index, written by its runner

  void run_one(std::uint64_t i) {
    try {
      (*task)(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (++done == count) finished.notify_all();
  }
};

std::expected<std::unique_ptr<WorkerPool>, std::error_code> WorkerPool::create(
    std::uint64_t threads, const std::string& name_prefix) {
  std::unique_ptr<WorkerPool> pool(new WorkerPool());
  try {
    pool->threads_.reserve(threads);
    for (std::uint64_t i = 0; i < threads; ++i) {
      std::string name = name_prefix + std::to_string(i);
      WorkerPool* raw = pool.get();
      pool->threads_.emplace_back([raw, name = std::move(name)] {
        base::set_current_thread_name(name);
        t_owner = raw;
        raw->work_loop();
      });
    }
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());  // the destructor ends the threads already started
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkerPool::owns_current_thread() const noexcept {
  return t_owner == this;
}

void WorkerPool::work_loop() {
  for (;;) {
    std::shared_ptr<Batch> batch;
    std::uint64_t index = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and nothing left
      batch = queue_.front();
      index = batch->next++;
      if (batch->next == batch->count) queue_.pop_front();
    }
    batch->run_one(index);
  }
}

void WorkerPool::help(Batch& batch) {
  for (;;) {
    std::uint64_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (batch.next >= batch.count) return;
      index = batch.next++;
      if (batch.next == batch.count) {
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [&](const std::shared_ptr<Batch>& b) { return b.get() == &batch; });
        if (it != queue_.end()) queue_.erase(it);
      }
    }
    batch.run_one(index);
  }
}

void WorkerPool::wait_for(Batch& batch) {
  std::unique_lock<std::mutex> lock(batch.mutex);
  batch.finished.wait(lock, [&] { return batch.done == batch.count; });
}

void WorkerPool::run(std::uint64_t count, const std::function<void(std::uint64_t)>& task) {
  if (count == 0) return;
  auto batch = std::make_shared<Batch>();
  batch->count = count;
  batch->task = &task;
  batch->errors.resize(count);
  const bool inside = owns_current_thread();
  // A pool thread keeps the first task for itself, so a fork-join's first branch
  // stays on the thread that forked it.
  batch->next = inside ? 1 : 0;
  if (batch->next < count) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(batch);
    }
    wake_.notify_all();
  }
  if (inside) {
    batch->run_one(0);
    help(*batch);
  }
  wait_for(*batch);
  // The last owner of the batch may be a pool thread that has not yet let go of
  // it. Every caught exception is taken out and released here, on the caller, so
  // that no exception object is freed by a pool thread while the caller still
  // reads it (exception reference counts live in the uninstrumented runtime).
  std::exception_ptr lowest;
  for (auto& error : batch->errors) {
    if (error && !lowest) lowest = std::move(error);
    error = nullptr;
  }
  if (lowest) std::rethrow_exception(std::move(lowest));
}

void WorkerPool::join(const std::function<void()>& first, const std::function<void()>& second) {
  if (!owns_current_thread()) {
    // The whole join runs on a pool thread, so that both branches are inside.
    run(1, [&](std::uint64_t) { join(first, second); });
    return;
  }
  run(2, [&](std::uint64_t i) { i == 0 ? first() : second(); });
}

}  // namespace channel
