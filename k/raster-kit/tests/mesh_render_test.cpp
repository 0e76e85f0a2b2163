/*
 * Draws small meshes through render_mesh onto a 32 x 32 canvas and checks both the pixels and the
 * trace of the fills that were chosen. A test builds a mesh, usually with quad, passes it to draw,
 * and reads the returned trace, which tells one rectangle from two triangles even when the
 * pictures are equal. The fixture's store holds the default texture and a 4 x 4 image under
 * kImage. The last test calls is_rect_pair directly and draws nothing.
 */
#include "raster/mesh_render.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/blend.h"
#include "raster_fixtures.h"

namespace raster {
namespace {

using testing::Canvas;

const TextureKey kImage{ui::TextureKind::managed, 1};

// Packed colours hold red in the lowest byte and alpha in the highest: 0xFF3366CC is red 204,
// green 102, blue 51, alpha 255.
PreparedVertex vtx(float x, float y, float u = 0.0f, float v = 0.0f,
                   std::uint32_t c = 0xFF3366CCu) {
  return {x, y, u, v, c};
}

// The quad (10, 10)-(20, 20) as two clockwise triangles 0 1 2 and 0 2 3.
// The texture runs from u0 to u1 across and from 0 to 1 down, or is one point when u0 == u1.
PreparedMesh quad(TextureKey key, float u0, float u1, std::uint32_t colour = 0xFF3366CCu) {
  PreparedMesh m;
  m.texture = key;
  // Equal u0 and u1 flatten v as well, so all four corners share one texture point and the mesh
  // has a single colour.
  const float v1 = u0 == u1 ? 0.0f : 1.0f;
  m.vertices = {vtx(10, 10, u0, 0, colour), vtx(20, 10, u1, 0, colour), vtx(20, 20, u1, v1, colour),
                vtx(10, 20, u0, v1, colour)};
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

struct Drawn {
  Canvas canvas{32, 32};
  MeshRenderTrace trace;
};

// Each call starts from a clear canvas, so a non-zero pixel was written by this mesh. With pair
// false the triangles are drawn one by one, which gives a reference picture for the rectangle
// path.
Drawn draw(const TextureStore& store, const PreparedMesh& mesh, bool pair = true,
           ui::Rect clip = {{0, 0}, {32, 32}}, float tx = 0, float ty = 0) {
  Drawn d;
  render_mesh(SubpixelPrecision::fine, detect_simd_level(), store.textures, d.canvas.view(), clip,
              mesh, tx, ty, true, pair, &d.trace);
  return d;
}

int kind_count(const MeshRenderTrace& t, TriangleKind k) {
  return static_cast<int>(t.triangles[static_cast<int>(k)]);
}
int rect_count(const MeshRenderTrace& t, RectKind k) {
  return static_cast<int>(t.rects[static_cast<int>(k)]);
}
// Counts fills of either sort: a joined quad adds 1, the same quad as two triangles adds 2, and a
// skipped triangle adds nothing.
std::uint64_t total(const MeshRenderTrace& t) {
  std::uint64_t n = t.rects[0] + t.rects[1] + t.rects[2];
  for (auto c : t.triangles) n += c;
  return n;
}

class MeshRender : public ::testing::Test {
 protected:
  TextureStore store = testing::store_with(testing::random_image(4, 4, 2), kImage);
};

TEST_F(MeshRender, OneColourQuadTakesTheOpaqueRectanglePathWithTheTrianglesPixels) {
  const PreparedMesh mesh = quad(ui::kDefaultTexture, 0, 0);
  const Drawn paired = draw(store, mesh);
  EXPECT_EQ(rect_count(paired.trace, RectKind::opaque), 1);
  EXPECT_EQ(total(paired.trace), 1u);
  const Drawn apart = draw(store, mesh, false);
  EXPECT_EQ(kind_count(apart.trace, TriangleKind::solid_opaque), 2);
  EXPECT_EQ(paired.canvas.pixels, apart.canvas.pixels);
  // The square spans 10 to 20 both ways, so exactly 10 x 10 pixels must hold the colour, with none
  // missed along the diagonal.
  int drawn = 0;
  for (const Pixel& p : paired.canvas.pixels) drawn += pack_pixel(p) == 0xFF3366CCu;
  EXPECT_EQ(drawn, 100);
}

TEST_F(MeshRender, TexturedQuadPairsUnlessMirrored) {
  EXPECT_EQ(rect_count(draw(store, quad(kImage, 0, 1)).trace, RectKind::textured), 1);
  // Here u falls from left to right. The corners still form a rectangle, but the mapping is
  // mirrored, so both triangles are drawn separately.
  const Drawn mirrored = draw(store, quad(kImage, 1, 0));
  EXPECT_EQ(kind_count(mirrored.trace, TriangleKind::textured_blend), 2);
  EXPECT_EQ(total(mirrored.trace), 2u);
}

TEST_F(MeshRender, TrianglesSharingAnEdgeInsteadOfADiagonalDoNotPair) {
  PreparedMesh m = quad(ui::kDefaultTexture, 0, 0);
  // Both triangles are clockwise and share the top edge, so they overlap and leave the bottom
  // quarter of the square bare. Filling the whole rectangle would paint too much.
  m.indices = {0, 1, 3, 0, 1, 2};  // {TL, TR, BL} and {TL, TR, BR}
  EXPECT_EQ(kind_count(draw(store, m).trace, TriangleKind::solid_opaque), 2);
}

TEST_F(MeshRender, SkipsBadTrianglesAndKeepsDrawingTheRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<PreparedVertex> extra;   // vertices 4.. appended to the quad
    std::vector<std::uint32_t> indices;  // the whole index list
    int expected_calls;
  };
  // A joined quad counts as one call, so the first case gives 1 + 1 = 2. In the NaN and flat cases
  // a total of 1 also shows that pairing restarts at the triangle after the skipped one; pairing
  // by fixed positions would give more.
  const Case cases[] = {
      {"odd triangle count: last drawn alone", {}, {0, 1, 2, 0, 2, 3, 0, 1, 2}, 2},
      {"NaN vertex skipped", {vtx(nan, 5), vtx(5, 5), vtx(6, 9)}, {4, 5, 6, 0, 1, 2, 0, 2, 3}, 1},
      {"flat triangle skipped, pairing after it kept",
       {vtx(1, 3), vtx(9, 3), vtx(5, 3)},
       {4, 5, 6, 0, 1, 2, 0, 2, 3},
       1},
      {"index beyond the vertices skipped", {}, {0, 1, 9, 0, 1, 2}, 1},
      {"trailing partial triangle skipped", {}, {0, 1, 2, 0, 2}, 1},
  };
  for (const Case& c : cases) {
    PreparedMesh m = quad(ui::kDefaultTexture, 0, 0);
    m.vertices.insert(m.vertices.end(), c.extra.begin(), c.extra.end());
    m.indices = c.indices;
    EXPECT_EQ(total(draw(store, m).trace), static_cast<std::uint64_t>(c.expected_calls)) << c.name;
  }
}

TEST_F(MeshRender, FoldsTexelAndUniformColourIntoTheSolidColour) {
  struct Case {
    std::uint32_t texel_rgba;  // written into texture 2's only texel
    std::uint32_t colour;
    std::uint32_t expected;
    TriangleKind kind;
  };
  // The product is taken per channel and divided by 255: 128 x 200 / 255 is 100.4, stored as 100
  // (0x64). The folded alpha then picks the kind: 255 is opaque, 0x80 blends. Blending onto the
  // clear canvas leaves the source colour unchanged, so it can be compared directly.
  const Case cases[] = {
      {0xFFFFFFFFu, 0xFF3264C8u, 0xFF3264C8u, TriangleKind::solid_opaque},  // (200, 100, 50, 255)
      {0x80808080u, 0xFFFFFFFFu, 0x80808080u, TriangleKind::solid_blend},
      {0xFF000080u, 0xFF0000C8u, 0xFF000064u, TriangleKind::solid_opaque},  // 128 x 200 -> 100
  };
  for (const Case& c : cases) {
    const TextureKey key{ui::TextureKind::user, 2};
    const Pixel t = unpack_pixel(c.texel_rgba);
    TextureStore s = testing::store_with(ui::ColorImage(1, 1, {t[0], t[1], t[2], t[3]}), key);
    PreparedMesh m;
    m.texture = key;
    // Equal texture coordinates at all three corners let one texel stand for the whole triangle.
    m.vertices = {vtx(1, 1, 0.5f, 0.5f, c.colour), vtx(30, 2, 0.5f, 0.5f, c.colour),
                  vtx(3, 30, 0.5f, 0.5f, c.colour)};
    m.indices = {0, 1, 2};
    const Drawn d = draw(s, m);
    EXPECT_EQ(kind_count(d.trace, c.kind), 1);
    EXPECT_EQ(pack_pixel(d.canvas.at(5, 5)), c.expected);
  }
}

TEST_F(MeshRender, GradientWithOneTranslucentVertexBlends) {
  PreparedMesh m;
  m.texture = ui::kDefaultTexture;
  // The third vertex has alpha 254, the smallest step below opaque, and that alone must rule out
  // the opaque gradient.
  m.vertices = {vtx(1, 1, 0, 0, 0xFFFF0000u), vtx(30, 2, 0, 0, 0xFF00FF00u),
                vtx(3, 30, 0, 0, 0xFE0000FEu)};
  m.indices = {0, 1, 2};
  EXPECT_EQ(kind_count(draw(store, m).trace, TriangleKind::gradient_blend), 1);
  m.vertices[2].color = 0xFF0000FFu;
  EXPECT_EQ(kind_count(draw(store, m).trace, TriangleKind::gradient_opaque), 1);
}

TEST_F(MeshRender, ClipBecomesWholePixelsInsideTheTarget) {
  const PreparedMesh m = quad(ui::kDefaultTexture, 0, 0);
  // Translated to (-10, -10): the quad covers (0, 0)-(10, 10); the clip keeps 0..4.
  const Drawn d = draw(store, m, true, {{-5.5f, -5.5f}, {3.2f, 3.2f}}, -10, -10);
  for (std::uint64_t y = 0; y < 8; ++y) {
    for (std::uint64_t x = 0; x < 8; ++x) {
      EXPECT_EQ(pack_pixel(d.canvas.at(x, y)) != 0, x < 4 && y < 4) << x << "," << y;
    }
  }
  // This clip lies wholly beyond the 32 x 32 target, so no fill may even be started.
  EXPECT_EQ(total(draw(store, m, true, {{40, 40}, {50, 50}}).trace), 0u);
}

TEST_F(MeshRender, MissingTextureOrEmptyMeshDrawsNothing) {
  TextureStore s = store;
  free_textures(s, std::vector<TextureKey>{kImage});
  EXPECT_EQ(total(draw(s, quad(kImage, 0, 1)).trace), 0u);
  PreparedMesh empty;
  EXPECT_EQ(total(draw(store, empty).trace), 0u);
}

TEST(RectPair, NeedsCornersOneColourAndAnUnmirroredMapping) {
  const ui::Vec2 lo{0, 0}, hi{4, 4};
  // Together a and b name all four corners and share the diagonal from (0, 0) to (4, 4). Each
  // change below breaks one condition in a copy of b.
  const std::array<PreparedVertex, 3> a{vtx(0, 0, 0, 0), vtx(4, 0, 1, 0), vtx(4, 4, 1, 1)};
  const std::array<PreparedVertex, 3> b{vtx(0, 0, 0, 0), vtx(4, 4, 1, 1), vtx(0, 4, 0, 1)};
  EXPECT_TRUE(is_rect_pair(lo, hi, a, b));
  auto off = b;
  off[2].x = 0.5f;
  EXPECT_FALSE(is_rect_pair(lo, hi, a, off));
  auto tint = b;
  // Flipping the lowest bit changes red by one step, which is enough to refuse the pair.
  tint[1].color ^= 1;
  EXPECT_FALSE(is_rect_pair(lo, hi, a, tint));
  auto flipped = b;
  // The lower left corner now has v = 0 although the lower right has v = 1, so one upright mapping
  // no longer fits all four corners.
  flipped[2].v = 0;
  EXPECT_FALSE(is_rect_pair(lo, hi, a, flipped));
  EXPECT_FALSE(is_rect_pair(lo, hi, a, a));  // same three corners
}

}  // namespace
}  // namespace raster
