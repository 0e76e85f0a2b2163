#pragma once
// Textures are named by the toolkit's own texture id (kind: managed by the toolkit or
// registered by the application; number); the rasterizer adds only a seeded hash for its
// tables, so that each table can draw its own seed.

#include <cstddef>
#include <cstdint>

#include "base/splitmix64.h"
#include "ui/texture.h"

namespace raster {

using TextureKey = ui::TextureId;

struct TextureKeyHash {
  std::uint64_t seed = 0;

  std::size_t operator()(const TextureKey& key) const noexcept {
    // splitmix64 over the number, the kind and the seed.
    const std::uint64_t x = key.number ^ (static_cast<std::uint64_t>(key.kind) << 63) ^ seed;
    return static_cast<std::size_t>(base::splitmix64_mix(x + base::kSplitMix64Increment));
  }
};

}  // namespace raster
