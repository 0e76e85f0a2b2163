/*
 * Paints single tiles in a headless harness and checks the recorded shapes by their place in the
 * list: the body comes first, then the highlight, then the busy arc if there is one, and last the
 * content. Expected colours come from a theme built with the same settings as the painted one.
 * Because the tests index by position, a change in paint order or an added layer breaks them even
 * if the picture looks the same.
 */
#include "ostrel/components/mark_tile.h"

#include <gtest/gtest.h>

#include <numbers>
#include <variant>

#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// Holds copies, since the harness that painted the tile is gone once paint_tile returns.
struct Painted {
  std::vector<ui::ClippedShape> shapes;
  ui::Rect rect;
};

Painted paint_tile(const MarkSpec& mark, float size, MarkTone tone, bool busy, float phase,
                   ThemeMode mode = ThemeMode::Light) {
  ui::ContextOptions options;
  // Has to be set before the harness is built, as last_shapes() is read after the frame.
  options.keep_shapes = true;
  ui::Harness h({400, 400}, options);
  Painted out;
  h.step([&](ui::Ui& ui) {
    ThemeSettings settings;
    settings.mode = mode;
    const Theme theme = Theme::from_settings(ui.ctx(), settings);
    out.rect = mark_tile(ui, theme, mark, size, tone, busy, phase).rect;
  });
  out.shapes = h.ctx().last_shapes();
  return out;
}

// Uses a context of its own, so a test can work out expected colours without painting anything.
Theme theme_of(ThemeMode mode) {
  ui::Context ctx;
  ThemeSettings settings;
  settings.mode = mode;
  return Theme::from_settings(ctx, settings);
}

TEST(MarkTile, CornerRadiusFollowsTheSizeBetween8And16) {
  // 20 and 100 land on the limits of 8 and 16; 38 and 66 lie between them and give whole radii.
  for (const auto& [size, radius] : {std::pair{20.0f, 8.0f}, std::pair{38.0f, 9.0f},
                                     std::pair{66.0f, 15.0f}, std::pair{100.0f, 16.0f}}) {
    const auto tile = paint_tile(Icon::Info, size, MarkTone::Neutral, false, 0.0f);
    const auto& body = std::get<ui::RectShape>(tile.shapes.at(0).shape);
    EXPECT_EQ(body.rect, tile.rect);
    EXPECT_EQ(body.corner_radius, ui::CornerRadius::same(radius)) << size;
    EXPECT_EQ(body.stroke.width, 1.0f);
    EXPECT_EQ(body.stroke_kind, ui::StrokeKind::inside);
    // The tile paints within a clip 4 wider on every side, cut to the harness's 400 by 400 screen.
    EXPECT_EQ(tile.shapes[0].clip_rect, tile.rect.expand(4.0f).intersect({{0, 0}, {400, 400}}));
  }
}

TEST(MarkTile, TonesTintFillAndOutlineAndColourTheContent) {
  const Theme light = theme_of(ThemeMode::Light);
  const Theme dark = theme_of(ThemeMode::Dark);
  struct Case {
    MarkTone tone;
    ThemeMode mode;
    ui::Color32 fill, outline, content;
  } cases[] = {
      {MarkTone::Neutral, ThemeMode::Light, light.surface, light.border, light.text_muted},
      {MarkTone::Neutral, ThemeMode::Dark, mix_colors(dark.surface, dark.raised, 0.45f),
       dark.border, dark.text_muted},
      {MarkTone::Accent, ThemeMode::Dark, mix_colors(dark.surface, dark.accent, 0.18f),
       mix_colors(dark.border, dark.accent, 0.42f), dark.accent_text},
      {MarkTone::Danger, ThemeMode::Light, mix_colors(light.surface, light.danger, 0.085f),
       mix_colors(light.border, light.danger, 0.22f), light.danger},
      {MarkTone::Success, ThemeMode::Dark, mix_colors(dark.surface, dark.success, 0.15f),
       mix_colors(dark.border, dark.success, 0.34f), dark.success},
  };
  for (const auto& c : cases) {
    // Busy is on so that one tile shows the colour in both the arc, shape 2, and the icon, shape
    // 3. A shape of another kind at an index makes std::get throw, which fails the test.
    const auto tile = paint_tile(Icon::Check, 40.0f, c.tone, true, 0.0f, c.mode);
    const auto& body = std::get<ui::RectShape>(tile.shapes.at(0).shape);
    EXPECT_EQ(body.fill, c.fill) << int(c.tone);
    EXPECT_EQ(body.stroke.color, c.outline) << int(c.tone);
    const auto& highlight = std::get<ui::LineSegmentShape>(tile.shapes.at(1).shape);
    // Equal premultiplied channels mean white at that alpha, far fainter in the dark theme.
    const std::uint8_t glow = c.mode == ThemeMode::Dark ? 22 : 180;
    EXPECT_EQ(highlight.stroke.color, ui::Color32::from_rgba_premultiplied(glow, glow, glow, glow));
    const auto& arc = std::get<ui::PathShape>(tile.shapes.at(2).shape);
    EXPECT_EQ(arc.stroke.color, c.content);
    // The check mark's stroke is the content colour too.
    const auto& icon = std::get<ui::PathShape>(tile.shapes.at(3).shape);
    EXPECT_EQ(icon.stroke.color, c.content);
  }
}

