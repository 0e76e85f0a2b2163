// A 64-partial additive voice whose last partial two LFOs move through parameter
// modulation routes.
#include "builder.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

// Node 1 becomes the additive source while oscillator 2 stays in the mix. Partials are lanes 0 to
// 63, so 63 addresses the last of the 64.
ModularPatch modulated_partial_contours_patch() {
  ModularPatch p = warm_poly_patch();
  p.name = "Modulated partial contours";
  replace_node(p, node(1, kind(C::Additive, 64),
                       {{K::Level, 0.4f},
                        {K::Retrigger, 1.0f},
                        {K::PartialRatio, 1.5f, 63},
                        {K::PartialLevel, 0.5f, 0},
                        {K::PartialLevel, 0.35f, 63},
                        {K::PartialEnvelopeAmount, 1.0f, 63},
                        {K::PartialAttack, 40.0f, 63},
                        {K::PartialDecay, 450.0f, 63},
                        {K::PartialSustain, 0.4f, 63},
                        {K::PartialRelease, 600.0f, 63},
                        {K::PartialReleaseCurve, -2.0f, 63}}));
  // The LFOs have to be in p.nodes before the modulation calls below, which look up their
  // "modulation" port.
  p.nodes.push_back(node(7, kind(C::Lfo, 0), {{K::Retrigger, 1.0f}, {K::Rate, 0.8f}}));
  p.nodes.push_back(node(8, kind(C::Lfo, 1), {{K::Retrigger, 1.0f}, {K::Rate, 1.3f}}));
  // LFO 7 drives two targets, the partial's phase and the filter cutoff, so changing its rate
  // changes both movements. LFO 8 moves the partial's ratio around the authored 1.5.
  p.modulation_routes = {
      modulation(p, 7, "modulation", 1, K::PartialPhase, 0.08f, 63),
      modulation(p, 8, "modulation", 1, K::PartialRatio, 0.25f, 63),
      modulation(p, 7, "modulation", 4, K::Cutoff, 600.0f),
  };
  // Partial color adds up to 0.3 to the authored level of 0.35, reaching 0.65.
  p.macros = {brightness_macro(), macro(1, "Partial color", {route(1, K::PartialLevel, 0.3f, 63)})};
  // Raised from the base patch's 250, which is below the 600 given to PartialRelease.
  p.voice.release_ms = 1200.0f;
  p.render_quality = 1;
  return p;
}

}  // namespace synth
