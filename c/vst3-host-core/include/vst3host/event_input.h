#pragma once
// Event input of a chunk: host note events, and events another hosted instance wrote
// as output (routed events), delivered on the prepared event input buses.

#include <cstdint>
#include <optional>
#include <span>

#include "vst3host/output_capture.h"

namespace vst3host {

// Room of the host event list of every instance, in events per sub-block.
inline constexpr std::size_t kHostEventCapacity = 256;

// One note on or off, delivered on event input bus 0.
struct HostNoteEvent {
  std::int32_t offset = 0;  // frames from the chunk start; clamped into the chunk
  float velocity = 0.0f;    // 0..1 (clamped)
  std::int32_t note_id = -1;
  std::int16_t channel = 0;
  std::int16_t pitch = 0;
  bool note_off = false;
};

// What the source rendered: routing needs the same rate and chunk length.
struct RoutingCheck {
  std::uint64_t source_frames = 0;
  double source_sample_rate = 0.0;  // Hz
};

// The completed output events of another instance, sorted by (offset, sequence). Their
// data and text pointers point into the source's capture, which must not render or
// prepare again until this chunk is rendered.
struct RoutedEvents {
  std::span<const CapturedEvent> events;
  std::optional<RoutingCheck> check;
};

// The routed form of a completed capture.
inline RoutedEvents routed_events(const CompletedOutput& output) {
  return RoutedEvents{output.events, RoutingCheck{output.frames, output.sample_rate}};
}

}  // namespace vst3host
