#pragma once
// The output capture of a hosted instance over its life: built from its configuration
// at creation, reset before every chunk (and at every preparation), opened for every
// process call, finished after a successful chunk, then read by the caller.

#include <cstdint>
#include <expected>

#include "vst3/abi/events.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_error.h"
#include "vst3host/output_capture.h"

namespace vst3host {

// Validates the configuration and builds the capture with all its storage reserved
// (phase None when nothing is to be captured). [ui thread]
std::expected<OutputCaptureState, Vst3HostError> build_output_capture(OutputCaptureConfig config);

// Back to phase Reset with nothing captured and both objects closed. [the render's thread]
void reset_event_capture(OutputCaptureState& capture) noexcept;

// Stores the event output buses read after activation in the event capture. [ui thread]
std::expected<void, Vst3HostError> store_event_output_buses(OutputCaptureState& capture,
                                                            std::vector<EventBusInfo> buses);

// What a process call passes as its output objects (either may be null).
struct CaptureBlock {
  vst3::abi::IParameterChanges* parameters = nullptr;
  vst3::abi::IEventList* events = nullptr;
};

// Opens both objects for the sub-block of `frames` frames at `start` frames from the
// chunk start. [the render's thread]
std::expected<CaptureBlock, Vst3HostError> open_capture_block(OutputCaptureState& capture,
                                                              std::uint64_t start,
                                                              std::uint64_t frames) noexcept;

// Closes both objects and puts what they hold in order; the phase becomes Completed
// with `frames`. A poisoned lock resets the capture. [the render's thread]
std::expected<void, Vst3HostError> finish_event_capture_block(OutputCaptureState& capture,
                                                              std::uint64_t frames) noexcept;

// The completed chunk's captured output; NoCompletedEventOutput unless a chunk was
// completed since the last reset. [the render's thread]
std::expected<CompletedOutput, Vst3HostError> read_completed_output(
    const OutputCaptureState& capture, double sample_rate) noexcept;

}  // namespace vst3host
