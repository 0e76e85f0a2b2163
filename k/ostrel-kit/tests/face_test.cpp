// The control face: which look is painted, the corner radii, the bevel and the hardware
// cap's mesh, and (through the rasterizer) that the bevel and gloss land on the pixels.

#include "ostrel/primitives/face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/frame_pixels.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

// The rectangle is 80 by 24 points, and the cap and lamp numbers below build on that: 80 - 2 = 78
// is the cap's inner width.
const ui::Rect kRect{{20, 20}, {100, 44}};
const Color32 kFill = Color32::from_rgb(120, 130, 140);
const Color32 kBorder = Color32::from_rgb(200, 100, 50);
const Color32 kTint = Color32::from_rgb(60, 200, 120);

// Holds the arguments of paint_control_face in one value. The defaults give an untinted, unpressed
// face without an outline, so a test sets just the fields it is about.
struct Face {
  ui::Rect rect = kRect;
  std::uint8_t radius = 4;
  Color32 fill = kFill;
  std::optional<Color32> border;
  FaceState state;
  bool pressed = false;
};

void paint(KitHarness& k, const Face& f) {
  k.step([&](ui::Ui& ui) {
    paint_control_face(ui.painter(), f.rect, f.radius, f.fill, f.border, f.state, f.pressed);
  });
}

// A function that returns a value can't use ASSERT, so a wrong count is recorded with EXPECT and
// an empty mesh is returned; the callers' own size checks then stop the test before it indexes a
// vertex.
const ui::Mesh& only_mesh(KitHarness& k) {
  const auto meshes = k.clipped_of<ui::MeshShape>();
  EXPECT_EQ(meshes.size(), 1u);
  static const ui::Mesh kEmpty;
  return meshes.empty() ? kEmpty : *std::get<ui::MeshShape>(meshes[0].shape).mesh;
}

// Flat wins over a tint, and a tint turns the default look into the hardware one. Just bit 0 of
// the stored style is read: 3 paints flat, while 2 has the bit clear and paints as if nothing had
// been written.
TEST(ControlFace, LookFollowsTheControlStyleBitThenTheTint) {
  struct Case {
    std::optional<ControlStyle> style;  // absent: never written
    bool tinted;
    const char* look;
  } cases[] = {
      {std::nullopt, false, "default"},
      {std::nullopt, true, "hardware"},
      {ControlStyle::Standard, true, "hardware"},
      {ControlStyle::Flat, true, "flat"},
      {ControlStyle::Flat, false, "flat"},
      {static_cast<ControlStyle>(3), false, "flat"},  // only bit 0 counts
      {static_cast<ControlStyle>(2), false, "default"},
  };
  for (const Case& c : cases) {
    KitHarness k;
    if (c.style) state::write(k.h.ctx(), key_fixed(keys::kControlStyle), *c.style);
    Face f;
    f.state.tint = c.tinted ? std::optional<Color32>(kTint) : std::nullopt;
    paint(k, f);
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_FALSE(rects.empty()) << c.look;
    // The look is told from the shapes. The hardware cap also has a mesh, so its two or more lamp
    // lines must be asked for first; after that, a mesh means the default bevel and no mesh means
    // flat. This needs a face with a fill and room for a bevel, as the defaults give.
    const std::string look = k.shapes_of<ui::LineSegmentShape>().size() >= 2 ? "hardware"
                             : k.shapes_of<ui::MeshShape>().empty()          ? "flat"
                                                                             : "default";
    EXPECT_EQ(look, c.look) << int(c.style.value_or(ControlStyle::Standard));
  }
}

