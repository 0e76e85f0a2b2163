// The state-variable voice: the base patch through a multimode filter whose two outputs
// feed the two channels.
#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;

// The envelope still opens the cutoff, but the base cable list is replaced whole, so a cable added
// to the base patch does not reach this voice.
ModularPatch state_variable_voice_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular state-variable voice";
  replace_node(p, node(4, kind(NodeKindCode::StateVariableFilter),
                       {{K::Cutoff, 850.0f},
                        {K::KeyTracking, 0.5f},
                        {K::OutputGain, -3.0f},
                        {K::InputGain, -6.0f},
                        {K::LowpassGain, 0.75f},
                        {K::BandpassGain, -0.25f},
                        {K::HighpassGain, 0.125f},
                        {K::Quality, 2.0f}}));
  // Node 4 feeds left from "mixed", which the three response gains shape, and right from
  // "normalized_bandpass", so the channels carry different signals.
  p.cables = {
      cable(p, 1, "audio", 3, "input_1"),
      cable(p, 2, "audio", 3, "input_2"),
      cable(p, 3, "value", 4, "audio"),
      cable(p, 5, "envelope", 4, "cutoff_offset", 30.0f),
      cable(p, 4, "mixed", 6, "left"),
      cable(p, 4, "normalized_bandpass", 6, "right"),
  };
  // Response crossfades: at full depth lowpass goes 0.75 - 0.75 = 0 while highpass goes 0.125 +
  // 0.875 = 1.
  p.macros = {macro(0, "Q", {route(4, K::Quality, 8.0f)}),
              macro(1, "Response",
                    {route(4, K::LowpassGain, -0.75f), route(4, K::HighpassGain, 0.875f)})};
  p.render_quality = 2;
  return p;
}

}  // namespace synth
