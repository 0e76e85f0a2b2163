#pragma once
// The Output node's binary64 frame as the epoch loop takes it: every graph ends in one, and
// its frame is two products, where the call through NodeState::process_wide_frame's kinds
// costs more than the frame. Internal to the runtime.

#include <emmintrin.h>

#include <span>
#include <utility>
#include <variant>

#include "synth/modular/nodes/state/discipline.h"
#include "synth/modular/nodes/utility/output_frame.h"
#include "synth/node_state.h"

namespace synth {
namespace {

// process_wide_frame's native road for an Output node, with the same operations and
// outputs; false, with nothing written, where that road would not run as planned here (a
// road taken from another state, the binary32 road, another kind, outputs it would leave
// to zero), for process_wide_frame to take instead. [audio thread]
[[gnu::always_inline]] inline bool output_step(NodeState& state, const WideRoad& road,
                                               std::span<const double> in,
                                               std::span<double> out) noexcept {
  if (road.variant != state.runtime.index() ||
      road.wide_controls != state.wide_controls.has_value() ||
      road.kind == WideRoad::Kind::Narrow || out.size() != 2 || road.written < out.size())
    return false;
  UtilityNode* u = std::get_if<UtilityNode>(&state.runtime);
  if (u == nullptr || u->kind != UtilityKind::Output) return false;
  const std::pair<double, double> pair =
      road.kind == WideRoad::Kind::WideControls
          ? output_pair_binary64(*u, in, std::span<const double>(*state.wide_controls))
          : output_pair_binary64(*u, in, std::span<const float>(state.controls));
  _mm_storeu_pd(out.data(),
                disciplined(_mm_unpacklo_pd(_mm_set_sd(pair.first), _mm_set_sd(pair.second))));
  return true;
}

}  // namespace
}  // namespace synth