TEST(ControlFace, RadiusIsAtMostThreeByDefaultAndOneMoreWhenFlat) {
  struct Case {
    std::uint8_t radius;
    float default_look, flat_look;
  } cases[] = {{5, 3, 6}, {2, 2, 3}, {0, 0, 1}, {255, 3, 255}};
  // The default look caps the radius at 3 and flat adds 1, so 5 becomes 3 or 6. At 255 the flat
  // sum stays at 255 instead of wrapping round to 0 in eight bits.
  for (const Case& c : cases) {
    for (bool flat : {false, true}) {
      KitHarness k;
      k.set_flat(flat);
      Face f;
      f.radius = c.radius;
      // With a border there is an outline besides the fill, so the loop checks the corners of
      // both.
      f.border = kBorder;
      paint(k, f);
      for (const auto& r : k.shapes_of<ui::RectShape>())
        EXPECT_EQ(r.corner_radius, ui::CornerRadius::same(flat ? c.flat_look : c.default_look))
            << int(c.radius) << " flat " << flat;
    }
  }
}

TEST(ControlFace, VariantsDecideFillOutlineAndBevel) {
  struct Case {
    ControlVariant variant;
    Color32 fill;
    std::optional<Color32> border;
    ui::Rect rect;
    // A painted fill and an outline each count as one rectangle, and the bevel is the mesh. A fill
    // with a border therefore gives two rectangles, and a transparent fill with a border just the
    // outline.
    std::size_t rects, meshes;
  } cases[] = {
      // A resting Ghost is transparent: nothing at all.
      {ControlVariant::Ghost, Color32::transparent(), std::nullopt, kRect, 0, 0},
      // A hovered Ghost has a fill but never a bevel; DangerSubtle neither.
      {ControlVariant::Ghost, kFill, std::nullopt, kRect, 1, 0},
      {ControlVariant::DangerSubtle, kFill, std::nullopt, kRect, 1, 0},
      {ControlVariant::Secondary, kFill, kBorder, kRect, 2, 1},
      {ControlVariant::Primary, kFill, std::nullopt, kRect, 1, 1},
      {ControlVariant::Danger, kFill, std::nullopt, kRect, 1, 1},
      // Under 10 points either way, or without a fill, no bevel.
      {ControlVariant::Primary, kFill, std::nullopt, {{0, 0}, {9.9f, 30}}, 1, 0},
      {ControlVariant::Primary, kFill, std::nullopt, {{0, 0}, {30, 9.9f}}, 1, 0},
      {ControlVariant::Secondary, Color32::transparent(), kBorder, kRect, 1, 0},
  };
  for (const Case& c : cases) {
    KitHarness k;
    Face f;
    f.rect = c.rect;
    f.fill = c.fill;
    f.border = c.border;
    f.state.variant = c.variant;
    paint(k, f);
    EXPECT_EQ(k.shapes_of<ui::RectShape>().size(), c.rects) << int(c.variant);
    EXPECT_EQ(k.shapes_of<ui::MeshShape>().size(), c.meshes) << int(c.variant);
    for (const auto& r : k.shapes_of<ui::RectShape>()) {
      // An outline is known by its non-empty stroke; a rectangle without one must be the fill.
      if (!r.stroke.is_empty()) {
        EXPECT_EQ(r.stroke, (ui::Stroke{1.0f, kBorder}));
        EXPECT_EQ(r.stroke_kind, ui::StrokeKind::inside);
      } else {
        EXPECT_EQ(r.fill, c.fill);
      }
    }
  }
}

TEST(ControlFace, FlatOutlineIsTheBorderAt62Percent) {
  KitHarness k;
  k.set_flat(true);
  Face f;
  // All four premultiplied channels are scaled, alpha included: 100, 50, 200 and 255 times 0.62
  // give 62, 31, 124 and 158 (158.1 rounded).
  f.border = Color32::from_rgba_premultiplied(100, 50, 200, 255);
  paint(k, f);
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].fill, kFill);
  EXPECT_EQ(rects[1].stroke,
            (ui::Stroke{1.0f, Color32::from_rgba_premultiplied(62, 31, 124, 158)}));
}