TEST(MarkTile, HighlightAndBusyArcStartAtTheTopAndTurnClockwise) {
  const auto tile = paint_tile(Icon::Loader, 100.0f, MarkTone::Accent, true, 0.0f);
  const ui::Rect r = tile.rect;
  const auto& highlight = std::get<ui::LineSegmentShape>(tile.shapes.at(1).shape);
  EXPECT_EQ(highlight.a, (ui::Vec2{r.min.x + 24.0f, r.min.y + 1.5f}));
  EXPECT_EQ(highlight.b, (ui::Vec2{r.max.x - 24.0f, r.min.y + 1.5f}));
  const auto& arc = std::get<ui::PathShape>(tile.shapes.at(2).shape);
  // 17 points make 16 segments, left open so that the ends aren't joined.
  ASSERT_EQ(arc.points.size(), 17u);
  EXPECT_FALSE(arc.closed);
  EXPECT_EQ(arc.stroke.width, 1.6f);
  const ui::Vec2 c = r.center();
  EXPECT_NEAR(arc.points[0].x, c.x, 1e-4f);
  // Screen y grows downwards, so the top is c.y - 44. The radius of 44 keeps the arc 6 inside the
  // tile's half side of 50.
  EXPECT_NEAR(arc.points[0].y, c.y - 44.0f, 1e-4f);
  EXPECT_GT(arc.points[1].x, c.x);  // clockwise on screen: from the top towards the right
  // The sweep of 1.7592919 is 0.28 of a full turn. From -pi/2 it ends at about 0.19 radians, just
  // past the right: roughly 43.2 across and 8.2 below the centre.
  const float end = -std::numbers::pi_v<float> / 2.0f + 1.7592919f;
  EXPECT_NEAR(arc.points[16].x, c.x + 44.0f * std::cos(end), 1e-3f);
  EXPECT_NEAR(arc.points[16].y, c.y + 44.0f * std::sin(end), 1e-3f);

  // A quarter phase starts the arc at the right; without busy there is no arc.
  const auto quarter = paint_tile(Icon::Loader, 100.0f, MarkTone::Accent, true, 0.25f);
  const auto& turned = std::get<ui::PathShape>(quarter.shapes.at(2).shape);
  // A phase of 0.25 adds pi/2 to the start at -pi/2, which gives angle 0.
  EXPECT_NEAR(turned.points[0].x, quarter.rect.center().x + 44.0f, 1e-3f);
  const auto idle = paint_tile(Icon::Stop, 100.0f, MarkTone::Accent, false, 0.0f);
  // Stop is drawn as a rectangle and an arc as a path, so the kind of shape 2 tells which was
  // painted.
  EXPECT_TRUE(std::holds_alternative<ui::RectShape>(idle.shapes.at(2).shape));  // the icon
}

TEST(MarkTile, ContentIsTheIconSquareOrTheCustomPainterInset) {
  const auto tile = paint_tile(Icon::Stop, 50.0f, MarkTone::Neutral, false, 0.0f);
  const auto& stop = std::get<ui::RectShape>(tile.shapes.at(2).shape);
  // Stop fills 4.6..15.4 of the 20-unit square of side 23 centred in the tile.
  const ui::Vec2 c = tile.rect.center();
  // One icon unit is 23 / 20 = 1.15. The left edge is then 11.5 - 5.29 = 6.21 before the centre,
  // and the bottom edge 17.71 - 11.5 = 6.21 below it.
  EXPECT_NEAR(stop.rect.min.x, c.x - 11.5f + 4.6f * 1.15f, 1e-4f);
  EXPECT_NEAR(stop.rect.max.y, c.y - 11.5f + 15.4f * 1.15f, 1e-4f);

  ui::Rect given;
  const auto custom = paint_tile(MarkPainter([&](const ui::Painter&, ui::Rect r) { given = r; }),
                                 38.0f, MarkTone::Accent, false, 0.0f);
  // The painter ran inside paint_tile, so the rectangle is set by now: 38 less 6 on each side
  // leaves a square of 26.
  EXPECT_EQ(given, custom.rect.shrink(6.0f));
  // This painter draws nothing, so only the body and the highlight remain.
  EXPECT_EQ(custom.shapes.size(), 2u);
}

}  // namespace
}  // namespace ostrel
