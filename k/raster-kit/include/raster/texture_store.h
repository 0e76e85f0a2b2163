#pragma once
// The frame's textures: whole images and patches applied at the start of a frame, frees
// after it, lookups while it is drawn, and a generation per key that changes with every
// applied change (the layer cache folds it into a layer's identity).

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "raster/cpu_texture.h"
#include "raster/texture_key.h"
#include "ui/texture.h"

namespace raster {

using TextureTable = std::unordered_map<TextureKey, CpuTexture, TextureKeyHash>;
using GenerationTable = std::unordered_map<TextureKey, std::uint64_t, TextureKeyHash>;
using TextureChange = std::pair<TextureKey, ui::ImageDelta>;

struct TextureStore {
  TextureTable textures;         // owns every texture
  GenerationTable generations;   // a key has one exactly while a change of it stands
  std::uint64_t generation = 0;  // the counter; never reset, only increases

  TextureStore() = default;
  // Each table spreads its keys with its own seed.
  TextureStore(std::uint64_t texture_seed, std::uint64_t generation_seed)
      : textures(0, TextureKeyHash{texture_seed}),
        generations(0, TextureKeyHash{generation_seed}) {}

  // [any thread; read-only while a frame is drawn]
  const CpuTexture* find_texture(const TextureKey& key) const;
  std::optional<std::uint64_t> find_generation(const TextureKey& key) const;
};

// Applies the frame's changes in list order. A whole image replaces the key's texture
// (any size); a patch writes into the stored texture and takes over the change's options.
// Each applied change gives the key the next counter value. Ignored without a generation
// bump: a patch for a key not stored, and any image that is empty, whose colour count is
// not width x height, or (a patch) that does not lie inside its texture. Stops the program
// with "texture generations exhausted" when the counter is at its maximum.
// [ui thread: the frame's thread, while no tile work is in flight]
void apply_texture_changes(TextureStore& store, std::span<const TextureChange> changes, bool bgra);

// Removes each listed key with its texels and generation; absent keys are ignored.
// [ui thread: after the frame was drawn]
void free_textures(TextureStore& store, std::span<const TextureKey> keys);

}  // namespace raster
