// Colored and physical-Hz noise with a "Color" macro over the spectral slope.
#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

ModularPatch colored_noise_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modular colored noise";
  p.nodes = {node(1, kind(C::ColoredNoise, 17),
                  {{K::Level, 0.03f}, {K::Retrigger, 1.0f}, {K::Slope, -6.0f}}),
             node(2, kind(C::Output))};
  p.cables = {cable(p, 1, "audio", 2, "left")};
  // -6 + 12 x 0.24914168 is -3.0103 dB per octave, the catalog's default slope; the
  // macro's travel covers -6..+6.
  p.macros = {macro(0, "Color", {route(1, K::Slope, 12.0f)}, 0.24914168f)};
  p.voice = voice(0.5f, 1.0f, 1.0f, 5.0f, 0.0f, 0.125f);
  p.output_node = NodeId{2};
  return p;
}

ModularPatch physical_noise_patch() {
  ModularPatch p = colored_noise_patch();
  p.name = "Modular physical-Hz noise";
  node_of(p, 1).kind = kind(C::PhysicalNoise, 17);
  return p;
}

}  // namespace synth
