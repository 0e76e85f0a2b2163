#pragma once
// The last step of the compiler's storage builders: the planned elements, taken strictly
// in order, become storage of exact capacity. A plan that runs out before its planned
// count no longer matches the patch it was made from, a broken invariant that aborts with
// the list's own message. [worker]

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "synth/node_plan.h"

namespace synth {

// A cursor over one planned list.
template <class T>
class PlannedSlots {
 public:
  explicit PlannedSlots(std::span<const T> slots) noexcept : slots_(slots) {}

  // The next planned element; an exhausted list aborts with `what`.
  const T& take(const char* what) noexcept;
  std::size_t taken() const noexcept { return next_; }

 private:
  std::span<const T> slots_;
  std::size_t next_ = 0;
};

// `count` expressions from `slots`, each with an exact copy of its terms; aborts with
// "planned modulation expression" when the slots run out.
std::vector<ModulationExpression> copy_modulation_expressions(
    std::uint64_t count, PlannedSlots<ModulationExpression>& slots);

// `count` dense target runs from `slots`, each with its first slot and an exact copy of
// its target entries; aborts with "planned dense target run" when the slots run out.
std::vector<DenseRun> copy_dense_target_runs(std::uint64_t count, PlannedSlots<DenseRun>& slots);

}  // namespace synth
