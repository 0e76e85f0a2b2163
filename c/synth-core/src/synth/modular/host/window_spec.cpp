/*
 * Plans the grain window for a rate, a grain count and a table of values, and returns it as a
 * spec, or as nullopt when the plan reports no table.
 */
#include "synth/grain_window_spec.h"
#include "synth/sample_nodes.h"

namespace synth {

std::optional<GrainWindowSpec> window_spec_for(double internal_rate, std::size_t grain_count,
                                               std::span<const float> values) noexcept {
  const GrainWindowPlan plan = GrainWindowPlan::for_node(internal_rate, grain_count, values);
  if (plan.kind == GrainWindowPlan::kNoTable) return std::nullopt;
  return GrainWindowSpec{plan.frames, plan.frames, plan.width, plan.peak, plan.kind};
}

}  // namespace synth
