#pragma once
// Sample-accurate automation of one host block: one lane per parameter, read
// lazily from the host's queue, applied at each point's frame, ramping
// continuous parameters linearly (in normalised space) between points and
// stepping switches at their points. Lanes live for one block, on the stack.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "fx/mixbus/param_table.h"
#include "nattle/model/program.h"
#include "vst3/abi/parameter_changes.h"

namespace nattle::plugin {

// Parameter ids 0..39 (the patch's 39 and the A/B blend); this index marks a
// retired lane or an unfilled slot.
inline constexpr std::uint32_t kRetiredLane = fx::mixbus::kParamCount;
inline constexpr std::size_t kMaxLanes = fx::mixbus::kParamCount;

// The value of the last readable point of the program change's queue (`parameter`) in
// this block, narrowed and clamped to 0..1; none without one. [audio thread]
std::optional<float> last_point_of(vst3::abi::IParameterChanges* changes,
                                   vst3::abi::ParamID parameter) noexcept;

struct AutomationLane {
  vst3::abi::IParamValueQueue* queue = nullptr;
  std::int32_t point_count = 0;
  std::int32_t next_index = 0;
  std::int32_t last_offset = -1;  // frame of the last applied point; -1 before the first
  float last_value = 0.0f;        // normalised; before the first point the block-start value
  std::int32_t next_offset = 0;
  float next_value = 0.0f;  // normalised 0..1
  std::uint32_t parameter = kRetiredLane;

  // Reads on to the next usable point: read successfully, finite, at an offset
  // of 0 or more and not before the last applied one; its value narrowed and
  // clamped to 0..1. False when the queue has none left. [audio thread]
  bool next_point() noexcept;

  // Applies every point at or before `frame` through `engine.set_plain_value`,
  // then, for a continuous parameter between points, the ramp's value at
  // `frame`. False when the lane has no point left (the caller retires it).
  // [audio thread]
  template <class Engine>
  bool advance(std::int32_t frame, Engine& engine) noexcept;
};

struct AutomationLanes {
  std::array<AutomationLane, kMaxLanes> slots{};
  std::size_t count = 0;  // filled slots, in order of acceptance

  // Applies every remaining point of every live lane at once, the last value of
  // each staying (blocks of 0 frames, an inactive output bus). [audio thread]
  template <class Engine>
  void apply_remaining(Engine& engine) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
      AutomationLane& lane = slots[i];
      if (lane.parameter != kRetiredLane &&
          !lane.advance(std::numeric_limits<std::int32_t>::max(), engine))
        lane.parameter = kRetiredLane;
    }
  }
};

// The block's lanes: at most the first 40 queues, ids 0..39, the first usable
// queue of a parameter winning, each starting from the parameter's normalised
// value in `program`. With frames above 0 at most the last frames + 1 points of
// a queue are looked at and a lane whose first point lies at or after `frames`
// is dropped; with 0 frames only the last point counts. [audio thread]
AutomationLanes collect_automation_lanes(vst3::abi::IParameterChanges* changes,
                                         const Program& program, std::int32_t frames) noexcept;

template <class Engine>
bool AutomationLane::advance(std::int32_t frame, Engine& engine) noexcept {
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(parameter);
  while (next_offset <= frame) {
    engine.set_plain_value(parameter, info.from_normalized(next_value));
    const std::int32_t applied = next_offset;
    last_offset = applied;
    last_value = next_value;
    if (!next_point()) return false;
    if (applied == frame && next_offset > frame) return true;
  }
  if (!info.is_switch() && last_offset < frame && last_value != next_value) {
    const std::int64_t span = std::int64_t{next_offset} - last_offset;
    const auto divisor = static_cast<std::int32_t>(
        std::min<std::int64_t>(span, std::numeric_limits<std::int32_t>::max()));
    const float ratio = static_cast<float>(frame - last_offset) / static_cast<float>(divisor);
    engine.set_plain_value(parameter,
                           info.from_normalized(last_value + (next_value - last_value) * ratio));
  }
  return true;
}

}  // namespace nattle::plugin
