/*
 * Chooses an overlay evaluation tier from 0 to 2. It counts how many slots use each expression,
 * over sparse entries and dense runs, and weighs the largest count against the CPU's features:
 * with 8 slots on one expression, AVX2 alone gives 1 and AVX-512 on top gives 2.
 */
#include <algorithm>
#include <vector>

#include "synth/modular_mapping.h"

namespace synth {

std::uint8_t overlay_evaluation_tier(const PlannedModulation& plan, std::uint32_t features) {
  std::vector<std::uint64_t> targets(plan.expressions.size(), 0);
  auto count = [&](std::uint64_t e) {
    if (e < targets.size()) targets[e] += 1;
  };
  for (const SlotExpression& s : plan.sparse) count(s.expression);
  for (const DenseRun& run : plan.dense) {
    for (const std::uint64_t e : run.expressions) count(e);
  }
  const std::uint64_t widest = targets.empty() ? 0 : *std::max_element(targets.begin(), targets.end());
  const bool avx2 = (features & base::kCpuAvx2) != 0;
  const bool avx512 = avx2 && (features & base::kCpuAvx512f) != 0;
  if (widest < 4 || !avx2) return 0;
  if (widest < 8) return 1;
  return avx512 ? 2 : 1;
}

}  // namespace synth
