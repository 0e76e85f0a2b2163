// The eight-oscillator unison stack, polyphonic and as a gliding monophonic lead.
#include <utility>

#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;

ModularPatch independent_unison_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular independent unison";
  // Built apart from the patch because the per-oscillator lanes below must be written before the
  // node is moved into p.nodes.
  ModularPatchNode stack = node(1, kind(NodeKindCode::Unison, 8, 1),
                                {{K::Retrigger, 1.0f},
                                 {K::UnisonDetune, 12.0f},
                                 {K::UnisonSpread, 0.5f},
                                 {K::UnisonPhaseSpread, 0.8f}});
  // The fine pattern repeats every three lanes and the level pattern every four, so no two of the
  // eight share both values: lanes 0 and 3 are both at -1, but at 0.7 and 1.0.
  constexpr float kFine[8] = {-1, 0, 1, -1, 0, 1, -1, 0};
  constexpr float kLevel[8] = {0.7f, 0.8f, 0.9f, 1.0f, 0.7f, 0.8f, 0.9f, 1.0f};
  for (std::uint8_t i = 0; i < 8; ++i) write(stack, K::UnisonFine, kFine[i], i);
  for (std::uint8_t i = 0; i < 8; ++i) write(stack, K::UnisonLevel, kLevel[i], i);
  p.nodes = {std::move(stack), node(2, kind(NodeKindCode::Output))};
  p.cables = {cable(p, 1, "left", 2, "left"), cable(p, 1, "right", 2, "right")};
  // At full depth detune reaches 12 + 30 = 42 and spread 0.5 + 0.4 = 0.9.
  p.macros = {
      macro(0, "Width", {route(1, K::UnisonDetune, 30.0f), route(1, K::UnisonSpread, 0.4f)})};
  // The node list was replaced, so the output id must follow it to node 2.
  p.output_node = NodeId{2};
  p.render_quality = 1;
  return p;
}

ModularPatch monophonic_stacked_lead_patch() {
  ModularPatch p = independent_unison_patch();
  p.name = "Monophonic stacked lead";
  // Linear glide at 24 and 48 semitones per second, legato, glide on overlapping notes.
  p.mono = MonoControls{.glide_law = GlideLaw::Linear, .rise = 24.0f, .fall = 48.0f};
  return p;
}

}  // namespace synth
