/*
 * Generates small grainy material images and tiles them over a rectangle. generate_surface_image
 * computes the pixels for a kind, surface_print keeps the result in the context's memory, and
 * paint_surface_texture fetches its atlas texture and builds one mesh of the visible tiles. The
 * pixels are translucent white or black, apart from opaque holes in one kind, so the colour
 * beneath shows through. An unknown kind has width 0, which each step treats as nothing to draw.
 */
#include "ostrel/studio/instrument/texture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/id.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

constexpr std::uint32_t kSeed = 654313;  // 0x9FBE9

// The 32-bit linear congruential generator; a draw lies in -1 .. 0.9921875.
struct Lcg {
  std::uint32_t state = kSeed;
  float draw() {
    // The arithmetic relies on unsigned wrap-around at 32 bits. Only the top byte is used, because
    // the low bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 24) / 128.0f - 1.0f;
  }
};

ui::Color32 white_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(a, a, a, a);
}
ui::Color32 black_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(0, 0, 0, a);
}

// Positive values are white, the rest black, at alpha trunc(min(|v|, 255)).
ui::Color32 signed_alpha(float v) {
  // The limit must come before the cast, since converting an out-of-range float to an 8-bit
  // integer is undefined. As an example, -44.7 becomes black at alpha 44.
  if (v > 0.0f) return white_at(static_cast<std::uint8_t>(std::min(v, 255.0f)));
  return black_at(static_cast<std::uint8_t>(std::min(-v, 255.0f)));
}

ui::Color32 perforated(std::uint32_t x, std::uint32_t y) {
  // Cells are 6 by 6 with their centre between pixels at 2.5, so a radius of 2 makes a hole of 12
  // pixels.
  const float dx = static_cast<float>(x % 6) - 2.5f;
  const float dy = static_cast<float>(y % 6) - 2.5f;
  if (dx * dx + dy * dy < 4.0f) return ui::Color32::from_rgb(0x08, 0x09, 0x0A);  // the hole
  if (std::fabs(dx) < 1.8f && dy > 1.0f) return white_at(24);  // its lit lower rim
  return black_at(45);
}

// Rounds a tile count up, saturating: NaN and negative spans give none.
std::uint64_t tiles(float span, std::uint32_t tile) {
  // A span of 300 over tiles of 256 gives 2, the second one partial.
  const double n = std::ceil(static_cast<double>(span) / tile);
  if (!(n > 0.0)) return 0;
  return n >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(n);
}

}  // namespace

std::uint32_t surface_width(SurfaceKind kind) {
  switch (kind) {
    case 2:
    case 3:
    // 96 is a multiple of 3, 4 and 6, the horizontal periods of these patterns, so they continue
    // unbroken across tile edges.
    case 5: return 96;
    case 0:
    case 1:
    case 4:
    case 6: return 256;
    default: return 0;
  }
}

ui::ColorImage generate_surface_image(SurfaceKind kind) {
  const std::uint32_t w = surface_width(kind);
  if (w == 0) return {};
  ui::ColorImage image(w, kSurfaceHeight);
  // The fixed seed yields the same image every time. One draw per row and one per pixel are taken
  // for every kind, so adding or removing a draw changes all the pixels after it.
  Lcg rng;
  constexpr float kWeave[3] = {54.0f, -44.0f, -130.0f};
  constexpr float kGridX[4] = {26.0f, 2.0f, -56.0f, -82.0f};
  constexpr float kGridY[3] = {32.0f, -9.0f, -66.0f};
  const float two_pi_over_w = 2.0f * std::numbers::pi_v<float> / static_cast<float>(w);
  for (std::uint32_t y = 0; y < kSurfaceHeight; ++y) {
    const float r = rng.draw();
    float s = r;
    for (std::uint32_t x = 0; x < w; ++x) {
      const float n = rng.draw();
      // A running average along the row turns the noise into horizontal streaks; it restarts from
      // the row's own draw r.
      s = 0.91f * s + 0.09f * n;
      ui::Color32& out = image.pixels[static_cast<std::size_t>(y) * w + x];
      switch (kind) {
        case 0: out = signed_alpha(11.0f * n); break;
        case 1: out = signed_alpha(24.0f * s + 6.0f * n + 8.0f * r); break;
        case 2: {
          const bool even = ((x / 3) + (y / 3)) % 2 == 0;
          // Blocks of 3 by 3 alternate between shading by column and by row, which reads as
          // threads crossing over and under.
          out = signed_alpha(26.0f * n + kWeave[even ? x % 3 : y % 3]);
          break;
        }
        case 3: out = signed_alpha(12.0f * n + kGridX[x % 4] + kGridY[y % 3]); break;
        case 4: {
          // The cosine completes one period over the width, so the wave meets itself at the tile's
          // left and right edges.
          const float phase = 2.4f * std::cos(two_pi_over_w * static_cast<float>(x)) +
                              1.76f * static_cast<float>(y) + 0.43f * n;
          out = signed_alpha(16.0f * std::sin(phase) + 12.0f * n + 60.0f * s + 12.0f * r);
          break;
        }
        case 5: out = perforated(x, y); break;
        default: out = signed_alpha(std::clamp(36.0f * s + 19.0f * n, -32.0f, 21.0f)); break;
      }
    }
  }
  return image;
}

