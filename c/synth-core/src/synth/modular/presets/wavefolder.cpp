// An FM sine folded by a wavefolder whose drive and bias two modulation routes move.
#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

ModularPatch folded_sine_contours_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Folded sine contours";
  // The cable list is rebuilt below without node 2, so no cable is left naming the removed node.
  remove_node_two(p);
  replace_node(p, node(1, kind(C::FmOperator), {{K::Level, 0.6f}}));
  // The folder sits between the oscillator and the mixer: 1, 7, 3, 4, 6.
  p.nodes.push_back(node(7, kind(C::Wavefolder),
                         {{K::Drive, 4.0f}, {K::OutputGain, 0.8f}, {K::Threshold, 0.7f}}));
  p.nodes.push_back(node(8, kind(C::Lfo, 0), {{K::Level, 0.15f}, {K::Rate, 0.23f}}));
  p.cables = {
      cable(p, 7, "output", 3, "input_1"),
      cable(p, 3, "value", 4, "audio"),
      cable(p, 5, "envelope", 4, "cutoff_offset", 30.0f),
      cable(p, 4, "audio", 6, "left"),
      cable(p, 1, "audio", 7, "input"),
  };
  // These routes target parameters, not input ports. Envelope 5 thus opens the filter and the fold
  // together; with the macro, Drive can reach 4 + 6 + 10 = 20.
  p.modulation_routes = {
      modulation(p, 5, "envelope", 7, K::Drive, 6.0f),
      modulation(p, 8, "modulation", 7, K::Bias, 1.0f),
  };
  p.macros = {brightness_macro(), macro(1, "Fold intensity", {route(7, K::Drive, 10.0f)})};
  return p;
}

}  // namespace synth
