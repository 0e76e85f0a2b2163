/*
 * Passes a schedule between threads through one pending slot and collects used schedules in a
 * fixed set of retired slots. publish and take share the first mutex, retire and free_retired the
 * second; take and retire only try their lock, so they never wait.
 */
#include "vst3/schedule_hand_off.h"

#include <algorithm>
#include <utility>

namespace vst3 {

void ScheduleHandOff::publish(SharedSchedule schedule) {
  SharedSchedule older;  // freed after the lock is released
  std::lock_guard lock(pending_mutex_);
  older = std::exchange(pending_, std::move(schedule));
}

void ScheduleHandOff::discard_pending() {
  publish(nullptr);
}

// A null result means either that nothing is pending or that the lock was busy; in the second case
// the schedule stays pending for a later call.
SharedSchedule ScheduleHandOff::take() noexcept {
  std::unique_lock lock(pending_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return nullptr;
  return std::exchange(pending_, nullptr);
}

void ScheduleHandOff::retire(SharedSchedule schedule) noexcept {
  if (!schedule) return;
  std::unique_lock lock(retired_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (SharedSchedule& slot : retired_) {
    if (!slot) {
      slot = std::move(schedule);
      return;
    }
  }
}

void ScheduleHandOff::free_retired() {
  // Declared before the lock, so it is destroyed after the unlock and the schedules are released
  // outside the mutex.
  std::array<SharedSchedule, kRetiredSlots> freed;
  std::lock_guard lock(retired_mutex_);
  freed.swap(retired_);
}

std::size_t ScheduleHandOff::retired_count() {
  std::lock_guard lock(retired_mutex_);
  return static_cast<std::size_t>(std::count_if(
      retired_.begin(), retired_.end(), [](const SharedSchedule& s) { return s != nullptr; }));
}

}  // namespace vst3
