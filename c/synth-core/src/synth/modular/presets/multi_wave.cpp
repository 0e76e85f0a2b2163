// One shared-phase oscillator whose four waveform outputs are blended in the mixer.
#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;

ModularPatch shared_phase_wave_blend_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Shared-phase wave blend";
  // Node 1 supplies all four mixer inputs, so the second oscillator goes.
  remove_node_two(p);
  replace_node(p, node(1, kind(NodeKindCode::MultiWaveOscillator),
                       {{K::Level, 0.6f}, {K::PulseWidth, 0.3f}}));
  // The whole list is replaced because node 1 is now read through its four waveform ports. The
  // input scales 0.35, 0.25, 0.15 and 0.25 add up to 1.
  p.cables = {
      cable(p, 1, "sine", 3, "input_1", 0.35f),
      cable(p, 3, "value", 4, "audio"),
      cable(p, 5, "envelope", 4, "cutoff_offset", 30.0f),
      cable(p, 4, "audio", 6, "left"),
      cable(p, 1, "saw", 3, "input_2", 0.25f),
      cable(p, 1, "pulse", 3, "input_3", 0.15f),
      cable(p, 1, "triangle", 3, "input_4", 0.25f),
  };
  // At full travel the pulse width goes from 0.3 to 0.7.
  p.macros = {brightness_macro(), macro(1, "Pulse color", {route(1, K::PulseWidth, 0.4f)})};
  return p;
}

}  // namespace synth
