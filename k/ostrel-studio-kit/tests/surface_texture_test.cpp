// Surface textures: generated texels (worked out by hand from the generator), one image
// per kind and context, and the tiling mesh with its cropped last column and row.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ostrel/studio/instrument/texture.h"
#include "support/studio_frame.h"
#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/id.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

// Premultiplied white carries its alpha in all four channels, so white_at(9) is {9, 9, 9, 9}. The
// tests compare texels in this stored form, without converting back to straight colour.
Color32 white_at(std::uint8_t a) { return Color32::from_rgba_premultiplied(a, a, a, a); }
// Premultiplied black has zero colour channels and only alpha varies. black_at(0) is therefore
// fully transparent and equal to white_at(0).
Color32 black_at(std::uint8_t a) { return Color32::from_rgba_premultiplied(0, 0, 0, a); }

TEST(SurfaceTexture, GeneratedTexels) {
  struct Case {
    SurfaceKind kind;
    std::uint32_t x, y;
    Color32 expected;
  };
  const Case cases[] = {
      {0, 0, 0, white_at(9)},   {0, 1, 0, black_at(3)},  {0, 2, 0, white_at(10)},
      {0, 0, 1, black_at(0)},   {0, 5, 7, black_at(9)},  {1, 0, 0, white_at(25)},
      {1, 1, 0, white_at(16)},  {2, 0, 0, white_at(76)}, {2, 1, 0, black_at(52)},
      {2, 0, 1, white_at(53)},  {3, 0, 0, white_at(68)}, {3, 2, 0, black_at(13)},
      {3, 95, 95, black_at(142)}, {4, 0, 0, white_at(62)}, {4, 1, 0, white_at(50)},
      {6, 0, 0, white_at(21)},  {6, 5, 7, black_at(3)},
      // Perforated: holes, their lit lower rims, and the dark sheet between.
      {5, 2, 2, Color32::from_rgb(0x08, 0x09, 0x0A)}, {5, 8, 9, Color32::from_rgb(0x08, 0x09, 0x0A)},
      {5, 2, 5, white_at(24)},  {5, 0, 0, black_at(45)}, {5, 5, 2, black_at(45)},
  };
  // Each case generates its image afresh, so no texel depends on which kinds were asked for
  // earlier in the table.
  for (const Case& c : cases) {
    const ui::ColorImage image = generate_surface_image(c.kind);
    ASSERT_EQ(image.width, surface_width(c.kind));
    ASSERT_EQ(image.height, 96u);
    // Pixels are stored row by row, hence y * width + x. For kind 3 at (95, 95) that is 95 * 96 +
    // 95 = 9215, the last texel of a 96 x 96 image; the size assertions above keep the index in
    // range.
    EXPECT_EQ(image.pixels[c.y * image.width + c.x], c.expected)
        << "kind " << int(c.kind) << " at " << c.x << "," << c.y;
  }
  // Indexed by kind. The last entry, 0, belongs to kind 7, the first value past the known kinds;
  // such kinds give an image without pixels.
  const std::array<std::uint32_t, 8> widths = {256, 256, 96, 96, 256, 96, 256, 0};
  for (SurfaceKind k = 0; k < 8; ++k) EXPECT_EQ(surface_width(k), widths[k]) << int(k);
  EXPECT_TRUE(generate_surface_image(7).pixels.empty());
  EXPECT_TRUE(generate_surface_image(255).pixels.empty());
}

TEST(SurfaceTexture, OneImagePerKindAndContextWhateverTheOrder) {
  ui::Context a, b;
  // Context a asks for kind 5 before kind 0 and context b the other way round, so state carried
  // from one generation to the next would show up as differing pixels below.
  const auto a5 = surface_print(a, 5);
  const auto a0 = surface_print(a, 0);
  const auto b0 = surface_print(b, 0);
  const auto b5 = surface_print(b, 5);
  ASSERT_TRUE(a0 && a5 && b0 && b5);
  EXPECT_EQ(a0->image()->pixels, b0->image()->pixels);
  EXPECT_EQ(a5->image()->pixels, b5->image()->pixels);
  EXPECT_NE(a0.get(), b0.get());  // contexts never share
  EXPECT_EQ(surface_print(a, 0).get(), a0.get());
  EXPECT_EQ(a0->name(), "rack material");
  // Kept under ("studio-hardware", "surface", kind).
  const ui::Id key = ui::Id::from("studio-hardware").with("surface", 5);
  // A missing entry becomes a null pointer here, which cannot equal a5 because a5 was asserted
  // non-null, so a wrong key fails the comparison instead of crashing.
  EXPECT_EQ(a.memory().read<std::shared_ptr<const Print>>(key).value_or(nullptr).get(), a5.get());
  EXPECT_EQ(surface_print(a, 7), nullptr);
}

