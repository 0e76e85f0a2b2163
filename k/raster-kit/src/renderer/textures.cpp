#include <limits>

#include "raster/panic.h"
#include "raster/pixel.h"
#include "raster/texture_store.h"

namespace raster {
namespace {

void bump_generation(TextureStore& store, const TextureKey& key) {
  if (store.generation == std::numeric_limits<std::uint64_t>::max()) {
    panic("texture generations exhausted");
  }
  store.generation += 1;
  store.generations.insert_or_assign(key, store.generation);
}

// A patch must lie wholly inside its texture; the sums are formed in 64 bits from 32-bit
// parts, so they cannot wrap.
bool patch_fits(const CpuTexture& texture, const ui::ColorImage& patch, std::uint64_t x,
                std::uint64_t y) {
  return x + patch.width <= texture.width && y + patch.height <= texture.height;
}

void apply_patch(CpuTexture& texture, const ui::ImageDelta& delta, std::uint64_t x, std::uint64_t y,
                 bool bgra) {
  const ui::ColorImage& patch = delta.image;
  for (std::uint64_t r = 0; r < patch.height; ++r) {
    const ui::Color32* source = patch.pixels.data() + r * patch.width;
    std::uint32_t* target = texture.texels.data() + (y + r) * texture.width + x;
    for (std::uint64_t c = 0; c < patch.width; ++c) target[c] = surface_color(source[c], bgra);
  }
  refresh_first_texel(texture);
  texture.options = delta.options;
}

}  // namespace

const CpuTexture* TextureStore::find_texture(const TextureKey& key) const {
  auto it = textures.find(key);
  return it == textures.end() ? nullptr : &it->second;
}

std::optional<std::uint64_t> TextureStore::find_generation(const TextureKey& key) const {
  auto it = generations.find(key);
  if (it == generations.end()) return std::nullopt;
  return it->second;
}

void apply_texture_changes(TextureStore& store, std::span<const TextureChange> changes, bool bgra) {
  for (const auto& [key, delta] : changes) {
    // A malformed image would overrun the texel buffer; the toolkit never sends one, so
    // it is dropped without touching the texture or its generation.
    if (!is_storable_image(delta.image)) continue;
    if (!delta.pos) {
      auto texture = make_cpu_texture(delta.image, delta.options, bgra);
      store.textures.insert_or_assign(key, std::move(*texture));
    } else {
      auto it = store.textures.find(key);
      if (it == store.textures.end()) continue;
      const auto [x, y] = *delta.pos;
      if (!patch_fits(it->second, delta.image, x, y)) continue;
      apply_patch(it->second, delta, x, y, bgra);
    }
    bump_generation(store, key);
  }
}

void free_textures(TextureStore& store, std::span<const TextureKey> keys) {
  for (const TextureKey& key : keys) {
    store.textures.erase(key);
    store.generations.erase(key);
  }
}

}  // namespace raster
