#pragma once
// Parameter automation supplied with a chunk, and the parameter edits a plug-in's own
// editor makes through the host. Lanes are sorted by strictly increasing parameter id;
// each starts with a point at sample 0 and moves in straight lines between its points.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace vst3host {

// Most lanes one chunk may carry.
inline constexpr std::size_t kAutomationLaneLimit = 128;

struct AutomationPoint {
  std::uint64_t offset = 0;  // frames from the chunk start
  double value = 0.0;        // normalized 0..1
};

// List form: each lane with its own points.
struct AutomationLane {
  std::uint32_t id = 0;
  std::span<const AutomationPoint> points;
};

// Packed form: the points [first, end) of one shared point list.
struct PackedLane {
  std::size_t first = 0;
  std::size_t end = 0;  // exclusive
  std::uint32_t id = 0;
};
struct PackedAutomation {
  std::span<const AutomationPoint> points;
  std::span<const PackedLane> lanes;
};

// Either form; the default is no lanes. The spans are borrowed for one render.
using AutomationLanes = std::variant<std::span<const AutomationLane>, PackedAutomation>;

// One parameter edit on its way to the processor: made through performEdit (offset 0)
// or by the host.
struct HostEdit {
  double value = 0.0;  // normalized
  std::uint32_t id = 0;
  std::int32_t offset = 0;  // frames into the chunk
};

}  // namespace vst3host
