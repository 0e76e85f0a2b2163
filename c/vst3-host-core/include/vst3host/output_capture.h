#pragma once
// What a hosted plug-in wrote during a chunk (its output events and output parameter
// points), stored by the host with positions from the chunk start, and read after the
// chunk through `HostedPlugin::completed_output`.

#include <cstdint>
#include <span>

#include "vst3/abi/events.h"

namespace vst3host {

// One captured output event: the validated 48-byte event (data and text pointers
// point into the capture's own stores), its position from the chunk start and its
// order of arrival.
struct CapturedEvent {
  vst3::abi::Event event{};
  std::uint64_t offset = 0;  // frames from the chunk start
  std::uint64_t sequence = 0;
};

// One captured output parameter point.
struct CapturedPoint {
  std::uint64_t offset = 0;  // frames from the chunk start
  double value = 0.0;        // normalized
  std::uint32_t id = 0;
  std::uint64_t sequence = 0;
};

// Refused writes, counted (saturating) since the chunk began.
struct EventCaptureCounters {
  std::uint64_t invalid = 0;
  std::uint64_t unsupported = 0;
  std::uint64_t storage = 0;
};
struct ParameterCaptureCounters {
  std::uint64_t invalid = 0;
  std::uint64_t queues = 0;  // every queue was in use
  std::uint64_t storage = 0;
};

// The captured output of the last completed chunk, sorted by (offset, sequence). The
// spans stay valid until the instance renders or prepares again.
struct CompletedOutput {
  std::uint64_t frames = 0;
  double sample_rate = 0.0;  // the rate the chunk was rendered at, Hz
  std::span<const CapturedEvent> events;
  std::span<const CapturedPoint> points;
  EventCaptureCounters event_counters;
  ParameterCaptureCounters parameter_counters;
};

}  // namespace vst3host
