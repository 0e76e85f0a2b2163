/*
 * Keeps an image with successively halved copies and supplies the one that suits the size on
 * screen as a texture. Levels are built on first request, each from the one above it in size, and
 * kept in the Print. atlas_texture_for_scale picks a level, looks for its texture in the context's
 * memory and uploads only when none is there.
 */
#include "ostrel/primitives/print.h"

#include <cmath>

#include "ostrel/state/keys.h"
#include "ui/context.h"

namespace ostrel {

// The id is computed from the member name_, since the parameter has been moved from by then; name_
// must therefore be declared before id_ in the class.
Print::Print(std::string name, std::uint64_t content_key, ui::ColorImage image)
    : name_(std::move(name)),
      id_(key_child_indexed(key_fixed("ostrel.print"), name_, content_key)),
      image_(std::make_shared<const ui::ColorImage>(std::move(image))),
      levels_(std::make_unique<std::array<Level, kLevels - 1>>()) {}

SharedImage Print::level(int k) const {
  if (k == 0) return image_;
  if (k < 1 || k >= kLevels) return nullptr;
  Level& level = (*levels_)[static_cast<std::size_t>(k - 1)];
  // Concurrent first requests build a level once. The recursion inside uses the next lower level's
  // own flag and ends at level 0, so it doesn't wait on itself.
  std::call_once(level.built, [&] {
    const SharedImage below = this->level(k - 1);
    level.image = std::make_shared<const ui::ColorImage>(downsample_half(*below));
  });
  return level.image;
}

ui::ColorImage downsample_half(const ui::ColorImage& image) {
  const std::uint32_t w = image.width / 2;
  const std::uint32_t h = image.height / 2;
  // Too small or malformed input gives an empty image. An odd last row or column is dropped: a
  // width of 5 gives 2.
  if (w == 0 || h == 0 || !image.is_well_formed()) return {};
  ui::ColorImage out(w, h);
  auto mean = [](unsigned a, unsigned b, unsigned c, unsigned d) {
    // Adding 2 rounds to nearest: 10, 11, 11, 11 gives 45 / 4 = 11.
    return static_cast<std::uint8_t>((a + b + c + d + 2) / 4);
  };
  const std::size_t stride = image.width;
  for (std::uint32_t y = 0; y < h; ++y) {
    const ui::Color32* top = image.pixels.data() + 2 * y * stride;
    const ui::Color32* bottom = top + stride;
    ui::Color32* row = out.pixels.data() + static_cast<std::size_t>(y) * w;
    for (std::uint32_t x = 0; x < w; ++x) {
      const ui::Color32 a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x],
                        d = bottom[2 * x + 1];
      row[x] = {mean(a.r, b.r, c.r, d.r), mean(a.g, b.g, c.g, d.g), mean(a.b, b.b, c.b, d.b),
                mean(a.a, b.a, c.a, d.a)};
    }
  }
  return out;
}

int atlas_level_for(const Print& print, float r) {
  int level = 0;
  SharedImage current = print.image();
  // With r = 4 the level goes to 1 (r = 2) and then 2 (r = 1), if kLevels permits. Odd sizes stop
  // the descent, so no pixels are lost, and a non-finite r stays at level 0.
  while (std::isfinite(r) && r >= 1.65f && level < Print::kLevels - 1 && current->width >= 2 &&
         current->height >= 2 && current->width % 2 == 0 && current->height % 2 == 0) {
    ++level;
    current = print.level(level);
    r /= 2.0f;
  }
  return level;
}

std::optional<ui::TextureId> atlas_texture_for_scale(const Print& print, ui::Context& ctx,
                                                     float texels_per_point) {
  const int level = atlas_level_for(print, texels_per_point / ctx.pixels_per_point());
  const ui::Id key = print.id().with_index(static_cast<std::uint64_t>(level));
  if (auto known = ctx.memory().read<ui::TextureId>(key)) return known;
  // The toolkit's texture changes own their pixels, so the upload copies the level once.
  const ui::SampleOptions options{ui::TextureFilter::linear, ui::TextureFilter::linear,
                                  ui::TextureWrap::clamp_to_edge, ui::MipmapMode::none};
  auto texture = ctx.load_texture(*print.level(level), options);
  // A failed upload isn't remembered, so the next call tries again.
  if (texture) ctx.memory().write<ui::TextureId>(key, *texture);
  return texture;
}

}  // namespace ostrel
