/*
 * Manages the capture of a plug-in's output events and parameter changes, each held in an optional
 * object that is null when not configured. For a chunk, control passes from reset through one open
 * per process call to a single finish, after which the result can be read. The phase guards this
 * order: finish sets Completed, reset withdraws it, and reading is refused in other phases.
 * Opening leaves the phase alone, so without a reset an earlier chunk would still count as
 * completed.
 */
#include "runtime/capture.h"

#include <algorithm>
#include <limits>

#include "com/outputevents.h"
#include "com/outputparams.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

std::unexpected<Vst3HostError> unavailable() {
  return std::unexpected(Vst3HostError{Vst3HostError::SharedProcessorUnavailable{}});
}

}  // namespace

std::vector<EventBusInfo> OutputCaptureState::event_output_buses() const {
  if (!events) return {};
  return OutputEventList::of(events.get()).buses();
}

std::expected<OutputCaptureState, Vst3HostError> build_output_capture(OutputCaptureConfig config) {
  // Sorting puts equal bus indices side by side, which adjacent_find below depends on: {2, 0, 2}
  // becomes {0, 2, 2} and is refused.
  std::sort(config.event_output_buses.begin(), config.event_output_buses.end());
  constexpr std::uint64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max();
  const bool buses = !config.event_output_buses.empty();
  // Capacities must agree with each other: buses and an event capacity come together or not at
  // all, data and text room need buses, and queue and point capacities are both zero or both set.
  // For example, 8 queues with 0 points is refused.
  const bool invalid =
      buses != (config.event_capacity != 0) ||
      (!buses && (config.event_data_byte_capacity != 0 || config.event_text_capacity != 0)) ||
      ((config.parameter_queue_capacity == 0) != (config.parameter_point_capacity == 0)) ||
      std::adjacent_find(config.event_output_buses.begin(), config.event_output_buses.end()) !=
          config.event_output_buses.end() ||
      config.event_capacity > kMaxCapacity || config.parameter_queue_capacity > kMaxCapacity ||
      config.parameter_point_capacity > kMaxCapacity;
  if (invalid) return std::unexpected(Vst3HostError{Vst3HostError::InvalidOutputCapture{}});

  OutputCaptureState capture;
  if (!buses && config.parameter_queue_capacity == 0) {
    capture.config = std::move(config);
    return capture;
  }
  if (buses) {
    auto events = OutputEventList::create(config.event_capacity, config.event_data_byte_capacity,
                                          config.event_text_capacity);
    if (!events) return std::unexpected(std::move(events.error()));
    capture.events = std::move(*events);
  }
  if (config.parameter_queue_capacity != 0) {
    auto parameters = OutputParameterChanges::create(config.parameter_queue_capacity,
                                                     config.parameter_point_capacity);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    capture.parameters = std::move(*parameters);
  }
  capture.phase = OutputCaptureState::Phase::Reset;
  // Moved last, since the capacities above are still read from `config`.
  capture.config = std::move(config);
  return capture;
}

void reset_event_capture(OutputCaptureState& capture) noexcept {
  capture.phase = OutputCaptureState::Phase::Reset;
  capture.completed_frames = 0;
  if (capture.events) OutputEventList::of(capture.events.get()).reset();
  if (capture.parameters) OutputParameterChanges::of(capture.parameters.get()).reset();
}

std::expected<void, Vst3HostError> store_event_output_buses(OutputCaptureState& capture,
                                                            std::vector<EventBusInfo> buses) {
  // Without an event capture the buses are dropped and the call succeeds, so callers need not
  // check first.
  if (!capture.events) return {};
  if (!OutputEventList::of(capture.events.get()).set_buses(std::move(buses))) return unavailable();
  return {};
}

std::expected<CaptureBlock, Vst3HostError> open_capture_block(OutputCaptureState& capture,
                                                              std::uint64_t start,
                                                              std::uint64_t frames) noexcept {
  CaptureBlock block;
  if (capture.events) {
    if (!OutputEventList::of(capture.events.get()).open(start, frames)) return unavailable();
    // A borrowed pointer: the capture keeps ownership and must outlive the process call that uses
    // it.
    block.events = capture.events.get();
  }
  if (capture.parameters) {
    if (!OutputParameterChanges::of(capture.parameters.get()).open(start, frames))
      return unavailable();
    block.parameters = capture.parameters.get();
  }
  return block;
}

std::expected<void, Vst3HostError> finish_event_capture_block(OutputCaptureState& capture,
                                                              std::uint64_t frames) noexcept {
  // Both results are taken before either is tested, so a failure of the events does not keep the
  // parameters from being finished.
  const bool events = !capture.events || OutputEventList::of(capture.events.get()).finish();
  const bool parameters =
      !capture.parameters || OutputParameterChanges::of(capture.parameters.get()).finish();
  if (!events || !parameters) {
    // One failing object discards the other's output as well, so a chunk is never readable in
    // part.
    reset_event_capture(capture);
    return unavailable();
  }
  capture.phase = OutputCaptureState::Phase::Completed;
  capture.completed_frames = frames;
  return {};
}

std::expected<CompletedOutput, Vst3HostError> read_completed_output(
    const OutputCaptureState& capture, double sample_rate) noexcept {
  // Checked before the objects are touched. Reading leaves the phase as it is, so a completed
  // chunk can be read again until the next reset.
  if (capture.phase != OutputCaptureState::Phase::Completed)
    return std::unexpected(Vst3HostError{Vst3HostError::NoCompletedEventOutput{}});
  CompletedOutput out;
  out.frames = capture.completed_frames;
  out.sample_rate = sample_rate;
  if (capture.events &&
      !OutputEventList::of(capture.events.get()).read(out.events, out.event_counters))
    return unavailable();
  if (capture.parameters && !OutputParameterChanges::of(capture.parameters.get())
                                 .read(out.points, out.parameter_counters))
    return unavailable();
  return out;
}

}  // namespace vst3host
