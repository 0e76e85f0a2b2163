#pragma once
// MIDI controller events of a chunk as parameter steps: mapped once per chunk into a
// sorted list of changes, then per sub-block a cut (so no queue holds more than 32
// points) and one queue per parameter with a change inside. [the render's thread]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "com/params.h"
#include "runtime/automation.h"
#include "runtime/midimapping.h"
#include "vst3host/host_error.h"
#include "vst3host/midi_mapping.h"

namespace vst3host {

// Either no controller events were given, or they were mapped under `generation`.
struct ControllerState {
  bool mapped = false;
  std::uint32_t generation = 0;
  std::span<const MappedChange> changes;
};

// Validates and maps the chunk's controller events (parameters with a lane in the
// chunk are left to their lanes); for each parameter and frame the earliest event's
// change remains.
std::expected<ControllerState, Vst3HostError> map_controllers(
    const MidiControllerMapping* mapping, std::uint32_t current_generation,
    const std::optional<ControllerInput>& input, std::uint64_t frames,
    const LaneView& lanes) noexcept;

// The end of a sub-block starting at `start` (at most `end`): a parameter's first
// change always starts a sub-block, and no queue exceeds 32 points.
std::uint64_t controller_cut(std::span<const MappedChange> changes, std::uint64_t start,
                             std::uint64_t end) noexcept;

// One queue per parameter with a change in [start, end), stepping at the exact frame;
// the number of queues written.
std::expected<std::size_t, Vst3HostError> write_controllers(HostParameterChanges& parameters,
                                                            std::span<const MappedChange> changes,
                                                            std::uint64_t start,
                                                            std::uint64_t end) noexcept;

// Whether a change of `parameter` lies at chunk frame 0.
bool has_change_at_zero(std::span<const MappedChange> changes, std::uint32_t parameter) noexcept;

}  // namespace vst3host
