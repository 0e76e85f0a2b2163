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

// Whether process_wide_frame would take `road` as planned for this state (a road taken
// from another state, or the binary32 road, it would not) and write each of `outputs`.
[[gnu::always_inline]] inline bool native_road_holds(const NodeState& state, const WideRoad& road,
                                                     std::size_t outputs) noexcept {
  return road.variant == state.runtime.index() &&
         road.wide_controls == state.wide_controls.has_value() &&
         road.kind != WideRoad::Kind::Narrow && road.written >= outputs;
}

// The frame of the step's kind, as process_wide_frame's native road runs it; false, with
// nothing written, where that road would not run as planned here, for process_wide_frame
// to take instead. [audio thread]
[[gnu::always_inline]] inline bool inlined_frame(InlinedFrame kind, NodeState& state,
                                                 const WideRoad& road, std::span<const double> in,
                                                 bool changed, std::span<double> out) noexcept {
  if (!native_road_holds(state, road, out.size())) return false;
  if (kind == InlinedFrame::Output) {
    UtilityNode* u = std::get_if<UtilityNode>(&state.runtime);
    if (u == nullptr || u->kind != UtilityKind::Output || out.size() != 2) return false;
    store_disciplined_pair(
        road.kind == WideRoad::Kind::WideControls
            ? output_pair_binary64(*u, in, std::span<const double>(*state.wide_controls))
            : output_pair_binary64(*u, in, std::span<const float>(state.controls)),
        out.data());
    return true;
  }
  UnisonAdapter* unison = std::get_if<UnisonAdapter>(&state.runtime);
  if (unison == nullptr || road.kind != WideRoad::Kind::NarrowControls || in.size() != 6 ||
      out.size() > kUnisonFrameOutputs)
    return false;
  unison_frame_of_six(*unison, in, state.controls, out, changed);
  return true;
}

}  // namespace
}  // namespace synth
