#pragma once
// Textures are named by the toolkit's own texture id (kind: managed by the toolkit or
// registered by the application; number); the rasterizer adds only a seeded hash for its
// tables, so that each table can draw its own seed.

#include <cstddef>
#include <cstdint>

#include "ui/texture.h"

namespace raster {

using TextureKey = ui::TextureId;

struct TextureKeyHash {
  std::uint64_t seed = 0;

  std::size_t operator()(const TextureKey& key) const noexcept {
    // splitmix64 over the number, the kind and the seed.
    std::uint64_t x = key.number ^ (static_cast<std::uint64_t>(key.kind) << 63) ^ seed;
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(x ^ (x >> 31));
  }
};

}  // namespace raster
