#pragma once
// What a render of a hosted instance is given besides the audio: how the chunk is
// timed (a transport, a clock, or nothing), its note and routed events, its automation
// lanes and its MIDI controller events; and the chunk's audio.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "vst3host/automation.h"
#include "vst3host/event_input.h"
#include "vst3host/host_buffers.h"
#include "vst3host/host_error.h"
#include "vst3host/midi_mapping.h"

namespace vst3host {

// The transport snapshot passed with a render, at the chunk's first frame.
struct HostTransport {
  double sample_rate = 48000.0;  // Hz
  double tempo = 120.0;          // beats per minute
  std::int64_t position_samples = 0;
  double position_quarters = 0.0;
  std::int32_t numerator = 4;
  std::int32_t denominator = 4;
  bool playing = false;
};

// The timing of one sub-block.
struct ClockPosition {
  std::optional<double> bar_position;              // quarter notes
  std::optional<std::pair<double, double>> cycle;  // start, end; quarter notes
  std::optional<std::int64_t> continuous_time;     // samples
  double tempo = 120.0;                            // beats per minute
  std::int64_t project_samples = 0;
  double project_quarters = 0.0;
  std::int32_t numerator = 4;
  std::int32_t denominator = 4;
  bool playing = false;
  std::uint64_t frames = 0;  // how many frames of the sub-block this position covers
};

// A clock the caller runs itself (a sequencer with tempo changes, loops, bars).
// [the render's thread: never allocate, lock or wait]
class ProcessClockSource {
 public:
  virtual ~ProcessClockSource() = default;
  // The position of the sub-block of `frames` frames at `offset` frames from the chunk
  // start; it may cover fewer frames (the render then cuts the sub-block there).
  virtual std::expected<ClockPosition, Vst3HostError> position(std::uint64_t offset,
                                                               std::uint64_t frames) = 0;
  // The musical position of the chunk frame `offset`, in quarter notes.
  virtual std::expected<double, Vst3HostError> quarter_position(std::uint64_t offset) = 0;
};

// What times a chunk: nothing (the prepared rate, 120 BPM, 4/4, stopped at 0), a
// transport, or a clock the caller owns.
using ProcessClock = std::variant<std::monostate, HostTransport, ProcessClockSource*>;

// Everything a chunk carries besides its audio; every span is borrowed for the render.
struct RenderRequest {
  ProcessClock clock;
  std::span<const HostNoteEvent> notes;
  AutomationLanes automation;
  std::optional<ControllerInput> controllers;
  std::optional<RoutedEvents> routed;
};

// The audio of one chunk: the main pair in place (input on entry, output on return)
// and an optional sidechain covering the chunk.
struct StereoIo {
  std::span<float> left;
  std::span<float> right;
  std::optional<SidechainInput> sidechain;
};

}  // namespace vst3host
