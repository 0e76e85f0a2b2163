// The product palette over the kit theme, and the icon's geometry and pixels.

#include "views/workspace/theme.h"

#include <gtest/gtest.h>

#include "support/frame_pixels.h"
#include "ui/context.h"
#include "ui/harness.h"

namespace dovrel {
namespace {

using ostrel::ThemeMode;
using ui::Color32;

// The first two cases let the platform choose through ThemeMode::System; the last two set the
// platform against an explicit mode, and the explicit mode must win.
TEST(ProductTheme, ReplacesNineColoursAndKeepsTextAndStatusColours) {
  struct Case {
    ui::SystemTheme platform;
    ThemeMode mode;
    bool dark;
    Color32 accent, on_accent, background;
  };
  const Case cases[] = {
      {ui::SystemTheme::dark, ThemeMode::System, true, Color32::from_rgb(0xCE, 0xA2, 0x48),
       Color32::from_rgb(0x14, 0x10, 0x09), Color32::from_rgb(0x0F, 0x0E, 0x11)},
      {ui::SystemTheme::light, ThemeMode::System, false, Color32::from_rgb(0x94, 0x66, 0x12),
       Color32::from_rgb(0xFF, 0xFF, 0xFF), Color32::from_rgb(0xFA, 0xF9, 0xF6)},
      {ui::SystemTheme::dark, ThemeMode::Light, false, Color32::from_rgb(0x94, 0x66, 0x12),
       Color32::from_rgb(0xFF, 0xFF, 0xFF), Color32::from_rgb(0xFA, 0xF9, 0xF6)},
      {ui::SystemTheme::light, ThemeMode::Dark, true, Color32::from_rgb(0xCE, 0xA2, 0x48),
       Color32::from_rgb(0x14, 0x10, 0x09), Color32::from_rgb(0x0F, 0x0E, 0x11)},
  };
  for (const Case& c : cases) {
    ui::Harness h;
    // The platform theme has to be in place before either theme is built, because System mode
    // resolves against it.
    h.ctx().set_system_theme(c.platform);
    // The reference is the kit's own theme for the same context and mode, built before the product
    // palette is applied. Its blue accent does not matter, as only the colours meant to survive
    // are compared with it.
    const ostrel::Theme kit =
        ostrel::Theme::from_settings(h.ctx(), {true, false, c.mode, ostrel::Accent::Blue});
    const ostrel::Theme theme = apply_product_theme(c.mode, h.ctx());
    EXPECT_EQ(theme.dark, c.dark);
    EXPECT_EQ(theme.accent, c.accent);
    EXPECT_EQ(theme.on_accent, c.on_accent);
    EXPECT_EQ(theme.background, c.background);
    // Pointers to members let one loop compare the same field in both themes.
    for (auto kept : {&ostrel::Theme::text, &ostrel::Theme::text_muted, &ostrel::Theme::danger,
                      &ostrel::Theme::success, &ostrel::Theme::warning})
      EXPECT_EQ(theme.*kept, kit.*kept);
    EXPECT_TRUE(theme.comfortable);
    // Reading the theme back from the context shows that the call stored it there and did not
    // merely return it.
    EXPECT_EQ(ostrel::Theme::for_ctx(h.ctx()).accent, c.accent);  // installed
  }
}

TEST(ProductIcon, UnitRadiiAndStrokesFollowTheSmallerSide) {
  struct Case {
    ui::Vec2 size;
    float unit, body_radius, outline, key_radius;
  };
  const Case cases[] = {
      {{10, 10}, 0.5f, 3, 1, 1},
      {{40, 20}, 1, 5, 1, 1},
      {{20, 20}, 1, 5, 1, 1},
      {{200, 200}, 10, 12, 1.8f, 3},
  };
  for (const Case& c : cases) {
    const ProductIconGeometry g = product_icon_geometry(ui::Rect::from_min_size({0, 0}, c.size));
    EXPECT_FLOAT_EQ(g.unit, c.unit) << c.size.x;
    EXPECT_FLOAT_EQ(g.body_radius, c.body_radius) << c.size.x;
    EXPECT_FLOAT_EQ(g.outline_width, c.outline) << c.size.x;
    EXPECT_FLOAT_EQ(g.key_radius, c.key_radius) << c.size.x;
  }
  // The keys stretch over the whole width of a wide rectangle.
  const ProductIconGeometry wide = product_icon_geometry({{0, 0}, {40, 20}});
  // With a unit of 1 the keys start 3.2 from the left and end 3.2 from the right, at 36.8, so
  // extra width goes into the keys and not the margins.
  EXPECT_FLOAT_EQ(wide.white_keys[0].min.x, 3.2f);
  EXPECT_FLOAT_EQ(wide.white_keys[2].max.x, 40 - 3.2f);
  EXPECT_FLOAT_EQ(wide.white_keys[0].min.y, 9.2f);
  EXPECT_FLOAT_EQ(wide.white_keys[0].max.y, 20 - 2.6f);
  // Black keys sit on the gaps between white keys.
  for (int j = 0; j < 2; ++j)
    EXPECT_NEAR(wide.black_keys[static_cast<std::size_t>(j)].center().x,
                (wide.white_keys[static_cast<std::size_t>(j)].max.x +
                 wide.white_keys[static_cast<std::size_t>(j) + 1].min.x) /
                    2,
                1e-4f);
  // The knob keeps its distance from the right edge, here at x 34.8, instead of moving towards the
  // middle as the icon widens.
  EXPECT_FLOAT_EQ(wide.knob_centre.x, 40 - 5.2f);
}

TEST(ProductIcon, PaintsTheKeysAndAccentInEitherAppearance) {
  for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    constexpr float kSide = 200;
    ui::Harness h({kSide, kSide});
    const ostrel::Theme theme = product_theme(h.ctx(), mode);
    const auto& out = h.step([&](ui::Ui& ui) {
      paint_product_icon(ui.painter(), {{0, 0}, {kSide, kSide}}, theme);
    });
    // The purple clear colour is none of the colours expected from the icon, so a spot left
    // unpainted cannot pass for a painted one.
    const auto frame =
        ostrel::testing::render_frame_pixels(out, 200, 200, Color32::from_rgb(128, 0, 128));
    // Channels are compared one by one with a tolerance of 2, and a failure prints the sampled
    // position.
    const auto expect_pixel = [&](int x, int y, Color32 c) {
      const auto p = frame.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      EXPECT_NEAR(p[0], c.r, 2) << x << "," << y;
      EXPECT_NEAR(p[1], c.g, 2) << x << "," << y;
      EXPECT_NEAR(p[2], c.b, 2) << x << "," << y;
    };
    const bool dark = mode == ThemeMode::Dark;
    // Dark mode softens the white keys to an off-white; light mode uses pure white.
    const Color32 white = dark ? Color32::from_rgb(0xEE, 0xE8, 0xE0) : Color32::white();
    expect_pixel(52, 155, white);  // first white key, below the black ones
    // The body takes a fixed colour in dark mode but follows the theme's raised surface in light
    // mode.
    expect_pixel(100, 20, dark ? Color32::from_rgb(0x18, 0x14, 0x10) : theme.raised);  // body
    // x 148 is 5.2 units of 10 in from the right edge at 200, the same offset the geometry test
    // checks.
    expect_pixel(148, 44, theme.accent);                                               // knob
    // Taking the sample points from the geometry keeps them at the centres of the black keys if
    // the layout shifts.
    const ProductIconGeometry g = product_icon_geometry({{0, 0}, {kSide, kSide}});
    const ui::Vec2 first = g.black_keys[0].center();
    const ui::Vec2 second = g.black_keys[1].center();
    // The two black keys differ: the first carries the accent, the second a fixed near-black in
    // both appearances.
    expect_pixel(static_cast<int>(first.x), static_cast<int>(first.y), theme.accent);
    expect_pixel(static_cast<int>(second.x), static_cast<int>(second.y),
                 Color32::from_rgb(0x1C, 0x18, 0x15));
    // With a corner radius of 12, the centre of this pixel lies about 16 from the arc's centre
    // even if the body filled the whole square, so the clear colour must show.
    expect_pixel(0, 0, Color32::from_rgb(128, 0, 128));  // outside the rounded corner
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        frame, dark ? "dovrel-icon-dark.png" : "dovrel-icon-light.png"));
  }
}

}  // namespace
}  // namespace dovrel
