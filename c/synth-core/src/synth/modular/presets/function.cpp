// A six-segment function generator on the cutoff, gated or one-shot.
#include <string>

#include "builder.h"
#include "synth/factory_generators.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;

// Keeps the base voice and swaps its envelope, node 5, for the generator, so the filter cutoff
// follows the contour. The mode changes just the name and the kind's extra field: 1 for gated, 0
// otherwise.
ModularPatch multi_segment_motion_patch(FunctionMode mode) {
  ModularPatch p = warm_poly_patch();
  const bool gated = mode == FunctionMode::Gated;
  p.name = std::string("Modular ") + (gated ? "Gated" : "OneShot") + " multi-segment motion";
  ModularPatchNode contour = node(5, kind(NodeKindCode::FunctionGenerator, 6, gated ? 1 : 0),
                                  {{K::LoopMode, 1.0f},
                                   {K::LoopStart, 1.0f},
                                   {K::LoopEnd, 3.0f},
                                   {K::SustainPoint, 5.0f},
                                   {K::ReleaseStart, 5.0f}});
  constexpr float kTime[6] = {25, 75, 40, 140, 90, 150};
  constexpr float kValue[6] = {1.0f, 0.35f, 0.8f, 0.15f, 0.5f, 0.0f};
  constexpr float kCurve[6] = {-3, 2, -1, 3, -2, -2};
  // The lane is the segment number from 0, so lane 3 gets time 140, value 0.15 and curve 3. The
  // three arrays must stay the same length as the 6 in the kind.
  for (std::uint8_t i = 0; i < 6; ++i) write(contour, K::SegmentTime, kTime[i], i);
  for (std::uint8_t i = 0; i < 6; ++i) write(contour, K::SegmentValue, kValue[i], i);
  for (std::uint8_t i = 0; i < 6; ++i) write(contour, K::SegmentCurve, kCurve[i], i);
  replace_node(p, std::move(contour));
  // The base cable holds the index of the old envelope's port, so it is rebuilt here. This must
  // follow replace_node, because "value" is looked up in the new kind.
  p.cables[3] = cable(p, 5, "value", 4, "cutoff_offset", 30.0f);
  p.macros.push_back(macro(1, "Time stretch", {route(5, K::TimeScale, 4.0f)}));
  p.macros.push_back(macro(2, "Curve bend", segment_curve_routes(1, 3)));
  return p;
}

}  // namespace synth
