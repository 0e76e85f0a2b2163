/*
 * Checks a chunk's event input as a whole, then hands it out one sub-block at a time.
 * validate_event_input runs first and proves that the list has room, that buses and channels exist
 * and that routed offsets ascend. For each sub-block, fill_notes then empties the list and writes
 * the notes, and route_events adds the routed events after it. Both leave bus and channel checks
 * to the validation.
 */
#include "runtime/eventinput.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

std::unexpected<Vst3HostError> fail(Vst3HostError e) {
  return std::unexpected(std::move(e));
}

// The bus `index` of the table, or null.
const EventBusInfo* find_bus(std::span<const EventBusInfo> buses, std::int64_t index) noexcept {
  if (index < 0) return nullptr;
  // The search needs the buses sorted by index. It finds the first bus at or above the wanted
  // index, so with buses 0 and 2 a search for 1 lands on 2, which the equality test below turns
  // into null.
  const auto it =
      std::lower_bound(buses.begin(), buses.end(), static_cast<std::uint64_t>(index),
                       [](const EventBusInfo& b, std::uint64_t i) { return b.index < i; });
  return it != buses.end() && it->index == static_cast<std::uint64_t>(index) ? &*it : nullptr;
}

// A null bus counts as off, so the result of find_bus can be passed in unchecked.
bool channel_on(const EventBusInfo* bus, std::int64_t channel) noexcept {
  return bus != nullptr && channel >= 0 && channel < bus->channels;
}

// Half-open selection by two binary searches, which relies on the ascending order checked by
// validate_event_input. With offsets 0, 64, 64, 128, the range [64, 128) yields the two events at
// 64.
std::span<const CapturedEvent> routed_between(std::span<const CapturedEvent> events,
                                              std::uint64_t start, std::uint64_t end) noexcept {
  const auto by_offset = [](const CapturedEvent& e, std::uint64_t v) { return e.offset < v; };
  const auto first = std::lower_bound(events.begin(), events.end(), start, by_offset);
  const auto last = std::lower_bound(first, events.end(), end, by_offset);
  return std::span(first, last);
}

}  // namespace

std::expected<void, Vst3HostError> validate_event_input(const EventInputState& state,
                                                        HostEventList& list,
                                                        const RenderRequest& request,
                                                        std::uint64_t frames) noexcept {
  const RoutedEvents* routed = request.routed ? &*request.routed : nullptr;
  // With neither routed events nor a selection nothing further is checked, so plain notes and
  // controller events pass here.
  if (routed == nullptr && !state.selection) return {};
  if (!state.prepared || !state.selection || !state.io_current)
    return fail(Vst3HostError::EventInputsNeedPreparation{});
  if (routed != nullptr && routed->check) {
    const RoutingCheck& check = *routed->check;
    if (!(check.source_sample_rate == state.prepared_rate))
      return fail(
          Vst3HostError::EventRoutingRateMismatch{check.source_sample_rate, state.prepared_rate});
    if (check.source_frames != frames)
      return fail(Vst3HostError::EventRoutingFrameMismatch{check.source_frames, frames});
  }
  auto capacity = list.capacity();
  if (!capacity) return std::unexpected(std::move(capacity.error()));
  // The room is counted for the whole chunk, although a sub-block may take only part of it, so the
  // list cannot fill up in any sub-block. The sum saturates instead of wrapping to a small number.
  const std::uint64_t wanted = base::saturating_add<std::uint64_t>(
      request.notes.size(), routed != nullptr ? routed->events.size() : 0);
  if (*capacity < wanted) return fail(Vst3HostError::EventInputStorageExceeded{});

  // Plain notes carry no bus of their own; fill_notes sends them to bus 0. Their offsets are not
  // refused, because fill_notes clamps them.
  const EventBusInfo* bus0 = find_bus(state.buses, 0);
  for (const HostNoteEvent& note : request.notes) {
    if (!channel_on(bus0, note.channel))
      return fail(
          Vst3HostError::InvalidEvent{0, static_cast<std::uint64_t>(std::max(note.offset, 0))});
  }
  if (routed != nullptr) {
    std::uint64_t previous = 0;
    for (const CapturedEvent& r : routed->events) {
      const Event& e = r.event;
      const EventBusInfo* bus = find_bus(state.buses, e.busIndex);
      // Out of order, a sub-block would select events outside itself and hand the
      // plug-in offsets outside its block.
      bool valid = r.offset < frames && r.offset >= previous && bus != nullptr;
      previous = r.offset;
      // Only these three event types have their channel checked; other types need just an existing
      // bus and an offset in order.
      if (valid && e.type == kNoteOnEvent) valid = channel_on(bus, e.noteOn.channel);
      if (valid && e.type == kNoteOffEvent) valid = channel_on(bus, e.noteOff.channel);
      if (valid && e.type == kPolyPressureEvent) valid = channel_on(bus, e.polyPressure.channel);
      if (!valid)
        return fail(Vst3HostError::InvalidEvent{static_cast<std::uint32_t>(e.busIndex), r.offset});
    }
  }
  // Only bus and channel are checked here. The offset and value of a controller event are checked
  // by map_controllers.
  if (request.controllers) {
    for (const ControllerEvent& c : request.controllers->events) {
      if (!channel_on(find_bus(state.buses, c.address.bus), c.address.channel))
        return fail(
            Vst3HostError::InvalidEvent{static_cast<std::uint32_t>(c.address.bus), c.offset});
    }
  }
  return {};
}

