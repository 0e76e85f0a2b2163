// The sync lead: the base patch's first saw replaced by a sync oscillator whose follower
// ratio the envelope and a macro move.
#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;

ModularPatch fractional_sync_lead_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Fractional sync lead";
  replace_node(p, node(1, kind(NodeKindCode::SyncOscillator, 1),
                       {{K::Level, 0.5f}, {K::PhaseModDepth, 0.5f}, {K::FollowerRatio, 2.5f}}));
  // Read by nothing: the node stays so that the patch shows the performance source.
  p.nodes.push_back(node(7, kind(NodeKindCode::Performance)));
  p.cables[0] = cable(p, 1, "audio", 3, "input_1");
  p.cables.push_back(cable(p, 5, "envelope", 1, "phase_modulation", 0.3f));
  p.macros.push_back(macro(1, "Sync formant", {route(1, K::FollowerRatio, 5.0f)}));
  p.render_quality = 2;
  return p;
}

}  // namespace synth
