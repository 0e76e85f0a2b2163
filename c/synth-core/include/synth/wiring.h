#pragma once
// Wiring and modulation binding: the cables and parameter modulation routes of a patch,
// checked and written into the planned node records as connection lists and modulation
// bindings in a canonical order (whatever order the patch lists them in, so the runtime's
// sums are reproducible), and the evaluation order of the nodes. Every feedback cycle
// must pass through a cable into a UnitDelay. [worker]

#include <cstdint>
#include <expected>
#include <vector>

#include "synth/compile_error.h"
#include "synth/modular_patch.h"
#include "synth/node_plan.h"

namespace synth {

inline constexpr std::size_t kMaximumModulationRoutes = 2048;

struct WiringResult {
  std::vector<std::uint64_t> order;        // plan indices, UnitDelay nodes excluded
  std::vector<std::uint64_t> unit_delays;  // in full topological order
};

// Precision first (every Binary32 before every Binary64), then IEEE total order.
bool mapping_less(const MappingValue& a, const MappingValue& b) noexcept;
// The same precision and the same bits.
bool same_mapping(const MappingValue& a, const MappingValue& b) noexcept;

// "Cable { from: Endpoint { node: NodeId(1), port: 9 }, to: …, scale: Binary32(1.0),
// offset: Binary32(0.0) }".
std::string debug_text(const Cable& cable);

// A parameter that a note start latches (a phase or start offset): no continuous source
// may drive it.
bool latched_at_note_start(ParameterKeyCode key) noexcept;

// Changes `nodes` in place; on failure they are the caller's to discard.
std::expected<WiringResult, CompileError> bind_wiring_and_modulation(
    const ModularPatch& patch, std::vector<PlannedNode>& nodes);

}  // namespace synth
