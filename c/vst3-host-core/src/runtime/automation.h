#pragma once
// Automation lanes of a chunk: their validation, how far a sub-block may reach so that
// no parameter queue overflows, the queues each sub-block gets; and the path of the
// editor's edits from the component handler to the first sub-block of a chunk.
// [the render's thread: nothing here allocates, locks for long or waits]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "com/component_handler.h"
#include "com/params.h"
#include "vst3host/automation.h"
#include "vst3host/host_error.h"
#include "vst3host/midi_mapping.h"

namespace vst3host {

// A chunk's lanes read the same way whatever their form.
class LaneView {
 public:
  explicit LaneView(const AutomationLanes& lanes) noexcept : lanes_(lanes) {}

  std::size_t size() const noexcept;
  std::uint32_t id(std::size_t lane) const noexcept;
  // A packed lane whose range lies outside its point list has no points here;
  // validation refuses such lanes.
  std::span<const AutomationPoint> points(std::size_t lane) const noexcept;
  bool packed_range_valid(std::size_t lane) const noexcept;
  // Whether `id` has a lane (bisection; the lanes are validated to be sorted).
  bool has(std::uint32_t id) const noexcept;

 private:
  const AutomationLanes& lanes_;
};

// Every check before a chunk, in order; the first failure.
std::expected<void, ParameterQueueError> validate_lanes(const LaneView& lanes, std::uint64_t frames,
                                                        std::size_t limit) noexcept;

// The value of a lane at chunk frame `x`: straight lines between its points, the last
// point's value after it.
double lane_value(std::span<const AutomationPoint> points, std::uint64_t x) noexcept;

// The end of a sub-block starting at `start` (at most `end`) that keeps every lane's
// queue within its 32 points.
std::uint64_t automation_cut(const LaneView& lanes, std::uint64_t start,
                             std::uint64_t end) noexcept;

// One queue per lane for the sub-block [start, end): its value at the first frame, its
// points inside, and its value at the last frame when that differs. False when a
// queue cannot be written.
bool write_automation(HostParameterChanges& changes, const LaneView& lanes, std::uint64_t start,
                      std::uint64_t end) noexcept;

// The instance's own list of edits waiting for the next chunk.
class PendingEdits {
 public:
  static constexpr std::size_t kCapacity = 4096;
  PendingEdits() { edits_.reserve(kCapacity); }  // [any thread] but the audio thread

  // Moves what fits from the handler, without waiting for its lock.
  void collect(ComponentHandler& handler) noexcept;
  // Writes every pending edit into the first sub-block (ending at chunk frame `end`)
  // and empties the list. Edits of parameters with a lane in the chunk, or with a
  // mapped controller change at chunk frame 0, are dropped.
  void deliver(HostParameterChanges& changes, const LaneView& lanes,
               std::span<const MappedChange> mapped, std::uint64_t end,
               std::size_t budget) noexcept;

  // Appends an edit of the host's own; false (nothing added) when the list is full.
  bool push(const HostEdit& edit) noexcept {
    if (edits_.size() >= kCapacity) return false;
    edits_.push_back(edit);  // within the reserved capacity: never allocates
    return true;
  }
  void clear() noexcept { edits_.clear(); }
  std::size_t size() const noexcept { return edits_.size(); }

 private:
  std::vector<HostEdit> edits_;
};

}  // namespace vst3host