TEST(ControlFace, BevelRowsLieOnePhysicalPixelApartAndPressingTakesTheHighlight) {
  for (float ppp : {1.0f, 2.0f, 0.25f}) {
    for (bool pressed : {false, true}) {
      KitHarness k;
      k.h.set_pixels_per_point(ppp);
      Face f;
      // The look caps the 5 at 3, which is where the 3 in 3 x 0.46 = 1.38 comes from.
      f.radius = 5;  // the inner rectangle comes in by 3 x 0.46 on every side
      f.pressed = pressed;
      f.state.variant = ControlVariant::Primary;
      paint(k, f);
      const ui::Mesh& mesh = only_mesh(k);
      // Five rows of four columns give the 20 vertices, stored row by row. The indices are two
      // triangles for each of the 4 x 3 cells.
      ASSERT_EQ(mesh.vertices.size(), 20u);
      EXPECT_EQ(mesh.indices.size(), 4u * 3u * 6u);
      // The scale is held at 0.5 or more, so the step is 1 point at scale 1, 0.5 at scale 2, and 2
      // rather than 4 at scale 0.25.
      const float px = 1.0f / std::max(ppp, 0.5f);
      const ui::Rect in = kRect.shrink(1.38f);
      // At scale 1 the inner rectangle runs from 21.38 to 42.62, so the rows lie at 22.38, 23.38,
      // 32, 40.62 and 41.62.
      const float ys[] = {in.min.y + px, in.min.y + 2 * px, (in.min.y + in.max.y) / 2,
                          in.max.y - 2 * px, in.max.y - px};
      auto pm = Color32::from_rgba_premultiplied;
      // The two upper rows are a faint white and the two lower ones black that shows in alpha
      // alone. The middle row is clear, so the fill is unchanged there.
      const Color32 rest[] = {
          pm(18, 18, 18, 18), pm(9, 9, 9, 9), {}, pm(0, 0, 0, 14), pm(0, 0, 0, 37)};
      // Pressing clears the highlight rows and leaves a weaker shade: alpha 8 in the last row
      // instead of 37.
      const Color32 down[] = {{}, {}, {}, pm(0, 0, 0, 4), pm(0, 0, 0, 8)};
      const float xs[] = {in.min.x, in.min.x + 0.22f * in.width(), in.min.x + 0.78f * in.width(),
                          in.max.x};
      for (int row = 0; row < 5; ++row) {
        const Color32 colour = pressed ? down[row] : rest[row];
        for (int col = 0; col < 4; ++col) {
          const ui::Vertex& v = mesh.vertices[row * 4 + col];
          EXPECT_FLOAT_EQ(v.pos.y, ys[row]) << ppp << " row " << row;
          EXPECT_FLOAT_EQ(v.pos.x, xs[col]);
          // The two inner columns carry the full colour and the outer ones 18% of it, so the bevel
          // fades towards the left and right ends.
          const bool side = col == 0 || col == 3;
          EXPECT_EQ(v.color, side ? scale_color(colour, 0.18f) : colour)
              << "row " << row << " col " << col << " pressed " << pressed;
        }
      }
    }
  }
}