struct Quad {
  ui::Rect pos;
  ui::Vec2 uv_max;
};
// Relies on four vertices per tile, in the order top-left, top-right, bottom-left, bottom-right.
// The first and fourth span the rectangle, and the fourth's uv tells how much of the image the
// tile uses. An empty mesh gives no quads.
std::vector<Quad> quads(const ui::Mesh& m) {
  std::vector<Quad> out;
  for (std::size_t v = 0; v + 3 < m.vertices.size(); v += 4)
    out.push_back({{m.vertices[v].pos, m.vertices[v + 3].pos}, m.vertices[v + 3].uv});
  return out;
}

TEST(SurfaceTexture, TilesCropTheLastColumnAndRow) {
  StudioFrame f({400.0f, 300.0f});
  // Returns a copy, so the mesh stays readable after later frames. One mesh shape is expected even
  // for an empty rectangle, where the mesh itself is empty.
  auto paint = [&](SurfaceKind kind, ui::Rect r) {
    f.step([&](ui::Ui& ui) { paint_surface_texture(kind, ui.painter(), r); });
    const auto meshes = f.shape_meshes();
    EXPECT_EQ(meshes.size(), 1u);
    return meshes.empty() ? ui::Mesh{} : *meshes[0];
  };
  // The rectangle is 300 x 100 and a tile of kind 0 is 256 x 96, so it takes 2 columns and 2 rows:
  // 4 quads of 4 vertices and 6 indices.
  const ui::Mesh m = paint(0, {{10.0f, 20.0f}, {310.0f, 120.0f}});
  ASSERT_EQ(m.vertices.size(), 16u);
  ASSERT_EQ(m.indices.size(), 24u);
  const std::vector<std::uint32_t> first = {0, 1, 2, 2, 1, 3};
  EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin(), m.indices.begin() + 6), first);
  EXPECT_EQ(m.indices[6], 4u);
  const auto q = quads(m);
  // Row by row, column by column.
  EXPECT_EQ(q[0].pos, (ui::Rect{{10.0f, 20.0f}, {266.0f, 116.0f}}));
  EXPECT_EQ(q[0].uv_max, (ui::Vec2{1.0f, 1.0f}));
  // The last column is 310 - 266 = 44 points wide and its uv stops at 44 / 256, so the image is
  // cropped, not squeezed. The last row likewise keeps 4 of 96 texels.
  EXPECT_EQ(q[1].pos, (ui::Rect{{266.0f, 20.0f}, {310.0f, 116.0f}}));
  EXPECT_FLOAT_EQ(q[1].uv_max.x, 44.0f / 256.0f);
  EXPECT_EQ(q[2].pos, (ui::Rect{{10.0f, 116.0f}, {266.0f, 120.0f}}));
  EXPECT_FLOAT_EQ(q[3].uv_max.y, 4.0f / 96.0f);
  EXPECT_EQ(m.vertices[1].uv, (ui::Vec2{1.0f, 0.0f}));
  EXPECT_EQ(m.vertices[2].uv, (ui::Vec2{0.0f, 1.0f}));
  for (const ui::Vertex& v : m.vertices) EXPECT_EQ(v.color, Color32::white());
  EXPECT_NE(m.texture_id, ui::kDefaultTexture);

  // A 96-wide kind: 200 points need three columns.
  EXPECT_EQ(paint(3, {{0.0f, 0.0f}, {200.0f, 50.0f}}).vertices.size(), 12u);

  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // No width, corners in reverse order, and a NaN corner.
  for (ui::Rect empty : {ui::Rect{{50.0f, 50.0f}, {50.0f, 90.0f}},
                         ui::Rect{{50.0f, 50.0f}, {20.0f, 10.0f}},
                         ui::Rect{{kNaN, 0.0f}, {100.0f, 100.0f}}})
    EXPECT_TRUE(paint(0, empty).is_empty());
}

