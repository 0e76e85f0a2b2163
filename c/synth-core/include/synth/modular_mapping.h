#pragma once
// What a prepared mapping hands each voice of a playing modular instrument: the new
// program's reference and one new overlay per replaced node, swapped in place so that
// the outgoing ones leave inside the mapping and are released by its owner off the
// audio thread. Also the evaluation tier of a node's overlay from the processor's
// cached feature word.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/cpu_features.h"
#include "synth/mapping_outcome.h"
#include "synth/modulation_overlay.h"
#include "synth/node_plan.h"
#include "synth/program.h"

namespace synth {

// One voice's share of a mapping: the new program and, per index of the mapping's
// overlay nodes, the node's new overlay (empty: the node has none).
struct MappingVoiceEntry {
  std::optional<SharedProgram> program;
  std::vector<std::unique_ptr<ModulationOverlay>> overlays;
};

// 0 below 4 targets in the widest expression; 4 to 7: 1 with AVX2; 8 or more: 2 with
// AVX2 and AVX-512F, 1 with AVX2 only; else 0. An expression's targets are the slots
// that read it. [worker]
std::uint8_t overlay_evaluation_tier(const PlannedModulation& plan,
                                     std::uint32_t cpu_features = base::cpu_features());

}  // namespace synth