// The gloss rows (offsets from the top) and the four column darkenings of the cap.
TEST(ControlFace, HardwareCapGlossMovesDownAndDarkensWhenPressed) {
  for (bool pressed : {false, true}) {
    KitHarness k;
    Face f;
    f.state.tint = kTint;
    f.pressed = pressed;
    paint(k, f);
    const auto rects = k.shapes_of<ui::RectShape>();
    ASSERT_EQ(rects.size(), 1u);
    // The rectangle under the cap has its own dark colour; the face's fill shows up in the mesh
    // alone. Its radius is 2 although the face asks for 4.
    EXPECT_EQ(rects[0].fill, Color32::from_rgb(6, 9, 12));
    EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(2.0f));
    // Each shape is clipped to the control, so no part of the cap can paint outside it.
    for (const auto& c : k.shapes()) EXPECT_EQ(c.clip_rect, kRect);

    const ui::Mesh& mesh = only_mesh(k);
    ASSERT_EQ(mesh.vertices.size(), 28u);
    EXPECT_EQ(mesh.indices.size(), 6u * 3u * 6u);
    const float h = kRect.height();
    const float w = kRect.width() - 2.0f;
    // Pressing moves the upper rows down by 1.6 and the lower edge by 1.55: d goes from 1 to 2.6
    // and e from 19.7 to 21.25. The last row at h - 1.5 = 22.5 stays put, so the rows keep their
    // order.
    const float d = pressed ? 2.6f : 1.0f;
    const float e = h - 4.3f + (pressed ? 1.55f : 0.0f);
    const Color32 white = Color32::white(), black = Color32::black();
    const struct {
      float y;
      Color32 colour;
    } rows[] = {{d, kFill.lerp_to(white, 0.55f)},        {1 + d, kFill.lerp_to(white, 0.17f)},
                {2.2f + d, kFill.lerp_to(white, 0.05f)}, {e - 2, kFill.lerp_to(black, 0.045f)},
                {e - 0.9f, kFill.lerp_to(white, 0.09f)}, {e, kFill.lerp_to(black, 0.3f)},
                {h - 1.5f, kFill.lerp_to(black, 0.5f)}};
    const float xs[] = {0, 1.5f, w - 1.5f, w};
    // The left edge is darkened by 0.17 and the right by 0.29, and pressing adds 0.12 to each
    // column, so the right edge of a pressed cap reaches 0.41. The darkening is applied to the
    // row's finished colour.
    const float darken[] = {0.17f, 0, 0, 0.29f};
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 4; ++col) {
        const ui::Vertex& v = mesh.vertices[row * 4 + col];
        EXPECT_FLOAT_EQ(v.pos.y, kRect.min.y + rows[row].y) << row;
        EXPECT_FLOAT_EQ(v.pos.x, kRect.min.x + 1 + xs[col]);
        EXPECT_EQ(v.color, rows[row].colour.lerp_to(black, darken[col] + (pressed ? 0.12f : 0.0f)))
            << "row " << row << " col " << col << " pressed " << pressed;
      }
    }
  }
}

TEST(ControlFace, LampIsLitOnlyWhenSelected) {
  const float w = kRect.width() - 2.0f;
  // 78 x 0.17 is 13.26, which the limit brings down to 6, so the lamp runs from 54 to 66 around
  // the centre at 60.
  const float half = std::clamp(w * 0.17f, 1.0f, 6.0f);
  const float cx = kRect.center().x;
  const float y = kRect.min.y + kRect.height() - 4.3f - 1.35f;
  for (bool selected : {false, true}) {
    KitHarness k;
    Face f;
    f.state.tint = kTint;
    f.state.selected = selected;
    paint(k, f);
    const auto lines = k.shapes_of<ui::LineSegmentShape>();
    struct Line {
      float y, width;
      Color32 colour;
    };
    const std::vector<Line> want =
        selected ? std::vector<Line>{{y, 1.9f, kFill.lerp_to(Color32::black(), 0.7f)},
                                     {y, 4.0f, scale_color(kTint, 0.22f)},
                                     {y, 1.35f, kTint}}
                 : std::vector<Line>{{y, 1.9f, kFill.lerp_to(Color32::black(), 0.7f)},
                                     {y + 0.3f, 0.75f, scale_color(kTint, 0.36f)}};
    ASSERT_EQ(lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_FLOAT_EQ(lines[i].a.x, cx - half);
      EXPECT_FLOAT_EQ(lines[i].b.x, cx + half);
      EXPECT_FLOAT_EQ(lines[i].a.y, want[i].y);
      EXPECT_EQ(lines[i].stroke, (ui::Stroke{want[i].width, want[i].colour})) << i;
    }
  }
  // The lamp's half length stays within 1..6 points.
  KitHarness k;
  Face f;
  // A cap 10 points wide is 8 inside, and 8 x 0.17 = 1.36 already lies between the limits, so it
  // is used as it is.
  f.rect = {{0, 0}, {10, 30}};
  f.state.tint = kTint;
  paint(k, f);
  const auto lines = k.shapes_of<ui::LineSegmentShape>();
  ASSERT_FALSE(lines.empty());
  EXPECT_FLOAT_EQ(lines[0].b.x - lines[0].a.x, 2.0f * 1.36f);
}

