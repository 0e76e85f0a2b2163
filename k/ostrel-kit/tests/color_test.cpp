/*
 * Checks the colour arithmetic down to single bytes, then the control palettes built from it.
 * Expected values are either literal bytes or are worked out by small helpers: one recomputes
 * luminance in double precision, the other turns two luminances into a contrast ratio. The
 * contrast tests replay the walk of ensure_contrast step by step with mix_colors, and the palette
 * tests use mix_colors for many expected fills. A change to its rounding therefore shows up in
 * those tests as well as in its own. The palette tests share a fixture with one dark and one light
 * theme.
 */
#include "ostrel/primitives/color.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/theme/theme.h"
#include "ui/context.h"

namespace ostrel {
namespace {

using ui::Color32;

Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Color32::from_rgb(r, g, b);
}
// Stores the bytes as already premultiplied, so a colour byte may exceed the alpha: rgba(200, 0,
// 0, 0) adds red light although its alpha is 0.
Color32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return Color32::from_rgba_premultiplied(r, g, b, a);
}

// Recomputes the luminance in double precision, independently of the function under test. Byte 10
// is the last one on the straight part of the curve, since 10 / 255 is about 0.0392, just under
// 0.03928; that is why rgb(10, 10, 10) is among the samples.
double reference_luminance(Color32 c) {
  auto lin = [](std::uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// Contrast ratio of two colours in either order, from 1 for equal luminance to 21 for black on
// white. The 0.05 keeps the divisor above zero for black.
float ratio(Color32 a, Color32 b) {
  const float la = relative_luminance(a);
  const float lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST(Color, RelativeLuminanceFollowsTheSrgbCurveAndIgnoresAlpha) {
  for (const Color32 c : {rgb(0, 0, 0), rgb(255, 255, 255), rgb(10, 10, 10), rgb(128, 64, 200),
                          rgb(0x4F, 0x5D, 0xF0)}) {
    EXPECT_NEAR(relative_luminance(c), reference_luminance(c), 1e-6) << int(c.r);
  }
  // The stored bytes are used as they are. Undoing the premultiplication first would turn this
  // colour into white.
  EXPECT_EQ(relative_luminance(rgba(90, 90, 90, 90)), relative_luminance(rgb(90, 90, 90)));
}

// Each byte moves by t of the distance and is rounded: 0x15 to 0xCC at 0.14 is 21 + 183 x 0.14 =
// 46.62, so 47 or 0x2F. A NaN t gives the first colour. In the translucent case the byte stays 100
// after mixing and then becomes 100 x 128 / 255, about 50.
TEST(Color, MixColorsClampsTRoundsAndPremultipliesTranslucentResults) {
  struct Case {
    Color32 a, b;
    float t;
    Color32 expected;
  } cases[] = {
      {rgb(10, 20, 30), rgb(200, 100, 0), -0.5f, rgb(10, 20, 30)},
      {rgb(10, 20, 30), rgb(200, 100, 0), 1.5f, rgb(200, 100, 0)},
      {rgb(0, 0, 0), rgb(255, 255, 255), 0.5f, rgb(128, 128, 128)},  // 127.5 rounds up
      {rgb(0x15, 0x17, 0x1E), rgb(0xCC, 0x4E, 0x12), 0.14f, rgb(0x2F, 0x1F, 0x1C)},
      // A mixed alpha of 0 is fully transparent, whatever the colour bytes say.
      {rgba(200, 0, 0, 0), rgba(90, 90, 90, 0), 0.5f, Color32::transparent()},
      // A translucent colour mixed with itself is premultiplied a second time.
      {rgba(100, 100, 100, 128), rgba(100, 100, 100, 128), 0.3f, rgba(50, 50, 50, 128)},
      {rgb(10, 20, 30), rgb(200, 100, 0), std::nanf(""), rgb(10, 20, 30)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mix_colors(c.a, c.b, c.t), c.expected) << c.t;
  }
}

// With t = 2 towards white, 100 + 155 x 2 = 410 saturates to 255; with t = -1 towards black, 100
// moves away to 200. Even t = 0 changes a translucent colour, because the result is premultiplied
// again: 100 at alpha 128 becomes 50.
TEST(Color, ShadeColorKeepsAlphaAndDoesNotClampT) {
  struct Case {
    Color32 c;
    bool toward_black;
    float t;
    Color32 expected;
  } cases[] = {
      {rgb(200, 100, 50), true, 0.5f, rgb(100, 50, 25)},
      {rgb(0, 0, 0), false, 0.5f, rgb(128, 128, 128)},
      {rgb(100, 100, 100), false, 2.0f, rgb(255, 255, 255)},  // past white saturates
      {rgb(100, 100, 100), true, -1.0f, rgb(200, 200, 200)},  // away from black
      {Color32::transparent(), false, 0.7f, Color32::transparent()},
      {rgba(100, 100, 100, 128), true, 0.0f, rgba(50, 50, 50, 128)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shade_color(c.c, c.toward_black, c.t), c.expected) << c.t;
  }
}

TEST(Color, OverAndScaleFollowPremultipliedRounding) {
  // Half-transparent black over white: 255 x 127 / 255 rounds to 127.
  EXPECT_EQ(over(rgb(255, 255, 255), rgba(0, 0, 0, 128)), rgb(127, 127, 127));
  // Colour bytes above their alpha (additive) saturate instead of wrapping.
  EXPECT_EQ(over(rgb(100, 0, 0), rgba(200, 0, 0, 0)), rgb(255, 0, 0));
  EXPECT_EQ(over(rgb(9, 9, 9), Color32::transparent()), rgb(9, 9, 9));
  // All four channels are scaled and rounded, alpha included: 45 x 0.69 = 31.05 gives 31, and 255
  // x 0.69 = 175.95 gives 176.
  EXPECT_EQ(scale_color(rgb(0x2D, 0x31, 0x3F), 0.69f), rgba(31, 34, 43, 176));
  // The colour bytes arrive unchanged at t = 1, but the alpha of 100 is replaced by 255.
  EXPECT_EQ(mix_opaque(rgba(0, 0, 0, 0), rgba(100, 50, 0, 100), 1.0f), rgb(100, 50, 0));
}

// 200 x 128 / 255 rounds to 100. Going back, 100 x 255 / 128 is 199.2, so a round trip can lose
// one: 200 returns as 199. Full transparency holds no colour to recover and comes back as black.
TEST(Color, WithAlphaUnmultipliesThenTakesTheNewAlpha) {
  auto pm = Color32::from_rgba_premultiplied;
  EXPECT_EQ(with_alpha(Color32::from_rgb(200, 100, 0), 128), pm(100, 50, 0, 128));
  // The straight colour of a translucent one comes back before the new alpha applies.
  EXPECT_EQ(with_alpha(pm(100, 50, 0, 128), 255), Color32::from_rgb(199, 100, 0));
  EXPECT_EQ(with_alpha(Color32::white(), 0), Color32::transparent());
  EXPECT_EQ(with_alpha(Color32::transparent(), 40), pm(0, 0, 0, 40));
}

TEST(Color, FadeLinearScalesInLinearLight) {
  // Half the light of sRGB 255 is sRGB 188 (the curve), alpha halves linearly.
  EXPECT_EQ(fade_linear(Color32::white(), 0.5f),
            Color32::from_rgba_premultiplied(188, 188, 188, 128));
  // A factor of 1 must return the same bytes despite the trip through linear light. NaN acts as 0,
  // and factors above 1 act as 1.
  EXPECT_EQ(fade_linear(Color32::from_rgb(10, 20, 30), 1.0f), Color32::from_rgb(10, 20, 30));
  EXPECT_EQ(fade_linear(Color32::white(), 0.0f), Color32::transparent());
  EXPECT_EQ(fade_linear(Color32::white(), std::nanf("")), Color32::transparent());
  EXPECT_EQ(fade_linear(Color32::white(), 7.0f), Color32::white());
}

TEST(Color, EnsureContrastKeepsReadableTextAndStopsAtTheFirstReadableStep) {
  EXPECT_EQ(ensure_contrast(rgb(0, 0, 0), rgb(255, 255, 255)), rgb(0, 0, 0));

  // Text the colour of its mid-grey background walks towards white in 15 % steps.
  const Color32 grey = rgb(100, 100, 100);
  Color32 expected = grey;
  int steps = 0;
  // Each step starts from the rounded result of the one before, not from the first grey: 100
  // becomes 123, then 143. Mixing from the start with a growing t would give other bytes.
  while (ratio(expected, grey) < 4.5f) {
    expected = mix_colors(expected, Color32::white(), 0.15f);
    ++steps;
  }
  ASSERT_LE(steps, 32);
  // More than one step is required, so the comparison below tests where the walk stops and not
  // just a single mix.
  ASSERT_GT(steps, 1);
  EXPECT_EQ(ensure_contrast(grey, grey), expected);

  // A light background pushes towards black.
  const Color32 on_light = ensure_contrast(rgb(200, 200, 200), rgb(230, 230, 230));
  EXPECT_LT(on_light.r, 200);
  EXPECT_GE(ratio(on_light, rgb(230, 230, 230)), 4.5f);
}

TEST(Color, EnsureContrastStopsWhereAStepNoLongerMovesTheColour) {
  // On this grey even white does not reach 4.5; the walk ends where a 15 % step rounds
  // back onto the same bytes, a little short of white.
  Color32 expected = rgb(200, 200, 200);
  // The walk from 200 sticks at 252: 15 % of the remaining 3 is 0.45, which rounds away. Comparing
  // bytes is what ends this loop, as white is never reached.
  for (Color32 next = mix_colors(expected, Color32::white(), 0.15f); next != expected;
       next = mix_colors(expected, Color32::white(), 0.15f)) {
    expected = next;
  }
  ASSERT_NE(expected, rgb(255, 255, 255));
  EXPECT_EQ(ensure_contrast(rgb(200, 200, 200), rgb(150, 150, 150)), expected);
}

// ctx is declared before the themes because members are initialized in that order and both themes
// are built from it. Each test gets its own fixture.
class PaletteTest : public ::testing::Test {
 protected:
  ui::Context ctx;
  Theme dark =
      Theme::from_settings(ctx, ThemeSettings{false, false, ThemeMode::Dark, Accent::Blue});
  Theme light =
      Theme::from_settings(ctx, ThemeSettings{false, false, ThemeMode::Light, Accent::Blue});
};

TEST_F(PaletteTest, GhostIsTransparentUntintedAndAFramedFaceWhenTinted) {
  const ControlPalette plain = control_palette(dark, ControlVariant::Ghost, false, std::nullopt);
  EXPECT_EQ(plain.fill, Color32::transparent());
  EXPECT_EQ(plain.hover_fill, dark.hover);
  EXPECT_FALSE(plain.border.has_value());

  const Color32 tint = rgb(0, 200, 120);
  const ControlPalette tinted = control_palette(dark, ControlVariant::Ghost, false, tint);
  EXPECT_EQ(tinted.fill, rgb(39, 42, 51));          // raised towards text by 4.5 %
  EXPECT_EQ(tinted.border, rgba(31, 34, 43, 176));  // the border at 69 %, alpha too
  EXPECT_EQ(tinted.content, dark.text);
  EXPECT_EQ(tinted.hover_fill, mix_colors(tinted.fill, tint, 0.125f));

  // A tinted Secondary starts from the same neutral face as the tinted Ghost, so tinted.fill
  // serves as the base. Selecting it mixes in 14 % of the tint and gives the content the tint's
  // colour.
  const ControlPalette chosen = control_palette(dark, ControlVariant::Secondary, true, tint);
  EXPECT_EQ(chosen.content, tint);
  EXPECT_EQ(chosen.fill, mix_colors(tinted.fill, tint, 0.14f));
  // Other variants ignore the tint.
  EXPECT_EQ(control_palette(dark, ControlVariant::Primary, false, tint),
            control_palette(dark, ControlVariant::Primary, false, std::nullopt));
}

TEST_F(PaletteTest, DarkDangerIsFixedWhateverTheDangerToken) {
  // Changing a copy leaves the fixture's theme as the control case. In the dark theme both must
  // give the same fixed reds, while the light theme follows the token.
  Theme odd = dark;
  odd.danger = rgb(0, 255, 0);
  for (const Theme& t : {dark, odd}) {
    const ControlPalette p = control_palette(t, ControlVariant::Danger, false, std::nullopt);
    EXPECT_EQ(p.fill, rgb(196, 38, 34));
    EXPECT_EQ(p.hover_fill, rgb(180, 35, 31));
    EXPECT_EQ(p.content, Color32::white());
  }
  Theme odd_light = light;
  odd_light.danger = rgb(0, 255, 0);
  EXPECT_EQ(control_palette(odd_light, ControlVariant::Danger, false, std::nullopt).fill,
            rgb(0, 255, 0));
}

// Selection leaves Primary as it was. Of these cases only the unselected Secondary in the light
// theme has a border; the dark one stands out by a fill mixed 4.8 % towards the text colour.
TEST_F(PaletteTest, VariantsReadTheirTokens) {
  struct Case {
    const Theme* theme;
    ControlVariant variant;
    bool selected;
    std::optional<Color32> border;
    Color32 fill;
    Color32 content;
  } cases[] = {
      {&light, ControlVariant::Primary, false, std::nullopt, light.accent, light.on_accent},
      {&light, ControlVariant::Primary, true, std::nullopt, light.accent, light.on_accent},
      {&light, ControlVariant::Secondary, false, light.border, light.raised, light.text},
      {&dark, ControlVariant::Secondary, false, std::nullopt,
       mix_colors(dark.raised, dark.text, 0.048f), dark.text},
      {&light, ControlVariant::Ghost, true, std::nullopt,
       mix_colors(light.accent_soft, light.accent_text, 0.05f), light.accent_text},
      {&dark, ControlVariant::Secondary, true, std::nullopt,
       mix_colors(dark.accent_soft, dark.accent_text, 0.09f), dark.accent_text},
      {&dark, ControlVariant::DangerSubtle, false, std::nullopt,
       mix_colors(dark.raised, dark.danger, 0.14f), dark.danger},
  };
  for (const auto& c : cases) {
    const ControlPalette p = control_palette(*c.theme, c.variant, c.selected, std::nullopt);
    EXPECT_EQ(p.border, c.border) << int(c.variant);
    EXPECT_EQ(p.fill, c.fill) << int(c.variant);
    EXPECT_EQ(p.content, c.content) << int(c.variant);
  }
  EXPECT_EQ(control_palette(light, ControlVariant::Primary, false, std::nullopt).hover_fill,
            shade_color(light.accent, true, 0.08f));
}

}  // namespace
}  // namespace ostrel
