/*
 * Runs whole frames through render_frame and checks which layers are drawn again, which tiles are
 * composited and what reaches the target. A Fixture keeps one Pipeline across its frames, so the
 * second frame of a test exercises the reuse of cached layers and textures. Several tests render
 * the same final scene in a second, cold Fixture and require equal pixels, so that reuse cannot
 * change the picture. The default texture is sent with the first frame of a pipeline and stays in
 * it for later ones.
 */
#include "raster/pipeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster_fixtures.h"

namespace raster {
namespace {

using testing::Canvas;

const TextureKey kImage{ui::TextureKind::user, 5};

ui::TexturesDelta default_texture() {
  ui::TexturesDelta d;
  d.set.push_back(
      {ui::kDefaultTexture, {ui::ColorImage(1, 1, ui::Color32::white()), {}, std::nullopt}});
  return d;
}

// With the default u1 of 0 every corner samples the same texture point, giving a plain colour; u1
// = 1 spreads the whole image over the quad. The clip rectangle is larger than any target used
// here, so it cuts nothing unless a test replaces it.
ui::ClippedPrimitive quad(ui::Vec2 lo, ui::Vec2 hi, ui::Color32 colour,
                          TextureKey key = ui::kDefaultTexture, float u1 = 0.0f) {
  ui::Mesh mesh;
  mesh.texture_id = key;
  const float v1 = u1;
  mesh.vertices = {{lo, {0, 0}, colour},
                   {{hi.x, lo.y}, {u1, 0}, colour},
                   {hi, {u1, v1}, colour},
                   {{lo.x, hi.y}, {0, v1}, colour}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return {{{0, 0}, {10000, 10000}}, std::move(mesh)};
}

// A background, a translucent panel and a small widget whose position the tests change.
std::vector<ui::ClippedPrimitive> scene(ui::Vec2 size, float widget_x) {
  return {background_primitive({{0, 0}, size}, {20, 30, 40, 255}),
          quad({5, 5}, {50, 40}, {60, 0, 0, 128}),
          quad({widget_x, 10}, {widget_x + 3.5f, 20}, {0, 200, 0, 255})};
}

// The pipeline outlives each frame, while the target may be replaced between frames to act as a
// resized window. An omitted delta means no texture changes, not an empty texture store.
struct Fixture {
  Pipeline pipeline{false};
  Canvas target;
  explicit Fixture(std::uint64_t w, std::uint64_t h) : target(w, h) {}
  void frame(const std::vector<ui::ClippedPrimitive>& prims, const ui::TexturesDelta& delta = {},
             float ppp = 1.0f) {
    render_frame(pipeline, target.view(), prims, delta, ppp);
  }
};

TEST(Pipeline, FirstFrameResizesAndCompositesEveryTouchedTile) {
  Fixture f(100, 70);
  f.frame(scene({100, 70}, 30), default_texture());
  EXPECT_TRUE(f.pipeline.resized);
  // Two columns are needed for 100 pixels and two rows for 70. The background touches all 2 x 2
  // tiles, so 4 are composited.
  EXPECT_EQ(f.pipeline.tiles_x, 2u);
  EXPECT_EQ(f.pipeline.tiles_y, 2u);
  EXPECT_EQ(f.pipeline.fresh_layers, 3u);
  EXPECT_EQ(f.pipeline.composited_tiles, 4u);
  // The last pixel of the target shows the background, proving that the partly filled edge tiles
  // are written too. Pixel (31, 15) lies in the opaque widget, which covers the panel.
  EXPECT_EQ(f.target.at(99, 69), (Pixel{20, 30, 40, 255}));
  EXPECT_EQ(f.target.at(31, 15), (Pixel{0, 200, 0, 255}));
}

TEST(Pipeline, IdenticalFrameDrawsAndCompositesNothingAndKeepsTheTarget) {
  Fixture f(150, 100);
  f.frame(scene({150, 100}, 30), default_texture());
  // Both the pipeline's own image and the target are copied, so a repaint of either with different
  // pixels would show, in addition to the counters.
  const auto image = f.pipeline.image;
  const auto target = f.target.pixels;
  f.frame(scene({150, 100}, 30));
  EXPECT_FALSE(f.pipeline.resized);
  EXPECT_EQ(f.pipeline.fresh_layers, 0u);
  EXPECT_EQ(f.pipeline.composited_tiles, 0u);
  EXPECT_EQ(f.pipeline.image, image);
  EXPECT_EQ(f.target.pixels, target);
}

TEST(Pipeline, MovedWidgetRecompositesOnlyItsOldAndNewTiles) {
  Fixture f(256, 128);
  // The widget is 3.5 wide: at x = 60 it ends at 63.5, at x = 61 it ends at 64.5, just past the
  // column edge at 64. The old and new bounds together touch two tiles of the top row, and
  // background and panel keep their layers.
  f.frame(scene({256, 128}, 60), default_texture());  // widget in tile column 0
  f.frame(scene({256, 128}, 61));                     // now reaching into column 1
  EXPECT_EQ(f.pipeline.fresh_layers, 1u);
  EXPECT_EQ(f.pipeline.composited_tiles, 2u);
  // The incremental picture equals a cold one.
  Fixture cold(256, 128);
  cold.frame(scene({256, 128}, 61), default_texture());
  EXPECT_EQ(f.target.pixels, cold.target.pixels);
  EXPECT_EQ(f.pipeline.image, cold.pipeline.image);
}

// A layer is kept only for the same mesh, clip and place in the frame: each change below
// draws layers again, and the incremental picture equals a cold one.
TEST(Pipeline, ChangedClipOrOrderDrawsAgainAndMatchesAColdFrame) {
  const ui::Vec2 size{256, 128};
  struct Case {
    const char* name;
    std::vector<ui::ClippedPrimitive> next;
    std::uint64_t fresh;
  };
  const auto base = scene(size, 60);
  auto clipped = base;
  clipped[1].clip_rect = {{0, 0}, {30, 30}};
  auto swapped = base;
  std::swap(swapped[1], swapped[2]);
  auto shifted = base;
  shifted.erase(shifted.begin() + 1);
  // Exchanging two primitives changes the mesh at two places, so both are drawn again. Removing
  // the panel moves the widget from place 2 to place 1, where the cached layer is another mesh, so
  // the widget is drawn again although it did not change itself.
  const Case cases[] = {
      {"clip narrowed", clipped, 1},
      {"two primitives exchanged", swapped, 2},
      {"a primitive removed before another", shifted, 1},
  };
  for (const Case& c : cases) {
    Fixture f(256, 128);
    f.frame(base, default_texture());
    f.frame(c.next);
    EXPECT_EQ(f.pipeline.fresh_layers, c.fresh) << c.name;
    Fixture cold(256, 128);
    cold.frame(c.next, default_texture());
    EXPECT_EQ(f.target.pixels, cold.target.pixels) << c.name;
  }
}

// A primitive that begins with a retained tessellation: two quads under `revision`, then
// an optional quad of its own.
ui::ClippedPrimitive retained(std::uint64_t revision, float prefix_x, bool tail,
                              ui::Rect clip = {{0, 0}, {10000, 10000}}) {
  ui::ClippedPrimitive p = quad({prefix_x, 5}, {prefix_x + 40.0f, 30}, {0, 90, 160, 200});
  auto& mesh = std::get<ui::Mesh>(p.primitive);
  const auto second = std::get<ui::Mesh>(quad({70, 60}, {120, 90}, {200, 20, 20, 255}).primitive);
  // Indices count from the start of the joined mesh, so the second quad's are moved past the 4
  // vertices already there.
  for (std::uint32_t i : second.indices) mesh.indices.push_back(i + 4);
  mesh.vertices.insert(mesh.vertices.end(), second.vertices.begin(), second.vertices.end());
  p.revision = revision;
  // The counts are taken before the tail is added, so they cover 8 vertices and 12 indices and the
  // revision speaks for these alone.
  p.retained_vertices = mesh.vertices.size();
  p.retained_indices = mesh.indices.size();
  if (tail) {
    const auto own = std::get<ui::Mesh>(quad({150, 20}, {190, 50}, {0, 200, 0, 255}).primitive);
    for (std::uint32_t i : own.indices) mesh.indices.push_back(i + 8);
    mesh.vertices.insert(mesh.vertices.end(), own.vertices.begin(), own.vertices.end());
  }
  p.clip_rect = clip;
  return p;
}

// The retained part of a primitive of the last frame's revision, clip and scale is taken as
// it was without comparing it; what follows it, and everything else, is compared as usual.
TEST(Pipeline, RetainedRevisionSkipsComparingItsPrefixOnly) {
  const ui::Vec2 size{256, 128};
  // Takes the primitive by value because the cases are const and each one is rendered several
  // times.
  const auto frame = [&](ui::ClippedPrimitive p) {
    return std::vector<ui::ClippedPrimitive>{background_primitive({{0, 0}, size}, {20, 30, 40, 255}),
                                             std::move(p)};
  };
  struct Case {
    const char* name;
    ui::ClippedPrimitive first, next;
    std::uint64_t fresh;
    bool like_cold;  // the picture is the one of `next` drawn cold
  };
  // A changed revision only means that the mesh must be compared, so an equal mesh under revision
  // 8 still costs no drawing. Revision 0 stands for none and is compared as well. In the last case
  // the prefix moves from x = 10 to 14 under revision 7: nothing is drawn, the old picture stays,
  // and it therefore differs from a cold frame.
  const Case cases[] = {
      {"unchanged", retained(7, 10, false), retained(7, 10, false), 0, true},
      {"unchanged with a tail", retained(7, 10, true), retained(7, 10, true), 0, true},
      {"tail added", retained(7, 10, false), retained(7, 10, true), 1, true},
      {"tail removed", retained(7, 10, true), retained(7, 10, false), 1, true},
      {"clip narrowed", retained(7, 10, false), retained(7, 10, false, {{0, 0}, {100, 100}}), 1,
       true},
      {"new revision of the same mesh", retained(7, 10, false), retained(8, 10, false), 0, true},
      {"new revision of another mesh", retained(7, 10, false), retained(8, 14, false), 1, true},
      {"without a revision", retained(7, 10, false), retained(0, 14, false), 1, true},
      // The promise is trusted: a different prefix under the same revision is not looked at.
      {"the same revision is not compared", retained(7, 10, false), retained(7, 14, false), 0,
       false},
  };
  for (const Case& c : cases) {
    Fixture f(256, 128);
    f.frame(frame(c.first), default_texture());
    f.frame(frame(c.next));
    EXPECT_EQ(f.pipeline.fresh_layers, c.fresh) << c.name;
    Fixture cold(256, 128);
    cold.frame(frame(c.next), default_texture());
    EXPECT_EQ(f.target.pixels == cold.target.pixels, c.like_cold) << c.name;
    // A third frame still knows the revision it was last matched with.
    f.frame(frame(c.next));
    EXPECT_EQ(f.pipeline.fresh_layers, 0u) << c.name;
  }
}

TEST(Pipeline, SizeOrScaleChangeDrawsEveryLayerAgain) {
  Fixture f(100, 70);
  f.frame(scene({100, 70}, 30), default_texture());
  // The target keeps its size and only the scale changes, yet every layer covers other pixels now
  // and none can be reused.
  f.frame(scene({100, 70}, 30), {}, 1.5f);
  EXPECT_EQ(f.pipeline.fresh_layers, 3u);
  f.target = Canvas(120, 70);
  f.frame(scene({120, 70}, 30), {}, 1.5f);
  EXPECT_TRUE(f.pipeline.resized);
  EXPECT_EQ(f.pipeline.fresh_layers, 3u);
  // Layers of the old size are replaced, not kept beside the new ones.
  EXPECT_EQ(f.pipeline.layer_cache.size(), 3u);
}

TEST(Pipeline, EmptyFrameAfterResizeLeavesTheTargetAlone) {
  Fixture f(100, 70);
  f.frame(scene({100, 70}, 30), default_texture());
  // The odd fill colour marks the new target, so any write to it, even of clear pixels, would be
  // seen.
  f.target = Canvas(90, 70, {1, 2, 3, 4});
  f.frame({});
  EXPECT_TRUE(f.pipeline.layer_cache.empty());
  EXPECT_EQ(f.target.pixels, Canvas(90, 70, {1, 2, 3, 4}).pixels);
}

TEST(Pipeline, PatchedTextureRedrawsTheLayersThatUseIt) {
  Fixture f(100, 70);
  ui::TexturesDelta delta = default_texture();
  delta.set.push_back({kImage, {ui::ColorImage(4, 4, {10, 10, 10, 255}), {}, std::nullopt}});
  std::vector<ui::ClippedPrimitive> prims = scene({100, 70}, 30);
  prims.push_back(quad({60, 30}, {64, 34}, ui::Color32::white(), kImage, 1.0f));
  f.frame(prims, delta);
  EXPECT_EQ(f.target.at(61, 31), (Pixel{10, 10, 10, 255}));
  ui::TexturesDelta patch;
  // A position makes this a patch of the existing image instead of a new one. The meshes are
  // unchanged, so only the changed texture can tell the pipeline to redraw the one layer that uses
  // it.
  patch.set.push_back({kImage, {ui::ColorImage(4, 4, {90, 90, 90, 255}), {}, std::pair{0u, 0u}}});
  f.frame(prims, patch);
  EXPECT_EQ(f.pipeline.fresh_layers, 1u);
  EXPECT_EQ(f.target.at(61, 31), (Pixel{90, 90, 90, 255}));
  // Freed after this frame: the next one draws the image's layer no more.
  ui::TexturesDelta free;
  free.free.push_back(kImage);
  f.frame(prims, free);
  // The primitive still names the freed key, so its layer has to vanish and show the scene
  // beneath, not the cached 90-grey pixels.
  f.frame(prims);
  Fixture cold(100, 70);
  cold.frame(scene({100, 70}, 30), default_texture());
  EXPECT_EQ(f.target.at(61, 31), cold.target.at(61, 31));
}

TEST(Pipeline, WritesInTheChosenChannelOrder) {
  for (bool bgra : {false, true}) {
    Pipeline p(bgra);
    Canvas target(10, 10);
    const std::vector prims{background_primitive({{0, 0}, {10, 10}}, {255, 0, 0, 255})};
    render_frame(p, target.view(), prims, default_texture(), 1.0f);
    // Pure red tells the orders apart: its 255 is in byte 0 for RGBA and in byte 2 for BGRA.
    EXPECT_EQ(target.at(5, 5), bgra ? (Pixel{0, 0, 255, 255}) : (Pixel{255, 0, 0, 255}));
  }
}

TEST(Pipeline, EveryBuildGivesTheSameFrame) {
  std::vector<std::vector<Pixel>> frames;
  // Levels are ordered, so each one up to the detected level can run on this machine. A new
  // Fixture per level keeps a layer drawn by one build from being reused by another.
  for (int level = 0; level <= static_cast<int>(detect_simd_level()); ++level) {
    Fixture f(130, 90);
    f.pipeline.simd_level = static_cast<SimdLevel>(level);
    // The fractional position and scale put edges between pixels, for example 40.3 x 1.25 =
    // 50.375, where differences in rounding would show.
    f.frame(scene({130, 90}, 40.3f), default_texture(), 1.25f);
    frames.push_back(f.target.pixels);
  }
  for (const auto& frame : frames) EXPECT_EQ(frame, frames.front());
}

TEST(PipelineDeathTest, RefusesAZeroOrNanScale) {
  Pipeline p(false);
  Canvas target(4, 4);
  EXPECT_DEATH(render_frame(p, target.view(), {}, {}, 0.0f), "pixels_per_point > 0.0");
  // NaN fails every ordered comparison, so the one condition "> 0.0" refuses it along with zero; a
  // test for "<= 0.0" would let it through.
  EXPECT_DEATH(render_frame(p, target.view(), {}, {}, std::numeric_limits<float>::quiet_NaN()),
               "pixels_per_point > 0.0");
}

}  // namespace
}  // namespace raster
