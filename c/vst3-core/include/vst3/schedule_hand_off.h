#pragma once
// The hand-over of playback schedules between a plug-in's worker threads and its
// audio thread: one pending slot the worker fills and the audio thread empties by
// try-lock, and 16 retired slots where the audio thread parks the schedule it
// replaced so that a worker thread, not the audio thread, frees it.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>

#include "vst3/preview_player.h"

namespace vst3 {

using SharedSchedule = std::shared_ptr<const PreviewSequence>;

class ScheduleHandOff {
 public:
  static constexpr std::size_t kRetiredSlots = 16;

  // Replaces (and frees) a schedule the audio thread has not taken yet. [worker]
  void publish(SharedSchedule schedule);
  // Drops a pending schedule that a newer one published elsewhere replaces. [ui thread]
  void discard_pending();
  // The pending schedule, or null when the slot is empty or busy. [audio thread]
  SharedSchedule take() noexcept;
  // Parks a replaced schedule in the first free retired slot; when the list is busy
  // or full the reference is released here. [audio thread]
  void retire(SharedSchedule schedule) noexcept;
  // Frees every retired schedule. [worker]
  void free_retired();
  // How many retired slots are in use. [any thread]
  std::size_t retired_count();

 private:
  std::mutex pending_mutex_;
  SharedSchedule pending_;  // under pending_mutex_
  std::mutex retired_mutex_;
  std::array<SharedSchedule, kRetiredSlots> retired_{};  // under retired_mutex_
};

}  // namespace vst3
