/*
 * Follows a clipped mesh through the stages that bring it to the target surface. prepare_primitive
 * answers nothing, reuse or fresh, and a fresh answer carries a drawn layer with its identity.
 * collect_tiles then records which 64-pixel tiles the layer shows in, composite_tile blends an
 * ordered list of layers into one tile of the image, and copy_out lays the covered tiles over the
 * target. The later stages run on hand-built layers and images, so each can be checked by itself;
 * the tile lists must be collected before compositing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/canvas.h"
#include "raster/layer.h"
#include "raster/mesh_render.h"
#include "raster/pipeline.h"
#include "raster_fixtures.h"

namespace raster {
namespace {

// A one-colour rectangle mesh in points over lo..hi.
ui::ClippedPrimitive rect_primitive(ui::Rect clip, ui::Vec2 lo, ui::Vec2 hi,
                                    ui::Color32 colour = {40, 80, 120, 255}) {
  ui::Mesh mesh;
  // Corners run clockwise from the top left, and the two index triples share the diagonal from
  // corner 0 to corner 2.
  for (ui::Vec2 p : {lo, ui::Vec2{hi.x, lo.y}, hi, ui::Vec2{lo.x, hi.y}}) {
    mesh.vertices.push_back({p, {0, 0}, colour});
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return {clip, std::move(mesh)};
}

class Layers : public ::testing::Test {
 protected:
  // The context points at this fixture's store and cache, so layers inserted into `cache` by a
  // test are seen by every later context.
  FrameContext context(float ppp = 1.0f, ui::Vec2 size = {100, 100}) {
    FrameContext c;
    c.surface_size = size;
    // Rounds up to whole 64-pixel tiles: (100 + 63) / 64 = 2.
    c.tiles_x = (static_cast<std::uint64_t>(size.x) + 63) / 64;
    c.tiles_y = (static_cast<std::uint64_t>(size.y) + 63) / 64;
    c.textures = &store;
    c.cache = &cache;
    c.simd_level = detect_simd_level();
    c.pixels_per_point = ppp;
    return c;
  }
  TextureStore store = testing::store_with(ui::ColorImage(1, 1, ui::Color32::white()));
  RasterLayerCache cache;
};

TEST_F(Layers, LayerRectangleFollowsTheMeshBoundsInsideTheClip) {
  struct Case {
    ui::Rect clip;
    ui::Rect lohi;  // expected
    std::uint64_t x0, y0, width, height;
  };
  // The layer takes every pixel the rectangle touches: x from 10.25 to 20.75 covers columns 10 to
  // 20, width 11, and y from 3.5 to 9 covers rows 3 to 8, height 6. In the second case the clip
  // narrows x to 12..15, while y still follows the mesh.
  const Case cases[] = {
      {{{0, 0}, {100, 100}}, {{10.25f, 3.5f}, {20.75f, 9}}, 10, 3, 11, 6},
      {{{12, 0}, {15, 100}}, {{12, 3.5f}, {15, 9}}, 12, 3, 3, 6},
  };
  for (const Case& c : cases) {
    const auto out =
        prepare_primitive(context(), 4, rect_primitive(c.clip, {10.25f, 3.5f}, {20.75f, 9}));
    ASSERT_EQ(out.kind, PrimitiveOutcome::Kind::fresh);
    EXPECT_EQ(out.identity->rect, c.lohi);
    EXPECT_EQ(out.identity->order, 4u);
    const Layer& l = *out.layer;
    EXPECT_EQ(std::vector<std::uint64_t>({l.x0, l.y0, l.width, l.height, l.order}),
              std::vector<std::uint64_t>({c.x0, c.y0, c.width, c.height, 4}));
    EXPECT_TRUE(l.seen && l.changed);
  }
}

TEST_F(Layers, NothingForPrimitivesThatCannotBeDrawn) {
  ui::ClippedPrimitive callback{{{0, 0}, {10, 10}}, ui::PaintCallback{}};
  ui::ClippedPrimitive empty{{{0, 0}, {10, 10}}, ui::Mesh{}};
  // Each case fails for a different reason: no mesh, no triangles, a clip whose maximum lies left
  // of its minimum, a clip starting past the 100-pixel surface, or a mesh lying wholly at negative
  // coordinates.
  const std::pair<const char*, ui::ClippedPrimitive> cases[] = {
      {"paint callback", callback},
      {"empty mesh", empty},
      {"inverted clip", rect_primitive({{10, 10}, {5, 20}}, {0, 0}, {30, 30})},
      {"clip right of the surface", rect_primitive({{150, 0}, {200, 100}}, {0, 0}, {300, 30})},
      {"mesh outside the surface", rect_primitive({{0, 0}, {100, 100}}, {-30, -30}, {-10, -10})},
  };
  for (const auto& [name, primitive] : cases) {
    EXPECT_EQ(prepare_primitive(context(), 0, primitive).kind, PrimitiveOutcome::Kind::nothing)
        << name;
  }
}

TEST_F(Layers, LayersAbove8192PixelsAreNotDrawn) {
  // The surface and clip are taller than the limit, so neither of them trims the layer before its
  // height is judged. The limit is inclusive: 8192 rows are drawn and 8193 are not.
  const ui::Vec2 tall{100, 9000};
  auto ctx = context(1.0f, tall);
  EXPECT_EQ(prepare_primitive(ctx, 0, rect_primitive({{0, 0}, tall}, {0, 0}, {10, 8193})).kind,
            PrimitiveOutcome::Kind::nothing);
  EXPECT_EQ(prepare_primitive(ctx, 0, rect_primitive({{0, 0}, tall}, {0, 0}, {10, 8192})).kind,
            PrimitiveOutcome::Kind::fresh);
}

TEST_F(Layers, EqualPrimitiveIsReusedFromTheCache) {
  const auto prim = rect_primitive({{0, 0}, {100, 100}}, {10, 10}, {20, 20});
  auto first = prepare_primitive(context(), 2, prim);
  // The test stores the layer itself, since the next call can only answer reuse once the cache
  // holds the identity. A fresh outcome has both identity and layer set, so the dereferences are
  // valid.
  cache.insert(std::move(*first.identity), std::move(*first.layer));
  EXPECT_EQ(prepare_primitive(context(), 2, prim).kind, PrimitiveOutcome::Kind::reuse);
  // The order is part of the identity, and a scale of 2 moves the prepared positions, so neither
  // variation may pick up the cached layer.
  EXPECT_EQ(prepare_primitive(context(), 3, prim).kind, PrimitiveOutcome::Kind::fresh);
  EXPECT_EQ(prepare_primitive(context(2.0f), 2, prim).kind, PrimitiveOutcome::Kind::fresh);
}

TEST(CollectTiles, ListsOnlyTilesWithAVisiblePixel) {
  struct Case {
    std::uint64_t visible_column;  // image column of the only non-zero pixel, or none
    std::vector<std::uint32_t> expected;
  };
  // The layer spans image columns 60 to 69 across the tile border at 64. Column 61 belongs to tile
  // 0 and column 66 to tile 1; 999 leaves the layer blank and its tile list empty.
  const Case cases[] = {{61, {0u}}, {66, {1u}}, {999, {}}};
  for (const Case& c : cases) {
    Layer layer = Layer::make(60, 0, 10, 4, 0);
    // Pixels are stored row by row: column 66 in row 2 is index 2 * 10 + 6 = 26. An alpha of 1
    // with no colour already counts as visible.
    if (c.visible_column < 70) layer.pixels[2 * 10 + (c.visible_column - 60)] = {0, 0, 0, 1};
    collect_tiles(layer, 2, 1);
    EXPECT_EQ(layer.tiles, c.expected) << c.visible_column;
  }
}

TEST(CompositeTile, WritesOnlyTheTileFromLayersInOrder) {
  // Image 100 x 70: tile (1, 1) is columns 64..99 and rows 64..69.
  testing::Canvas image(100, 70, {9, 9, 9, 9});
  Layer below = Layer::make(60, 60, 40, 10, 3), above = Layer::make(60, 60, 40, 10, 7);
  for (Pixel& p : below.pixels) p = {0, 0, 200, 255};
  // Colour with zero alpha adds to what lies beneath: {0, 0, 200} becomes {40, 40, 240}.
  for (Pixel& p : above.pixels) p = {40, 40, 40, 0};
  collect_tiles(below, 2, 2);
  collect_tiles(above, 2, 2);
  // Runs from the lowest order to the highest. The other way round, the opaque layer would hide
  // the additive one and give {0, 0, 200, 255}.
  const std::vector<const Layer*> sorted{&below, &above};
  // The view starts at image row 64 and holds only the last six rows, so composite_tile is also
  // told that its first row is 64.
  const auto band_view = SurfaceBuffer(std::span(image.pixels).subspan(64 * 100), 100, 6);
  composite_tile(detect_simd_level(), sorted, band_view, 1, 1, 70, 64);
  for (std::uint64_t y = 0; y < 70; ++y) {
    for (std::uint64_t x = 0; x < 100; ++x) {
      // Both layers begin at column and row 60, so they also reach into the three neighbouring
      // tiles, which must keep the background.
      const Pixel expected = (x >= 64 && y >= 64) ? Pixel{40, 40, 240, 255} : Pixel{9, 9, 9, 9};
      ASSERT_EQ(image.at(x, y), expected) << x << "," << y;
    }
  }
}

TEST(CompositeTile, SplitsALayerAcrossTwoTiles) {
  testing::Canvas image(128, 64);
  Layer layer = Layer::make(60, 0, 10, 1, 0);
  // Each pixel's red is its layer column plus one, so a value in the image tells which column it
  // came from.
  for (std::uint64_t i = 0; i < 10; ++i)
    layer.pixels[i] = {static_cast<std::uint8_t>(i + 1), 0, 0, 255};
  collect_tiles(layer, 2, 1);
  ASSERT_EQ(layer.tiles, (std::vector<std::uint32_t>{0u, 1u}));
  const std::vector<const Layer*> sorted{&layer};
  composite_tile(SimdLevel::baseline, sorted, image.view(), 0, 0, 64, 0);
  EXPECT_EQ(image.at(63, 0)[0], 4);  // layer columns 0..3 only
  // Column 64 belongs to the next tile and stays untouched until that tile is composited; there it
  // receives layer column 4, value 5.
  EXPECT_EQ(image.at(64, 0)[0], 0);
  composite_tile(SimdLevel::baseline, sorted, image.view(), 1, 0, 64, 0);
  EXPECT_EQ(image.at(64, 0)[0], 5);
  EXPECT_EQ(image.at(69, 0)[0], 10);
}

}  // namespace
}  // namespace raster

namespace raster {
namespace {

// A sliver triangle whose long edges snap differently at the two precisions.
ui::ClippedPrimitive sliver(float length, ui::Rect clip) {
  ui::Mesh mesh;
  const ui::Color32 c{200, 0, 0, 255};
  mesh.vertices = {{{0, 0.3f}, {0, 0}, c}, {{length, 0.7f}, {0, 0}, c}, {{0, 3.3f}, {0, 0}, c}};
  mesh.indices = {0, 1, 2};
  return {clip, std::move(mesh)};
}

TEST(LayerPrecision, MeshesWiderThan4096PixelsUseCoarseSnapping) {
  TextureStore store = testing::store_with(ui::ColorImage(1, 1, ui::Color32::white()));
  RasterLayerCache cache;
  FrameContext context;
  context.surface_size = {5000, 64};
  // (5000 + 63) / 64 gives 79 tiles across.
  context.tiles_x = 79;
  context.tiles_y = 1;
  context.textures = &store;
  context.cache = &cache;
  context.simd_level = detect_simd_level();

  struct Case {
    float length;
    ui::Rect clip;
    SubpixelPrecision expected;
  };
  // The lengths lie on either side of the 4096-pixel limit. The last case draws a layer only 1200
  // pixels wide and must still be coarse.
  const Case cases[] = {
      {4100, {{0, 0}, {5000, 64}}, SubpixelPrecision::coarse},
      {4000, {{0, 0}, {5000, 64}}, SubpixelPrecision::fine},
      // Clipped to a small layer, the unclipped extent still decides.
      {4100, {{0, 0}, {1200, 64}}, SubpixelPrecision::coarse},
  };
  for (const Case& c : cases) {
    const auto primitive = sliver(c.length, c.clip);
    const auto out = prepare_primitive(context, 0, primitive);
    ASSERT_EQ(out.kind, PrimitiveOutcome::Kind::fresh);
    const Layer& layer = *out.layer;
    std::vector<Pixel> drawn[2];
    for (SubpixelPrecision p : {SubpixelPrecision::fine, SubpixelPrecision::coarse}) {
      testing::Canvas canvas(layer.width, layer.height);
      // Repeats the mesh's own vertical extent and the clipped right edge, so the reference
      // drawing is cut exactly as the layer was.
      const ui::Rect layer_clip{{0, 0.3f}, {out.identity->rect.max.x, 3.3f}};
      render_mesh(p, context.simd_level, store.textures, canvas.view(), layer_clip,
                  out.identity->mesh, 0, 0, true, true);
      // Uses the enumerator as an index, which requires fine and coarse to be 0 and 1 in either
      // order.
      drawn[static_cast<int>(p)] = canvas.pixels;
    }
    // If both precisions drew the same pixels, the next check would pass whichever one was used.
    ASSERT_NE(drawn[0], drawn[1]) << c.length << ": the case does not tell the precisions apart";
    EXPECT_EQ(layer.pixels, drawn[static_cast<int>(c.expected)]) << c.length;
  }
}

TEST(CopyOut, CompositesOnlyCoveredTilesOntoTheTarget) {
  Pipeline p(false);
  p.width = 100;
  p.height = 70;
  p.tiles_x = 2;
  p.tiles_y = 2;
  p.image.assign(100 * 70, Pixel{0, 0, 0, 0});
  for (std::uint64_t y = 0; y < 70; ++y) {
    // Premultiplied red at about half alpha. Over the green target this leaves 100 * 127 / 255,
    // about 50, of the green, and the alpha comes to 128 + 127 = 255.
    for (std::uint64_t x = 0; x < 100; ++x) p.image[y * 100 + x] = {50, 0, 0, 128};
  }
  // Tile (1, 1) is covered but its image pixels are zero; tile (0, 1) is not covered.
  for (std::uint64_t y = 64; y < 70; ++y) {
    for (std::uint64_t x = 64; x < 100; ++x) p.image[y * 100 + x] = {0, 0, 0, 0};
  }
  // Flags run row by row: (0, 0), (1, 0), (0, 1), (1, 1). The third entry leaves the lower left
  // tile uncovered although its image pixels are red.
  p.tile_flags = {kTileCovered, kTileCovered, 0, kTileCovered};
  testing::Canvas target(100, 70, {0, 100, 0, 255});
  copy_out(p, target.view());
  EXPECT_EQ(target.at(0, 0), (Pixel{50, 50, 0, 255}));
  EXPECT_EQ(target.at(99, 63), (Pixel{50, 50, 0, 255}));  // right tile column: columns 64..99
  // The image holds red here, so an unchanged target shows that the flag, not the pixel, decided.
  EXPECT_EQ(target.at(10, 69), (Pixel{0, 100, 0, 255}));  // not covered
  EXPECT_EQ(target.at(99, 69), (Pixel{0, 100, 0, 255}));  // covered, transparent image
}

}  // namespace
}  // namespace raster
