/*
 * Looks up an asset's sample rate by a linear scan, where the first entry with a matching id wins.
 */
#include "mix/voice_renders.h"

namespace mix {

std::optional<std::uint32_t> first_asset_rate(const ProjectRenderView& project,
                                              const base::Uuid& asset) noexcept {
  for (const RenderAsset& candidate : project.assets)
    if (candidate.id == asset) return candidate.sample_rate;
  return std::nullopt;
}

}  // namespace mix
