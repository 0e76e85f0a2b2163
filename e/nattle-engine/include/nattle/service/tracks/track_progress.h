#pragma once
// The progress cell shared by the engine's worker and the editor, and the
// throttle that limits repaint notifications to one per 40 ms while a job runs.

#include <atomic>
#include <chrono>
#include <functional>
#include <shared_mutex>

namespace nattle {

class ProgressCell {
 public:
  using Notifier = std::function<void()>;

  // [worker] Fraction 0..1 of the running job.
  void set_progress(float value) noexcept { progress_.store(value, std::memory_order_relaxed); }
  // [any thread]
  float progress() const noexcept { return progress_.load(std::memory_order_relaxed); }
  // [ui thread] Asks the running job to stop at its next report.
  void set_cancel(bool cancel) noexcept { cancel_.store(cancel, std::memory_order_relaxed); }
  // [any thread]
  bool cancelled() const noexcept { return cancel_.load(std::memory_order_relaxed); }
  // [ui thread] Called to make the editor repaint; an empty function removes it.
  void set_notifier(Notifier notifier);
  // [worker] Calls the notifier, when one is set, under the read lock.
  void notify() const;

 private:
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> cancel_{false};
  mutable std::shared_mutex notifier_lock_;
  Notifier notifier_;
};

// The instant of a job's last notification, on a clock the caller may replace
// (tests step it by hand).
struct ProgressThrottle {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Clock now = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point last = now();
};

// Stores `value`, notifies when 40 ms or more passed since the last notification
// (restarting the throttle), then answers whether the job must stop. [worker]
bool report_progress(ProgressCell& cell, ProgressThrottle& throttle, float value);

}  // namespace nattle