std::expected<void, Vst3HostError> fill_notes(HostEventList& list,
                                              std::span<const HostNoteEvent> notes,
                                              std::uint64_t frames, std::uint64_t start,
                                              std::uint64_t end,
                                              ProcessClockSource* clock) noexcept {
  list.clear();
  // Needs at least one frame, since zero would wrap around in the subtraction.
  const auto last = static_cast<std::int64_t>(frames - 1);
  for (const HostNoteEvent& note : notes) {
    // Clamping keeps a stray note in the chunk: with 512 frames, offset 600 becomes 511 and -5
    // becomes 0.
    const auto offset = static_cast<std::uint64_t>(std::clamp<std::int64_t>(note.offset, 0, last));
    if (offset < start || offset >= end) continue;
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = static_cast<int32>(offset - start);
    e.flags = kIsLive;
    // The clock is asked with the chunk offset, not the one relative to the sub-block. A clock
    // failure returns with the earlier notes already in the list.
    if (clock != nullptr) {
      auto ppq = clock->quarter_position(offset);
      if (!ppq) return std::unexpected(std::move(ppq.error()));
      if (!std::isfinite(*ppq)) return fail(Vst3HostError::InvalidClockPosition{offset});
      e.ppqPosition = *ppq;
      e.flags = 0;
    }
    // A velocity that is not a number is sent as silence rather than passed on.
    const float velocity = std::isnan(note.velocity) ? 0.0f : std::clamp(note.velocity, 0.0f, 1.0f);
    if (note.note_off) {
      e.type = kNoteOffEvent;
      e.noteOff = NoteOffEvent{note.channel, note.pitch, velocity, note.note_id, 0.0f};
    } else {
      e.type = kNoteOnEvent;
      e.noteOn = NoteOnEvent{note.channel, note.pitch, 0.0f, velocity, 0, note.note_id};
    }
    list.addEvent(&e);  // full: nothing is added (the room was checked for the chunk)
  }
  return {};
}

// Must follow fill_notes, which clears the list and would discard events routed before it.
std::expected<void, Vst3HostError> route_events(HostEventList& list, const RoutedEvents& routed,
                                                std::uint64_t start, std::uint64_t end) noexcept {
  return list.route(routed_between(routed.events, start, end), start);
}

}  // namespace vst3host
