#pragma once
// What a note start and a voice reset do to one node's runtime state. A note start is
// selective: a node restarts when its own restart parameter ("Retrigger", on at 0.5 and
// above in the stored target) says so, or, for gate-driven nodes, when their gate input
// has no cable (an unwired gate follows the note). A reset is unconditional and returns
// the node to its state after construction. [audio thread] Nothing allocates.

#include "synth/node_state.h"
#include "synth/program.h"

namespace synth {

// A parameter phase wrapped into [0, 1): the fractional part, plus 1 when negative, 0
// when that rounds to 1; a non-finite value gives 0.
float wrap_start_phase(float value) noexcept;

// `rate` is the node's render rate (Hz); `seed` the node's seed in this voice, which a
// reset returns its noise generator to.
void node_note_start(NodeState& state, const ExecutableNode& node, float rate) noexcept;
void node_reset(NodeState& state, const ExecutableNode& node, float rate,
                std::uint32_t seed) noexcept;

}  // namespace synth