std::shared_ptr<const Print> surface_print(ui::Context& ctx, SurfaceKind kind) {
  if (surface_width(kind) == 0) return nullptr;
  using Shared = std::shared_ptr<const Print>;
  const ui::Id key = ui::Id::from("studio-hardware").with("surface", kind);
  // Both the lookup and the stored pointer are checked, so an empty entry leads to a new image.
  if (auto held = ctx.memory().read<Shared>(key); held && *held) return std::move(*held);
  auto print = std::make_shared<const Print>("rack material", key.value(),
                                             generate_surface_image(kind));
  ctx.memory().write<Shared>(key, print);
  return print;
}

void paint_surface_texture(SurfaceKind kind, const ui::Painter& painter, ui::Rect rect) {
  auto mesh = std::make_shared<ui::Mesh>();
  const std::uint32_t w = surface_width(kind);
  const auto print = surface_print(painter.ctx(), kind);
  if (!print) return;
  // Without its texture the mesh would sample the white texel: paint nothing instead.
  const auto texture = atlas_texture_for_scale(*print, painter.ctx(), 1.0f);
  if (!texture) return;
  mesh->texture_id = *texture;
  if (rect.is_finite()) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(kSurfaceHeight);
    const std::uint64_t columns = tiles(rect.width(), w);
    const std::uint64_t rows = tiles(rect.height(), kSurfaceHeight);
    // Only the tiles the clip can show: the same pixels, never millions of quads.
    const ui::Rect clip = painter.clip_rect();
    // Gives the first tile that reaches into the clip. A clip starting at 600 with tiles of 256
    // from 0 skips to tile 2; a clip starting before the origin gives 0.
    auto first = [](float from, float origin, float tile) {
      const double k = std::floor((static_cast<double>(from) - origin) / tile);
      return k > 0.0 ? static_cast<std::uint64_t>(std::min(k, 4294967295.0)) : 0u;
    };
    const std::uint64_t i0 = first(clip.min.x, rect.min.x, fw);
    const std::uint64_t j0 = first(clip.min.y, rect.min.y, fh);
    for (std::uint64_t j = j0; j < rows; ++j) {
      const float top = rect.min.y + static_cast<float>(j) * fh;
      if (top >= clip.max.y) break;
      const float y0 = std::max(rect.min.y, top);
      const float y1 = std::min(rect.max.y, top + fh);
      for (std::uint64_t i = i0; i < columns; ++i) {
        const float left = rect.min.x + static_cast<float>(i) * fw;
        if (left >= clip.max.x) break;
        const float x0 = std::max(rect.min.x, left);
        const float x1 = std::min(rect.max.x, left + fw);
        // A cut-off tile samples only its share of the image: 44 units of 256 end at 0.17.
        // Coordinates never need to repeat, as each quad restarts at 0.
        const float su = (x1 - x0) / fw;
        const float sv = (y1 - y0) / fh;
        // Taken before the four vertices are added, so it is the index of this quad's first
        // corner.
        const auto m = static_cast<std::uint32_t>(mesh->vertices.size());
        mesh->vertices.push_back({{x0, y0}, {0.0f, 0.0f}, ui::Color32::white()});
        mesh->vertices.push_back({{x1, y0}, {su, 0.0f}, ui::Color32::white()});
        mesh->vertices.push_back({{x0, y1}, {0.0f, sv}, ui::Color32::white()});
        mesh->vertices.push_back({{x1, y1}, {su, sv}, ui::Color32::white()});
        for (std::uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) mesh->indices.push_back(m + k);
      }
    }
  }
  // A rectangle that is not finite, or lies outside the clip, adds an empty mesh.
  painter.add(ui::MeshShape{std::move(mesh)});
}

}  // namespace ostrel::studio
