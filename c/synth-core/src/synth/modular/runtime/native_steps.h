#pragma once
// The native binary64 frames the epoch loop takes itself, without the call through
// NodeState::process_wide_frame's kinds, which costs about as much as these frames: the
// Output's (every graph ends in one) and the unison node's. The same operations and
// outputs, from native_frames.h. Internal to the runtime.

#include <span>
#include <variant>

#include "synth/modular/nodes/state/native_frames.h"
#include "synth/modular/nodes/utility/output_frame.h"
#include "synth/modular_voice.h"
#include "synth/node_state.h"

namespace synth {
namespace {

// Whether process_wide_frame would take `road` as planned for this state: a road taken
// from another state it would not.
[[gnu::always_inline]] inline bool road_holds(const NodeState& state,
                                              const WideRoad& road) noexcept {
  return road.variant == state.runtime.index() &&
         road.wide_controls == state.wide_controls.has_value();
}

// The frame the loop takes itself for a step of this state, road and port counts: one of
// the kinds below on a native road that writes every output. [worker]
inline InlinedFrame planned_inlined_frame(const NodeState& state, const WideRoad& road,
                                          std::size_t inputs, std::size_t outputs) noexcept {
  if (!road_holds(state, road) || road.kind == WideRoad::Kind::Narrow || road.written < outputs)
    return InlinedFrame::None;
  const UtilityNode* utility = std::get_if<UtilityNode>(&state.runtime);
  if (utility != nullptr && utility->kind == UtilityKind::Output && outputs == 2)
    return InlinedFrame::Output;
  if (std::holds_alternative<UnisonAdapter>(state.runtime) &&
      road.kind == WideRoad::Kind::NarrowControls && inputs == 6 && outputs <= kUnisonFrameOutputs)
    return InlinedFrame::Unison;
  return InlinedFrame::None;
}

// The frame of a step planned with `kind`, as process_wide_frame's native road runs it;
// false, with nothing written, where the road no longer holds for the state, for
// process_wide_frame to take instead. The port counts are the planned ones. [audio thread]
[[gnu::always_inline]] inline bool inlined_frame(InlinedFrame kind, NodeState& state,
                                                 const WideRoad& road, std::span<const double> in,
                                                 bool changed, std::span<double> out) noexcept {
  if (!road_holds(state, road)) return false;
  if (kind == InlinedFrame::Output) {
    UtilityNode* u = std::get_if<UtilityNode>(&state.runtime);
    if (u == nullptr || u->kind != UtilityKind::Output) return false;
    store_disciplined_pair(
        road.kind == WideRoad::Kind::WideControls
            ? output_pair_binary64(*u, in, std::span<const double>(*state.wide_controls))
            : output_pair_binary64(*u, in, std::span<const float>(state.controls)),
        out.data());
    return true;
  }
  UnisonAdapter* unison = std::get_if<UnisonAdapter>(&state.runtime);
  if (unison == nullptr) return false;
  unison_frame_of_six(*unison, in, state.controls, out, changed);
  return true;
}

}  // namespace
}  // namespace synth