TEST(SurfaceTexture, AHugeRectTilesOnlyWhatTheClipShows) {
  StudioFrame f({400.0f, 300.0f});
  // Starts far to the upper left of the screen and reaches far beyond it.
  const ui::Rect huge{{-1.0e6f, -5.0e5f}, {1.0e7f, 1.0e7f}};
  // Tiling the whole rectangle would take about 42,969 columns by 109,375 rows, over four billion
  // quads, so the clip has to bound the work before any vertex is made.
  f.step([&](ui::Ui& ui) { paint_surface_texture(0, ui.painter(), huge); });
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  const auto q = quads(*meshes[0]);
  ASSERT_FALSE(q.empty());
  EXPECT_LE(q.size(), 3u * 5u);  // 400 x 300 points meet at most 3 x 5 tiles
  for (const Quad& t : q) {
    // Tiles stay on the grid that starts at the rectangle's corner, and cover the clip.
    EXPECT_FLOAT_EQ(std::fmod(t.pos.min.x - huge.min.x, 256.0f), 0.0f);
    EXPECT_FLOAT_EQ(std::fmod(t.pos.min.y - huge.min.y, 96.0f), 0.0f);
    // The rectangle ends far outside the screen, so no visible tile is a cropped last one.
    EXPECT_EQ(t.uv_max, (ui::Vec2{1.0f, 1.0f}));
  }
  // The union of the tiles has to cover the screen. On this grid the first visible column starts
  // at -1,000,000 + 3906 * 256 = -64, and two columns reach 448, past the right edge at 400.
  float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
  for (const Quad& t : q) {
    left = std::min(left, t.pos.min.x), top = std::min(top, t.pos.min.y);
    right = std::max(right, t.pos.max.x), bottom = std::max(bottom, t.pos.max.y);
  }
  EXPECT_LE(left, 0.0f);
  EXPECT_LE(top, 0.0f);
  EXPECT_GE(right, 400.0f);
  EXPECT_GE(bottom, 300.0f);
}

TEST(SurfaceTexture, TheImageIsMadeAndUploadedOnce) {
  StudioFrame f({300.0f, 200.0f});
  // The lambda's deduced return type drops the reference, so each call hands back its own copy of
  // the output and the second frame cannot overwrite the first.
  auto frame = [&] {
    return f.step([&](ui::Ui& ui) {
      paint_surface_texture(5, ui.painter(), {{0.0f, 0.0f}, {120.0f, 100.0f}});
    });
  };
  auto uploads = [](const ui::FrameOutput& out, ui::TextureId id) {
    std::size_t n = 0;
    for (const auto& set : out.textures.set)
      if (set.first == id) ++n;
    return n;
  };
  const ui::FrameOutput& first = frame();
  const ui::TextureId id = f.shape_meshes().at(0)->texture_id;
  EXPECT_EQ(uploads(first, id), 1u);
  // One texel per point: at one pixel per point the hole at texel (2, 2) shows as is,
  // and the sheet's black at alpha 45 darkens the background.
  const auto px = f.probe(Color32::from_rgb(200, 200, 200));
  EXPECT_EQ(px.at(2, 2), (std::array<std::uint8_t, 4>{8, 9, 10, 255}));
  // Black adds no colour, so only the background's share remains: 200 * 210 / 255 is 164.7, cut to
  // 164. The tolerance of 1 admits a rasterizer that rounds to 165.
  const std::uint8_t sheet = static_cast<std::uint8_t>(200 * (255 - 45) / 255);
  EXPECT_NEAR(px.at(0, 0)[0], sheet, 1);
  // x = 150 lies right of the 120-point rectangle, so the background is untouched.
  EXPECT_EQ(px.at(150, 50), (std::array<std::uint8_t, 4>{200, 200, 200, 255}));
  const auto print = surface_print(f.h.ctx(), 5);
  const ui::FrameOutput& second = frame();
  EXPECT_EQ(uploads(second, id), 0u);
  EXPECT_EQ(f.shape_meshes().at(0)->texture_id, id);
  EXPECT_EQ(surface_print(f.h.ctx(), 5).get(), print.get());

}

}  // namespace
}  // namespace ostrel::studio
