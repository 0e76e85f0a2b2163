/*
 * Copies planned modulation expressions and dense runs out of a cursor that hands out each slot
 * once, in order. The inner lists are copied too, so a result does not share them with the plan.
 */
#include "synth/planned_storage.h"

#include "dsp/memory/storage_copy.h"
#include "synth/numeric.h"

namespace synth {

// Each call moves the cursor on, so calls must follow the planned order; one call too many stops
// with the caller's label.
template <class T>
const T& PlannedSlots<T>::take(const char* what) noexcept {
  if (next_ >= slots_.size()) invariant_failure(what);
  return slots_[next_++];
}

// The template body is defined here, so other sources can link against just these instantiations.
template class PlannedSlots<ModulationExpression>;
template class PlannedSlots<DenseRun>;

namespace {

template <class T>
std::vector<T> exact(const std::vector<T>& source) {
  return dsp::copy_exact(std::span<const T>(source), source.size());
}

}  // namespace

std::vector<ModulationExpression> copy_modulation_expressions(
    std::uint64_t count, PlannedSlots<ModulationExpression>& slots) {
  std::vector<ModulationExpression> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i)
    out.push_back(ModulationExpression{exact(slots.take("planned modulation expression").terms)});
  return out;
}

std::vector<DenseRun> copy_dense_target_runs(std::uint64_t count, PlannedSlots<DenseRun>& slots) {
  std::vector<DenseRun> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const DenseRun& run = slots.take("planned dense target run");
    out.push_back(DenseRun{run.first_slot, exact(run.expressions)});
  }
  return out;
}

}  // namespace synth
