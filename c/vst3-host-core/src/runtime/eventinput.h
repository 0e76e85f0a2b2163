#pragma once
// Event input of a chunk: every note, routed event and controller event is checked
// against the prepared event input buses before any audio is processed; then each
// sub-block's notes and routed events fill the host event list. [the render's thread]

#include <cstdint>
#include <expected>
#include <span>

#include "com/events.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_error.h"
#include "vst3host/render.h"

namespace vst3host {

// What the checks need to know of the instance.
struct EventInputState {
  bool prepared = false;
  bool io_current = false;              // no I/O change since the last preparation
  bool selection = false;               // the instance was made with an event input selection
  std::span<const EventBusInfo> buses;  // the selected event input buses, sorted by index
  double prepared_rate = 0.0;
};

std::expected<void, Vst3HostError> validate_event_input(const EventInputState& state,
                                                        HostEventList& list,
                                                        const RenderRequest& request,
                                                        std::uint64_t frames) noexcept;

// Clears the list and adds the notes of [start, end) in the order given (offsets
// clamped into the chunk), with their musical position when a clock supplies one.
std::expected<void, Vst3HostError> fill_notes(HostEventList& list,
                                              std::span<const HostNoteEvent> notes,
                                              std::uint64_t frames, std::uint64_t start,
                                              std::uint64_t end,
                                              ProcessClockSource* clock) noexcept;

// Adds the routed events of [start, end) and sorts the list by sample offset.
std::expected<void, Vst3HostError> route_events(HostEventList& list, const RoutedEvents& routed,
                                                std::uint64_t start, std::uint64_t end) noexcept;

}  // namespace vst3host
