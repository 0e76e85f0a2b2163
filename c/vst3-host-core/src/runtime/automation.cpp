/*
 * Checks automation lanes and turns them into parameter queues for sub-blocks, and merges the
 * editor's pending edits into the first of these. LaneView hides whether lanes come as a list or
 * packed into one shared point buffer. validate_lanes has to succeed first: the lookups, the
 * interpolation and the bisection rely on sorted ids and on a point at offset 0 in each lane.
 * automation_cut then limits a sub-block's end, and write_automation fills the queues for that
 * range.
 */
#include "runtime/automation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "runtime/midiinput.h"

namespace vst3host {

namespace {

// The first point after chunk frame `x`.
std::size_t first_after(std::span<const AutomationPoint> points, std::uint64_t x) noexcept {
  // The result is also the number of points at or before `x`, so the point in force at `x` has the
  // index one below it.
  const auto it =
      std::upper_bound(points.begin(), points.end(), x,
                       [](std::uint64_t v, const AutomationPoint& p) { return v < p.offset; });
  return static_cast<std::size_t>(it - points.begin());
}

std::unexpected<ParameterQueueError> fail(ParameterQueueError e) {
  return std::unexpected(std::move(e));
}

}  // namespace

std::size_t LaneView::size() const noexcept {
  if (const auto* list = std::get_if<std::span<const AutomationLane>>(&lanes_)) return list->size();
  return std::get<PackedAutomation>(lanes_).lanes.size();
}

std::uint32_t LaneView::id(std::size_t lane) const noexcept {
  if (const auto* list = std::get_if<std::span<const AutomationLane>>(&lanes_))
    return (*list)[lane].id;
  return std::get<PackedAutomation>(lanes_).lanes[lane].id;
}

bool LaneView::packed_range_valid(std::size_t lane) const noexcept {
  const auto* packed = std::get_if<PackedAutomation>(&lanes_);
  if (packed == nullptr) return true;
  const PackedLane& l = packed->lanes[lane];
  // Testing first <= end as well keeps the unsigned length l.end - l.first in points() from
  // wrapping around.
  return l.first <= l.end && l.end <= packed->points.size();
}

std::span<const AutomationPoint> LaneView::points(std::size_t lane) const noexcept {
  if (const auto* list = std::get_if<std::span<const AutomationLane>>(&lanes_))
    return (*list)[lane].points;
  if (!packed_range_valid(lane)) return {};
  const PackedAutomation& packed = std::get<PackedAutomation>(lanes_);
  const PackedLane& l = packed.lanes[lane];
  return packed.points.subspan(l.first, l.end - l.first);
}

bool LaneView::has(std::uint32_t id) const noexcept {
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (this->id(mid) < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The loop leaves `lo` at the first lane whose id is not below `id`, or at size() when there is
  // none; hence the bounds test before the read.
  return lo < size() && this->id(lo) == id;
}

std::expected<void, ParameterQueueError> validate_lanes(const LaneView& lanes, std::uint64_t frames,
                                                        std::size_t limit) noexcept {
  if (lanes.size() > limit) return fail(ParameterQueueError::LanesExceedLimit{lanes.size(), limit});
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    const std::uint32_t id = lanes.id(l);
    // Comes before the points are read: points() returns an empty span for a bad range, which
    // would otherwise be reported as a missing initial point.
    if (!lanes.packed_range_valid(l)) return fail(ParameterQueueError::PointRangeOutsideBuffer{id});
    if (l > 0 && id <= lanes.id(l - 1)) return fail(ParameterQueueError::ParameterOutOfOrder{id});
    const auto points = lanes.points(l);
    if (points.empty() || points[0].offset != 0)
      return fail(ParameterQueueError::MissingInitialPoint{id});
    for (std::size_t i = 0; i < points.size(); ++i) {
      const AutomationPoint& p = points[i];
      if (p.offset >= frames)
        return fail(ParameterQueueError::PointOutsideBlock{id, p.offset, frames});
      if (i > 0 && p.offset <= points[i - 1].offset)
        return fail(ParameterQueueError::SampleNotIncreasing{id, p.offset});
      // Written as a negated range test so that NaN fails too, because its comparisons are false.
      // Finite values outside 0 to 1 get the same error.
      if (!(p.value >= 0.0 && p.value <= 1.0))
        return fail(ParameterQueueError::NonFiniteValue{id, p.offset});
    }
  }
  return {};
}

double lane_value(std::span<const AutomationPoint> points, std::uint64_t x) noexcept {
  const std::size_t after = first_after(points, x);
  // Needs a point at or before `x`, which the mandatory point at offset 0 provides; on an empty
  // lane the index would wrap.
  const AutomationPoint& p = points[after - 1];
  if (after == points.size() || x == p.offset) return p.value;
  const AutomationPoint& q = points[after];
  // Between (0, 0.0) and (100, 1.0), x = 25 gives 0.0 + 1.0 * 25 / 100 = 0.25. The divisor is not
  // zero because offsets strictly increase.
  return p.value + (q.value - p.value) * static_cast<double>(x - p.offset) /
                       static_cast<double>(q.offset - p.offset);
}

std::uint64_t automation_cut(const LaneView& lanes, std::uint64_t start,
                             std::uint64_t end) noexcept {
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    const auto points = lanes.points(l);
    const std::size_t k = first_after(points, start);
    // The start point, at most 31 inner points, and no closing point: the 31st inner
    // point then lies on the last frame.
    if (k + 30 < points.size()) end = std::min(end, points[k + 30].offset + 1);
  }
  return end;
}

