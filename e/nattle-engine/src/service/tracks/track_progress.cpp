/*
 * Stores a job's progress, notifies a listener at most once every 40 ms, and tells the job whether
 * it was cancelled.
 */
#include "nattle/service/tracks/track_progress.h"

#include <mutex>

namespace nattle {

void ProgressCell::set_notifier(Notifier notifier) {
  std::unique_lock lock(notifier_lock_);
  notifier_ = std::move(notifier);
}

void ProgressCell::notify() const {
  std::shared_lock lock(notifier_lock_);
  if (notifier_) notifier_();
}

bool report_progress(ProgressCell& cell, ProgressThrottle& throttle, float value) {
  cell.set_progress(value);
  const auto now = throttle.now();
  // Only the notification is held back; the value above is already stored.
  if (now - throttle.last >= std::chrono::milliseconds(40)) {
    cell.notify();
    throttle.last = now;
  }
  return cell.cancelled();
}

}  // namespace nattle
