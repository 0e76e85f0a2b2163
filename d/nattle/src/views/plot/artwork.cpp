/*
 * Paints one band of the ink picture into a rectangle and works out which part of the orbit
 * picture another one shows. Two atlases are built from PNG bytes at first use: the ink as stacked
 * bands, the orbit as a single cell. draw_ink_band paints at once as a tinted quad, while
 * orbit_image returns the texture with its crop and leaves painting to the caller.
 */
#include "nattle/views/artwork.h"

#include <algorithm>
#include <memory>

#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/shapes.h"

std::span<const std::byte> nattle_ink_png() noexcept;
std::span<const std::byte> nattle_orbit_png() noexcept;

namespace nattle::views {
namespace {

constexpr float kBandPixels = kArtworkSide / static_cast<float>(kInkBandCount);  // 156.75
// The orbit's crop: 330 pixels of picture per point of height, between the square
// core and nearly the whole width; a 4-pixel margin left and 14.84 above and below.
constexpr float kOrbitPerHeight = 330.0f;
constexpr float kCropLeast = 965.0f;
constexpr float kCropMost = 1246.0f;
constexpr float kCropLeft = 4.0f;
constexpr float kCropTop = 14.84f;

void textured_quad(const ui::Painter& painter, ui::Rect rect, const ostrel::AtlasImage& image,
                   ui::Color32 tint) {
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->texture_id = image.texture;
  const ui::Rect& uv = image.uv;
  // Corners run clockwise from the top left; both triangles share the diagonal from vertex 0 to
  // vertex 2, so the indices depend on this order.
  mesh->vertices = {{rect.min, uv.min, tint},
                    {{rect.max.x, rect.min.y}, {uv.max.x, uv.min.y}, tint},
                    {rect.max, uv.max, tint},
                    {{rect.min.x, rect.max.y}, {uv.min.x, uv.max.y}, tint}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  painter.add(ui::MeshShape{std::move(mesh)});
}

}  // namespace

const ostrel::IconAtlas& ink_atlas() {
  static const ostrel::IconAtlas atlas(ostrel::IconAtlas::kWholeImage, 0, "nattle/ink",
                                       nattle_ink_png(), 1, kInkBandCount);
  return atlas;
}

const ostrel::IconAtlas& orbit_atlas() {
  static const ostrel::IconAtlas atlas(ostrel::IconAtlas::kWholeImage, 0, "nattle/orbit",
                                       nattle_orbit_png(), 1, 1);
  return atlas;
}

void draw_ink_band(const ui::Painter& painter, ui::Rect rect, std::uint32_t band, float opacity) {
  if (!rect.is_positive() || !rect.is_finite() || !rect.intersects(painter.clip_rect())) return;
  // Picture pixels per point on each axis; the smaller ratio belongs to the axis on which the
  // picture is enlarged most.
  const float scale = std::min(kArtworkSide / rect.width(), kBandPixels / rect.height());
  const auto image = ink_atlas().icon_image(painter.ctx(), band, 0.0f, scale);
  if (!image) return;
  textured_quad(painter, rect, *image, ui::Color32::white().multiply(opacity));
}

ui::Rect orbit_crop(float width, float height) noexcept {
  // A 600 by 200 rectangle takes 330 * 600 / 200 = 990 pixels of width; a square one asks for 330
  // and is held at 965.
  const float crop = std::clamp(kOrbitPerHeight * width / height, kCropLeast, kCropMost);
  return {{kCropLeft / kArtworkSide, kCropTop / kArtworkSide},
          {(crop + kCropLeft) / kArtworkSide, (kArtworkSide - kCropTop) / kArtworkSide}};
}

std::optional<ostrel::AtlasImage> orbit_image(ui::Context& ctx, ui::Rect clip, ui::Rect rect) {
  if (!rect.is_positive() || !rect.is_finite() || !rect.intersects(clip)) return std::nullopt;
  const ui::Rect uv = orbit_crop(rect.width(), rect.height());
  const float crop = uv.width() * kArtworkSide;
  const float scale = std::min(kOrbitPerHeight / rect.height(), crop / rect.width());
  const auto image = orbit_atlas().icon_image(ctx, 0, 0.0f, scale);
  if (!image) return std::nullopt;
  // The crop replaces the uv the atlas returned.
  return ostrel::AtlasImage{image->texture, uv};
}

}  // namespace nattle::views
