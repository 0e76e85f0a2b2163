/*
 * Turns a chunk's controller events into parameter steps that fit the host's queues.
 * map_controllers builds one list sorted by parameter and offset, and the other functions depend
 * on that order to find a parameter's changes as one contiguous group. For each sub-block,
 * controller_cut first settles the end and write_controllers then writes the points up to it, so
 * both must count hold points by the same rule, needs_hold.
 */
#include "runtime/midiinput.h"

#include <algorithm>
#include <array>

#include "runtime/sort.h"

namespace vst3host {

// Both buffers get their full size here and mapping stops at the limit, so filling and sorting the
// list need no allocation later. The scratch space serves the sort.
MappedChanges::MappedChanges(std::size_t limit) : limit_(limit) {
  list_.reserve(limit);
  scratch_.resize(limit);
}

namespace {

constexpr std::uint64_t kMaxQueueCost = HostParamQueue::kCapacity;

std::unexpected<Vst3HostError> fail(Vst3HostError e) {
  return std::unexpected(std::move(e));
}

// The end of the run of changes of the parameter that starts at `first`.
std::size_t group_end(std::span<const MappedChange> changes, std::size_t first) noexcept {
  // `first` must be a valid index; a group then holds at least one change.
  std::size_t end = first + 1;
  while (end < changes.size() && changes[end].parameter == changes[first].parameter) ++end;
  return end;
}

// The first change of the group [first, end) at or after `start`.
std::size_t first_at_or_after(std::span<const MappedChange> changes, std::size_t first,
                              std::size_t end, std::uint64_t start) noexcept {
  // The result is an index into the whole list, and equals `end` when the group has no change that
  // late.
  const auto it =
      std::lower_bound(changes.begin() + static_cast<std::ptrdiff_t>(first),
                       changes.begin() + static_cast<std::ptrdiff_t>(end), start,
                       [](const MappedChange& c, std::uint64_t v) { return c.offset < v; });
  return static_cast<std::size_t>(it - changes.begin());
}

// A change that does not start its group, lies after `start` and follows its group's
// previous change by more than one frame needs a hold point one frame before it.
bool needs_hold(std::span<const MappedChange> changes, std::size_t group, std::size_t i,
                std::uint64_t start) noexcept {
  // Changes at 10 and 20 need a hold at 19, while changes at 10 and 11 are adjacent and need none.
  // A change at `start` itself gets none, since the hold would fall before the sub-block.
  return i > group && changes[i].offset > start && changes[i - 1].offset + 1 < changes[i].offset;
}

}  // namespace

// Fills the caller's list, which only the host mutates.
struct ControllerMapper {
  static std::expected<void, Vst3HostError> map(MappedChanges* out,
                                                const MidiControllerMapping& mapping,
                                                std::span<const ControllerEvent> events,
                                                std::uint64_t frames,
                                                const LaneView& lanes) noexcept {
    if (out != nullptr) out->list_.clear();
    // Without a list the limit is 0: events that map to nothing still pass, and the first one that
    // needs an entry is refused.
    const std::size_t limit = out != nullptr ? out->limit_ : 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const ControllerEvent& e = events[i];
      // The value test is written as a negated range so that a value that is not a number is
      // refused too.
      if (!controller_address_valid(e.address) || e.offset >= frames ||
          !(e.value >= 0.0 && e.value <= 1.0))
        return fail(Vst3HostError::InvalidControllerEvent{i});
      for (const MidiMappingEntry& entry : mapping.find(e.address)) {
        if (lanes.has(entry.parameter)) continue;  // automation wins
        // The limit counts changes before duplicates are removed, so several events for one
        // parameter and frame each use up an entry.
        if (out == nullptr || out->list_.size() >= limit)
          return fail(Vst3HostError::ControllerBlockLimitExceeded{limit});
        out->list_.push_back(MappedChange{e.offset, e.value, i, entry.parameter});
      }
    }
    if (out == nullptr) return {};
    auto& list = out->list_;
    // Sorting by event index last puts the earliest event in front of its duplicates, and
    // std::unique keeps the first of a run. If events 0 and 3 both set a parameter at frame 64,
    // the value of event 0 stays.
    stable_sort_bounded(std::span(list), std::span(out->scratch_),
                        [](const MappedChange& a, const MappedChange& b) {
                          if (a.parameter != b.parameter) return a.parameter < b.parameter;
                          if (a.offset != b.offset) return a.offset < b.offset;
                          return a.event < b.event;
                        });
    // The earliest event's change remains for each parameter and frame.
    const auto last =
        std::unique(list.begin(), list.end(), [](const MappedChange& a, const MappedChange& b) {
          return a.parameter == b.parameter && a.offset == b.offset;
        });
    list.erase(last, list.end());
    return {};
  }
};