bool write_automation(HostParameterChanges& changes, const LaneView& lanes, std::uint64_t start,
                      std::uint64_t end) noexcept {
  // Requires end > start; an empty range would make `last` fall before the start, or wrap at 0.
  const std::uint64_t last = end - 1;
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    const auto points = lanes.points(l);
    std::array<QueuePoint, HostParamQueue::kCapacity + 2> queue;
    std::size_t n = 0;
    const double vs = lane_value(points, start);
    const double vl = lane_value(points, last);
    queue[n++] = QueuePoint{0, vs};
    double g = vs;
    for (std::size_t i = first_after(points, start); i < points.size() && points[i].offset <= last;
         ++i) {
      if (n == queue.size()) return false;
      queue[n++] = QueuePoint{static_cast<std::int32_t>(points[i].offset - start), points[i].value};
      g = points[i].value;
    }
    // A last frame between two points needs its own interpolated point: for (0, 0.0) and (100,
    // 1.0) cut to [0, 50), 0.49 is added at offset 49. When a point already sits on the last
    // frame, lane_value returns its stored value, so the bits match and no second entry is made
    // for that offset.
    if (std::bit_cast<std::uint64_t>(vl) != std::bit_cast<std::uint64_t>(g)) {
      if (n == queue.size()) return false;
      queue[n++] = QueuePoint{static_cast<std::int32_t>(last - start), vl};
    }
    if (!changes.write_queue(lanes.id(l), std::span(queue.data(), n))) return false;
  }
  return true;
}

void PendingEdits::collect(ComponentHandler& handler) noexcept {
  handler.take_edits(edits_, kCapacity - edits_.size());
}

void PendingEdits::deliver(HostParameterChanges& changes, const LaneView& lanes,
                           std::span<const MappedChange> mapped, std::uint64_t end,
                           std::size_t budget) noexcept {
  // Needs end >= 1. The bound is capped at the int32 maximum so that the narrowing of the clamped
  // offset below cannot overflow.
  const std::int64_t latest = static_cast<std::int64_t>(
      std::min<std::uint64_t>(end - 1, std::numeric_limits<std::int32_t>::max()));
  for (const HostEdit& edit : edits_) {
    // Automation, and a controller at the chunk's first frame, win over the editor.
    if (lanes.has(edit.id) || has_change_at_zero(mapped, edit.id)) continue;
    const auto offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(edit.offset, 0, latest));
    changes.write_edit(edit.id, offset, edit.value, budget);
  }
  // Skipped edits go too, so they do not resurface in a later chunk. Clearing keeps the reserved
  // capacity, which lets later edits be appended without allocating.
  edits_.clear();
}

}  // namespace vst3host