TEST(ControlFace, NothingForSmallCapsEmptyOrNonFiniteRectangles) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    ui::Rect rect;
    bool tinted;
  } cases[] = {
      {{{0, 0}, {60, 9}}, true},  // a tinted control 9 points high
      {{{0, 0}, {9.5f, 60}}, true},   {{{10, 10}, {10, 30}}, false}, {{{10, 30}, {40, 10}}, false},
      {{{kNan, 0}, {40, 20}}, false}, {{{0, 0}, {kInf, 20}}, true},
  };
  for (const Case& c : cases) {
    KitHarness k;
    Face f;
    f.rect = c.rect;
    // The border is set so that an outline painted without a fill would be noticed too.
    f.border = kBorder;
    f.state.tint = c.tinted ? std::optional<Color32>(kTint) : std::nullopt;
    paint(k, f);
    EXPECT_TRUE(k.shapes().empty()) << c.rect.min.x << " " << c.rect.max.x;
  }
}

// Through the rasterizer: the bevel lights the first pixel row inside the top and shades
// the last one; the cap's gloss line moves down when pressed.
TEST(ControlFace, BevelAndGlossReachThePixels) {
  auto render = [](const Face& f) {
    KitHarness k({120, 60});
    const auto& out = k.step([&](ui::Ui& ui) {
      paint_control_face(ui.painter(), f.rect, f.radius, f.fill, f.border, f.state, f.pressed);
    });
    return testing::render_frame_pixels(out, 120, 60, Color32::black());
  };
  Face f;
  f.rect = {{10, 10}, {110, 40}};
  f.radius = 3;
  f.state.variant = ControlVariant::Primary;
  const auto rest = render(f);
  // Row 25 is the middle of the face, where the bevel is clear, so this is the plain fill and the
  // reference for the rows compared below.
  const int mid = rest.at(60, 25)[0];
  EXPECT_NEAR(mid, kFill.r, 1);
  // The inner rectangle's top is 11.38: the highlight band spans y 12.38..13.38 and the
  // shade 36.62..37.62.
  EXPECT_GT(rest.at(60, 12)[0], mid + 5);
  // Row 37 is sampled near 37.5, where the shade's alpha is about 34: 120 drops to about 104. At
  // the top an alpha near 17 lifts 120 to about 129.
  EXPECT_LT(rest.at(60, 37)[0], mid - 10);
  f.pressed = true;
  const auto down = render(f);
  EXPECT_NEAR(down.at(60, 12)[0], mid, 1);
  EXPECT_LT(down.at(60, 37)[0], mid);
  // The pressed shade is still there but weaker, so the pixel lies between the resting shade and
  // the fill.
  EXPECT_GT(down.at(60, 37)[0], rest.at(60, 37)[0]);

  auto brightest_row = [](const testing::FramePixels& p, std::uint32_t x) {
    // Row 0 is outside the cap and black, so the first painted row replaces it. The search ends
    // before row 30, which keeps the second light row near the cap's lower edge out of it, and a
    // tie keeps the upper row.
    std::uint32_t best = 0;
    for (std::uint32_t y = 10; y < 30; ++y)
      if (p.at(x, y)[1] > p.at(x, best)[1]) best = y;
    return best;
  };
  Face cap;
  cap.rect = {{10, 10}, {110, 40}};
  cap.state.tint = kTint;
  const auto lit = render(cap);
  cap.pressed = true;
  const auto pushed = render(cap);
  // The first gloss row lies 1 point below the top (2.6 when pressed).
  EXPECT_EQ(brightest_row(lit, 60), 11u);
  // The pressed line starts at 12.6, below the centre of row 12, so row 13 is the first to catch
  // it.
  EXPECT_EQ(brightest_row(pushed, 60), 13u);
  EXPECT_GT(lit.at(60, 11)[1], kFill.g + 30);  // the gloss is lighter than the fill
}

}  // namespace
}  // namespace ostrel
