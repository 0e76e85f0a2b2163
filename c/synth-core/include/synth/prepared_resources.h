#pragma once
// The read-only data a modular instrument's nodes read at audio rate, prepared once from
// the host's resource plan inside the credit reserved for it and shared by every voice
// and by the cold twin: the table shares of reconstructed sources, one grain window per
// granular node (an alias shares the earlier node's block), one comb history layout per
// node, one mixture plan per wavetable bank, and the token. Every disagreement between
// the plan, the layout and the credit aborts. [worker]; immutable afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/memory/shared.h"
#include "synth/comb_memory.h"
#include "synth/host_plan.h"

namespace synth {

// The planned list lengths: grain windows and comb layouts (both the node count) and the
// wavetable banks.
struct ConsumedLayout {
  std::uint64_t windows = 0;
  std::uint64_t combs = 0;
  std::uint64_t banks = 0;
  friend bool operator==(const ConsumedLayout&, const ConsumedLayout&) = default;
};

// No mixture plan, a bank without reconstruction (its code; 2: the rows were not all
// positive finite ranges), or the shared plan.
using PreparedMixture =
    std::variant<std::monostate, NoReconstruction, dsp::SharedBacking<MixturePlanBlock>>;

struct PreparedResources {
  std::optional<dsp::SharedBacking<ReconstructionTables>> reconstruction_tables;
  std::optional<dsp::SharedBacking<PrefilterKernel>> prefilter_kernels;
  std::optional<dsp::SharedBacking<GeneratorReturnPlan>> generator_return;
  std::vector<std::optional<dsp::SharedBacking<PreparedGrainWindow>>> windows;
  std::vector<std::optional<comb_memory::CombLayout>> combs;
  std::vector<PreparedMixture> mixtures;
  std::optional<dsp::SharedBacking<ResourceToken>> token;
  std::uint64_t window_bytes = 0;
  float internal_rate = 0.0f;

  // Consumes `credit` exactly under a pool; without one nothing is reserved or checked.
  // The plan's window slots are taken out (a plan builds once).
  static PreparedResources build(ResourcePlan& plan, const ConsumedLayout& layout,
                                 dsp::ResourceCredit credit);
  // The cold twin's resources: the same blocks, no reservation.
  static PreparedResources share(const PreparedResources& owner, const ConsumedLayout& owner_layout,
                                 const ConsumedLayout& layout);
};

// One grain window under its planned reservations ("grain-window reservation must match
// plan", "checked grain-window owner split"); without a pool, unreserved.
dsp::SharedBacking<PreparedGrainWindow> prepare_grain_window(const GrainWindowSlotPlan& slot,
                                                             dsp::ResourceCredit& credit);

// ((voice + 1) x 0x9E3779B9) ^ (node seed x 0x85EBCA6B) in wrapping 32-bit arithmetic,
// the lowest bit set.
std::uint32_t node_state_seed(std::uint32_t voice_index, std::uint32_t node_seed) noexcept;

}  // namespace synth
