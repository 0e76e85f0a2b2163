#pragma once
// Small fixtures shared by the kernel, mesh, canvas and pipeline tests.

#include <cstdint>
#include <random>
#include <vector>

#include "raster/pixel.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"
#include "raster/texture_store.h"

namespace raster::testing {

// A w x h block of pixels with its view.
struct Canvas {
  std::vector<Pixel> pixels;
  std::uint64_t width, height;
  Canvas(std::uint64_t w, std::uint64_t h, Pixel fill = {0, 0, 0, 0})
      : pixels(w * h, fill), width(w), height(h) {}
  SurfaceBuffer view() { return SurfaceBuffer(pixels, width, height); }
  Pixel at(std::uint64_t x, std::uint64_t y) const { return pixels[y * width + x]; }
  void randomise(std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (Pixel& p : pixels) p = unpack_pixel(static_cast<std::uint32_t>(rng()));
  }
};

inline const char* level_name(SimdLevel l) {
  switch (l) {
    case SimdLevel::baseline:
      return "baseline";
    case SimdLevel::sse41:
      return "sse41";
    default:
      return "avx2";
  }
}

// A texture store holding the toolkit's default texture (opaque white) and, under key 1,
// a w x h image whose texels come from `seed` (0 gives a fixed gradient).
inline TextureStore store_with(const ui::ColorImage& image,
                               TextureKey key = {ui::TextureKind::managed, 1}) {
  TextureStore store;
  std::vector<TextureChange> changes;
  changes.push_back({ui::kDefaultTexture,
                     ui::ImageDelta{ui::ColorImage(1, 1, ui::Color32::white()), {}, std::nullopt}});
  changes.push_back({key, ui::ImageDelta{image, {}, std::nullopt}});
  apply_texture_changes(store, changes, false);
  return store;
}

inline ui::ColorImage random_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  ui::ColorImage img(w, h);
  for (auto& c : img.pixels) {
    const auto a = static_cast<std::uint8_t>(rng());
    auto ch = [&] { return static_cast<std::uint8_t>(rng() % (a + 1u)); };
    c = {ch(), ch(), ch(), a};
  }
  return img;
}

}  // namespace raster::testing