// No events means an unmapped state, even when no mapping was prepared. Otherwise the mapping must
// be of the current generation, as an older table could point to the wrong parameters. The
// returned changes are a view of the caller's list and last until it is mapped again.
std::expected<ControllerState, Vst3HostError> map_controllers(
    const MidiControllerMapping* mapping, std::uint32_t current_generation,
    const std::optional<ControllerInput>& input, std::uint64_t frames,
    const LaneView& lanes) noexcept {
  if (!input || input->events.empty()) return ControllerState{};
  if (mapping == nullptr) return fail(Vst3HostError::MidiMappingNotPrepared{});
  if (mapping->generation() != current_generation) return fail(Vst3HostError::MidiMappingChanged{});
  if (auto mapped = ControllerMapper::map(input->changes, *mapping, input->events, frames, lanes);
      !mapped)
    return std::unexpected(std::move(mapped.error()));
  ControllerState state{true, mapping->generation(), {}};
  if (input->changes != nullptr) state.changes = input->changes->changes();
  return state;
}

// Goes through the parameters and only ever moves `end` closer, so the tightest demand wins. The
// result stays after `start` as long as the given end does.
std::uint64_t controller_cut(std::span<const MappedChange> changes, std::uint64_t start,
                             std::uint64_t end) noexcept {
  for (std::size_t group = 0; group < changes.size();) {
    const std::size_t group_last = group_end(changes, group);
    // A first change has no earlier value to hold, so the sub-block ends there and the next one
    // opens with it.
    if (changes[group].offset > start) {
      end = std::min(end, changes[group].offset);
    } else {
      std::uint64_t cost = 0;
      for (std::size_t i = first_at_or_after(changes, group, group_last, start);
           i < group_last && changes[i].offset < end; ++i) {
        // With changes at 0, 10, 20 and so on and `start` 0, the first costs 1 point and the
        // others 2. Sixteen changes make 31 points; the seventeenth would make 33, so the cut
        // falls at its offset, 160.
        cost += needs_hold(changes, group, i, start) ? 2 : 1;
        if (cost > kMaxQueueCost) {
          end = changes[i].offset;
          break;
        }
      }
    }
    group = group_last;
  }
  return end;
}

// Expects a range cut by controller_cut, which keeps every queue within its capacity.
std::expected<std::size_t, Vst3HostError> write_controllers(HostParameterChanges& parameters,
                                                            std::span<const MappedChange> changes,
                                                            std::uint64_t start,
                                                            std::uint64_t end) noexcept {
  std::size_t written = 0;
  for (std::size_t group = 0; group < changes.size();) {
    const std::size_t group_last = group_end(changes, group);
    std::array<QueuePoint, HostParamQueue::kCapacity + 2> queue;
    std::size_t n = 0;
    for (std::size_t i = first_at_or_after(changes, group, group_last, start);
         i < group_last && changes[i].offset < end; ++i) {
      // Room for a hold and its change is tested together, before either is written.
      if (n + 2 > queue.size())
        return fail(Vst3HostError::Parameters{ParameterQueueError::QueueUnavailable{}});
      const auto at = static_cast<std::int32_t>(changes[i].offset - start);
      // Points of a queue are joined by straight lines, so the hold keeps the old value until one
      // frame before the step. From `start` 10, values 0.2 at 10 and 0.8 at 20 become 0.2 at 0,
      // 0.2 at 9 and 0.8 at 10.
      if (needs_hold(changes, group, i, start))
        queue[n++] = QueuePoint{at - 1, changes[i - 1].value};
      queue[n++] = QueuePoint{at, changes[i].value};
    }
    if (n > 0) {
      if (!parameters.write_queue(changes[group].parameter, std::span(queue.data(), n)))
        return fail(Vst3HostError::Parameters{ParameterQueueError::QueueUnavailable{}});
      ++written;
    }
    group = group_last;
  }
  return written;
}

// Looking at the parameter's first change is enough, because its changes are sorted by offset.
bool has_change_at_zero(std::span<const MappedChange> changes, std::uint32_t parameter) noexcept {
  const auto it =
      std::lower_bound(changes.begin(), changes.end(), parameter,
                       [](const MappedChange& c, std::uint32_t p) { return c.parameter < p; });
  return it != changes.end() && it->parameter == parameter && it->offset == 0;
}

}  // namespace vst3host
