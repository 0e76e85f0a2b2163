/*
 * Checks how theme settings and toolkit styles become a set of colour, density and motion tokens,
 * and how those tokens go back into a style. The first tests are plain conversions: packed
 * settings to a theme, a theme written to a style, and a theme read from one. A table then checks
 * how a theme takes in edits made to a style since a snapshot. The last group installs a theme on
 * a harness context and looks it up inside a frame, where the innermost scope wins over the
 * installed theme. The install has to come before the frame that reads it; without one, the tokens
 * come from the style alone.
 */
#include "ostrel/theme/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "ostrel/primitives/color.h"
#include "ostrel/state/keys.h"
#include "testing/allocation_counter.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using ui::Color32;

// The casts keep the low eight bits of each shifted value, so 0xCC4E12 gives red 204, green 78 and
// blue 18, and bits above the lowest 24 are dropped.
constexpr Color32 hex(std::uint32_t v) {
  return Color32::from_rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v));
}

ThemeSettings settings(ThemeMode mode, Accent accent = Accent::Blue, bool comfortable = false,
                       bool reduced_motion = false) {
  // The struct holds the two flags first and then mode and accent, the reverse of this helper's
  // parameters. The two bools would swap without a compile error, so keep this order in step with
  // the struct.
  return {comfortable, reduced_motion, mode, accent};
}

TEST(ThemeSettings, PacksLowestByteFirst) {
  // Read from the lowest byte up: 01 is comfortable, 01 is reduced motion, 02 is the mode and 03
  // is the accent.
  const ThemeSettings s = ThemeSettings::from_bits(0x03020101u);
  EXPECT_TRUE(s.comfortable);
  EXPECT_TRUE(s.reduced_motion);
  EXPECT_EQ(s.mode, ThemeMode::Dark);
  EXPECT_EQ(s.accent, Accent::Graphite);
  // Packing has to give back the same number, which ties the byte order of bits() to that of
  // from_bits().
  EXPECT_EQ(s.bits(), 0x03020101u);
  // Only bit 0 of the two flag bytes counts.
  EXPECT_EQ(ThemeSettings::from_bits(0x0000FEFEu), ThemeSettings{});
}

TEST(Theme, FromSettingsPicksThePaletteAndAppliesTheAccent) {
  ui::Context ctx;
  // One settings value and system theme, with the tokens they should resolve to. The system theme
  // only matters in System mode: the second case asks for Light under a dark system and stays
  // light.
  struct Case {
    ThemeSettings settings;
    ui::SystemTheme system;
    bool dark;
    Color32 background, accent, accent_text, accent_soft;
  } cases[] = {
      {settings(ThemeMode::Dark, Accent::Amber), ui::SystemTheme::unknown, true, hex(0x0E0F14),
       hex(0xCC4E12), hex(0xFDBA74), hex(0x2F1F1C)},
      {settings(ThemeMode::Light), ui::SystemTheme::dark, false, hex(0xF8F9FC), hex(0x4353FF),
       hex(0x3442D4), hex(0xE2E5F8)},
      // System with an unknown system theme (Linux without a portal) is light.
      {settings(ThemeMode::System), ui::SystemTheme::unknown, false, hex(0xF8F9FC), hex(0x4353FF),
       hex(0x3442D4), hex(0xE2E5F8)},
      {settings(ThemeMode::System, Accent::Teal), ui::SystemTheme::dark, true, hex(0x0E0F14),
       hex(0x0F847C), hex(0x5EEAD4), mix_opaque(hex(0x15171E), hex(0x0F847C), 0.14f)},
      // Mode bytes above Dark are Dark; accent bytes above Graphite are Blue.
      {settings(static_cast<ThemeMode>(7), static_cast<Accent>(9)), ui::SystemTheme::light, true,
       hex(0x0E0F14), hex(0x4F5DF0), hex(0x94A3FF), hex(0x1D213B)},
      {settings(ThemeMode::Light, Accent::Graphite), ui::SystemTheme::unknown, false, hex(0xF8F9FC),
       hex(0x2C2F38), hex(0x282B34), mix_opaque(hex(0xF0F2F7), hex(0x2C2F38), 0.08f)},
  };
  for (const auto& c : cases) {
    // The context is shared by the cases, so the system theme is set before each resolve;
    // otherwise the value of the case before would still apply.
    ctx.set_system_theme(c.system);
    const Theme t = Theme::from_settings(ctx, c.settings);
    // Names the failing case by its packed settings, since the expectations below are the same
    // lines for the whole table.
    SCOPED_TRACE(c.settings.bits());
    EXPECT_EQ(t.dark, c.dark);
    EXPECT_EQ(t.background, c.background);
    EXPECT_EQ(t.accent, c.accent);
    EXPECT_EQ(t.accent_text, c.accent_text);
    // The soft accent is the surface mixed with the accent, by 0.14 in the dark palette and 0.08
    // in the light one, rounded per byte. Amber on dark: red goes from 21 towards 204, 21 + 183 *
    // 0.14 = 46.62, so 47 or 0x2F. Blue on light: 240 - 173 * 0.08 = 226.16, so 226 or 0xE2.
    EXPECT_EQ(t.accent_soft, c.accent_soft);
    EXPECT_EQ(t.on_accent, Color32::white());
  }
  const Theme flags =
      Theme::from_settings(ctx, settings(ThemeMode::Light, Accent::Blue, true, true));
  EXPECT_TRUE(flags.comfortable);
  EXPECT_TRUE(flags.reduced_motion);
}

TEST(Theme, WithoutAnInstallTheTokensComeFromTheStyle) {
  ui::Context ctx;
  const Theme dark = Theme::for_ctx(ctx);  // the toolkit starts dark
  // A reference into the context's present style, so the checks that use it all come before
  // set_visuals puts other visuals in.
  const ui::Visuals& v = ctx.style()->visuals;
  EXPECT_TRUE(dark.dark);
  // Success is compared with a fixed colour, not a style field: it depends only on whether the
  // style is dark or light, as the light half below shows.
  EXPECT_EQ(dark.success, hex(0x34D399));
  EXPECT_EQ(dark.background, v.panel_fill);
  EXPECT_EQ(dark.raised, v.window_fill);
  EXPECT_EQ(dark.accent, v.selection.bg_fill);
  EXPECT_EQ(dark.accent_text, v.hyperlink_color);
  EXPECT_EQ(dark.text_muted, v.weak_text_color);
  EXPECT_EQ(dark.danger, v.error_fg_color);
  // The dark faint colour is transparent: the surface is the panel itself.
  EXPECT_EQ(dark.surface, v.panel_fill);
  // The soft accent is computed from two other tokens: the accent scaled to 0.14 and laid over the
  // surface.
  EXPECT_EQ(dark.accent_soft, over(dark.surface, scale_color(dark.accent, 0.14f)));

  ctx.set_visuals(ui::Visuals::light());
  const Theme light = Theme::for_ctx(ctx);
  EXPECT_FALSE(light.dark);
  EXPECT_EQ(light.success, hex(0x0A7248));
}

// The two themes differ in appearance, density and motion, so both flags are read back once as
// true and once as false. Hover, success and the soft accent are not compared here.
TEST(Theme, StyleWrittenFromTokensReadsBackAsTheSameTokens) {
  ui::Context ctx;
  for (const ThemeSettings s : {settings(ThemeMode::Dark, Accent::Amber, true, false),
                                settings(ThemeMode::Light, Accent::Teal, false, true)}) {
    const Theme t = Theme::from_settings(ctx, s);
    // A new default style on each pass, so nothing written by the first theme can be read back as
    // the second.
    ui::Style style;
    t.apply_to_style(style, false);
    const Theme back = Theme::from_style(style);
    EXPECT_EQ(back.background, t.background);
    EXPECT_EQ(back.surface, t.surface);
    EXPECT_EQ(back.raised, t.raised);
    EXPECT_EQ(back.text, t.text);
    EXPECT_EQ(back.text_muted, t.text_muted);
    EXPECT_EQ(back.border, t.border);
    EXPECT_EQ(back.accent, t.accent);
    EXPECT_EQ(back.accent_text, t.accent_text);
    EXPECT_EQ(back.on_accent, t.on_accent);
    EXPECT_EQ(back.danger, t.danger);
    EXPECT_EQ(back.warning, t.warning);
    EXPECT_EQ(back.dark, t.dark);
    EXPECT_EQ(back.reduced_motion, t.reduced_motion);
    EXPECT_EQ(back.comfortable, t.comfortable);
  }
}

// The second argument of apply_to_style asks for square corners. The two themes are opposites in
// density, appearance, motion and corners, so one pair of styles covers both sides of each choice.
TEST(Theme, ApplyToStyleSetsDensityCornersAndMotion) {
  ui::Context ctx;
  const Theme comfy = Theme::from_settings(ctx, settings(ThemeMode::Light, Accent::Blue, true));
  const Theme compact =
      Theme::from_settings(ctx, settings(ThemeMode::Dark, Accent::Blue, false, true));
  ui::Style a, b;
  comfy.apply_to_style(a, false);
  compact.apply_to_style(b, true);
  // The row height is what carries the density: 28 when comfortable, 24 when compact. Reading a
  // theme back from a style depends on these heights staying apart.
  EXPECT_EQ(a.spacing.interact_size.y, 28.0f);
  EXPECT_EQ(a.spacing.item_spacing, (ui::Vec2{8.0f, 8.0f}));
  EXPECT_EQ(b.spacing.interact_size.y, 24.0f);
  EXPECT_EQ(b.spacing.button_padding, (ui::Vec2{8.0f, 3.0f}));
  EXPECT_EQ(a.visuals.window_corner_radius, ui::CornerRadius::same(10.0f));
  EXPECT_EQ(a.visuals.widgets.inactive.corner_radius, ui::CornerRadius::same(6.0f));
  EXPECT_EQ(b.visuals.window_corner_radius, ui::CornerRadius::same(0.0f));
  EXPECT_EQ(b.visuals.widgets.hovered.corner_radius, ui::CornerRadius::same(0.0f));
  // Reduced motion is written as an animation time of zero, and a zero time is read back as
  // reduced motion.
  EXPECT_EQ(a.animation_time, 0.14f);
  EXPECT_EQ(b.animation_time, 0.0f);
  EXPECT_EQ(b.visuals.window_shadow.color.a, 150);
  EXPECT_EQ(a.visuals.popup_shadow.offset, (ui::Vec2{0.0f, 10.0f}));

  // The form without a corner choice keeps whatever corners the style has.
  ui::Style again = b;
  // The copy starts with the square corners of the compact style and the other style starts
  // rounded. The same theme leaves both as they were, at 0 and at 10.
  comfy.apply_to_style(again);
  EXPECT_EQ(again.visuals.window_corner_radius, ui::CornerRadius::same(0.0f));
  comfy.apply_to_style(a);
  EXPECT_EQ(a.visuals.window_corner_radius, ui::CornerRadius::same(10.0f));
}

TEST(Theme, CompactVariantTightensAndStillReadsCompact) {
  ui::Context ctx;
  const Theme t = Theme::from_settings(ctx, settings(ThemeMode::Dark, Accent::Blue, true));
  ui::Style style;
  t.apply_to_style(style, false);
  // The variant goes on top of a style the theme has already filled in, and tightens it from
  // there. Red of the resting label colour, for example, is 156 + (244 - 156) * 0.56 = 205.28, so
  // 205.
  t.apply_compact_variant(style);
  EXPECT_EQ(style.spacing.interact_size.y, 26.0f);
  EXPECT_EQ(style.spacing.item_spacing.x, 1.0f);
  EXPECT_EQ(style.visuals.widgets.open.corner_radius, ui::CornerRadius::same(4.0f));
  // text_muted #9CA2B2 towards text #F4F5FA at 0.56, byte by byte.
  EXPECT_EQ(style.visuals.widgets.inactive.fg_stroke.color, Color32::from_rgb(205, 208, 218));
  EXPECT_EQ(style.visuals.widgets.hovered.weak_bg_fill, t.hover);
  // The theme was comfortable, but a row height of 26 reads as compact. The cutoff therefore has
  // to lie above 26 and no higher than 28.
  EXPECT_FALSE(Theme::from_style(style).comfortable);
}

// A sync compares an old style with a new one. Where a field differs, the matching token is taken
// from the new style; where it does not, the token keeps the theme's own value. The theme itself
// is left alone and the result is returned.
TEST(Theme, SyncFollowsExactlyTheStyleFieldsThatChanged) {
  ui::Context ctx;
  const Theme base = Theme::from_settings(ctx, settings(ThemeMode::Dark, Accent::Blue));
  ui::Style snapshot;
  base.apply_to_style(snapshot, false);
  // Two equal styles must give back the theme untouched. The table below starts from that, so a
  // failure here stops the test.
  ASSERT_EQ(base.sync_with_style(snapshot, snapshot), base);

  // The replacement colour has to differ from the snapshot's value in the edited field, or the
  // sync would see no change.
  const Color32 x = Color32::from_rgb(1, 2, 3);
  // A pair of edits that should match: one to the style, and one to the tokens expected after the
  // sync. Tokens that the second does not touch must stay equal to the base theme.
  struct Case {
    const char* name;
    std::function<void(ui::Style&)> edit;
    std::function<void(Theme&)> expect;
  } cases[] = {
      {"hyperlink", [&](ui::Style& s) { s.visuals.hyperlink_color = x; },
       [&](Theme& t) { t.accent_text = x; }},
      {"window fill", [&](ui::Style& s) { s.visuals.window_fill = x; },
       [&](Theme& t) { t.raised = x; }},
      {"text", [&](ui::Style& s) { s.visuals.widgets.noninteractive.fg_stroke.color = x; },
       [&](Theme& t) { t.text = x; }},
      {"weak text", [&](ui::Style& s) { s.visuals.weak_text_color = x; },
       [&](Theme& t) { t.text_muted = x; }},
      {"border", [&](ui::Style& s) { s.visuals.widgets.noninteractive.bg_stroke.color = x; },
       [&](Theme& t) { t.border = x; }},
      {"selection stroke", [&](ui::Style& s) { s.visuals.selection.stroke.color = x; },
       [&](Theme& t) { t.on_accent = x; }},
      {"hover", [&](ui::Style& s) { s.visuals.widgets.hovered.weak_bg_fill = x; },
       [&](Theme& t) { t.hover = x; }},
      {"error", [&](ui::Style& s) { s.visuals.error_fg_color = x; },
       [&](Theme& t) { t.danger = x; }},
      {"warning", [&](ui::Style& s) { s.visuals.warn_fg_color = x; },
       [&](Theme& t) { t.warning = x; }},
      {"motion off", [&](ui::Style& s) { s.animation_time = 0.0f; },
       [&](Theme& t) { t.reduced_motion = true; }},
      {"selection fill", [&](ui::Style& s) { s.visuals.selection.bg_fill = x; },
       [&](Theme& t) {
         t.accent = x;
         // The soft accent is derived, so it has to be computed again from the new accent. With
         // surface red 21 and accent red 1 it becomes 21 - 20 * 0.14 = 18.2, so 18.
         t.accent_soft = mix_opaque(t.surface, x, 0.14f);
       }},
      // An opaque faint colour hides the panel: only the background follows it.
      {"panel", [&](ui::Style& s) { s.visuals.panel_fill = x; },
       [&](Theme& t) { t.background = x; }},
      {"faint", [&](ui::Style& s) { s.visuals.faint_bg_color = x; },
       [&](Theme& t) {
         // An opaque faint colour becomes the surface as it is, and the soft accent, which is
         // mixed from the surface, moves with it.
         t.surface = x;
         t.accent_soft = mix_opaque(x, t.accent, 0.14f);
       }},
      {"panel under a translucent faint colour",
       [&](ui::Style& s) {
         // With alpha 100 the faint colour lets 155/255 of the panel through, so the surface
         // depends on both fields and the soft accent on the result. Red comes to about 10 + 1 *
         // 155 / 255 = 10.6.
         s.visuals.faint_bg_color = Color32::from_rgba_premultiplied(10, 10, 10, 100);
         s.visuals.panel_fill = x;
       },
       [&](Theme& t) {
         t.background = x;
         t.surface = over(x, Color32::from_rgba_premultiplied(10, 10, 10, 100));
         t.accent_soft = mix_opaque(t.surface, t.accent, 0.14f);
       }},
      // Density and success are the product's choice; a sync never changes them.
      {"density", [&](ui::Style& s) { s.spacing.interact_size.y = 40.0f; }, [](Theme&) {}},
  };
  for (const auto& c : cases) {
    // Each case edits its own copy of the snapshot, so edits do not add up from row to row.
    ui::Style edited = snapshot;
    c.edit(edited);
    Theme expected = base;
    c.expect(expected);
    EXPECT_EQ(base.sync_with_style(snapshot, edited), expected) << c.name;
  }

  // A NaN animation time counts as changed (and is not "off").
  Theme still = base;
  // Reduced motion starts as true, so the result can only be false if the sync read the animation
  // time again.
  still.reduced_motion = true;
  ui::Style nan_time = snapshot;
  nan_time.animation_time = std::nanf("");
  // The same style is passed as old and new. NaN is unequal even to itself, so the field still
  // counts as changed, and NaN is not zero, so motion comes back on.
  EXPECT_FALSE(still.sync_with_style(nan_time, nan_time).reduced_motion);

  // Another appearance: the tokens are read from the new style instead.
  ui::Style light;
  light.visuals = ui::Visuals::light();
  // The base theme is dark and the new style is light. No token is carried over in that case, not
  // even one whose style field is the same in both.
  EXPECT_EQ(base.sync_with_style(snapshot, light), Theme::from_style(light));
}

// Runs a theme installed on a live context. The harness is declared first because members are
// initialised in order and both themes are built from its context.
class InstalledThemeTest : public ::testing::Test {
 protected:
  ui::Harness h;
  Theme dark = Theme::from_settings(h.ctx(), settings(ThemeMode::Dark, Accent::Amber));
  Theme light = Theme::from_settings(h.ctx(), settings(ThemeMode::Light, Accent::Teal));

  Theme region_theme() {
    Theme out;
    // A Ui exists only while a frame runs, so the lookup happens inside the step and the theme is
    // copied out.
    h.step([&](ui::Ui& ui) { out = Theme::for_ui(ui); });
    return out;
  }
};

TEST_F(InstalledThemeTest, InstallingTheSameThemeKeepsTheStyleObject) {
  dark.install(h.ctx(), false);
  const ui::StylePtr first = h.ctx().style();
  dark.install(h.ctx(), false);
  // The addresses are compared, not the contents: an equal but newly built style would fail here.
  EXPECT_EQ(h.ctx().style().get(), first.get());
  EXPECT_EQ(region_theme(), dark);
  EXPECT_EQ(Theme::for_ctx(h.ctx()), dark);

  // A style edited after the install is written over by the next install.
  ui::Visuals edited = h.ctx().style()->visuals;
  // The theme passed next is the one already installed, so the install has to look at the style as
  // well to notice this edit.
  edited.hyperlink_color = hex(0x010203);
  h.ctx().set_visuals(edited);
  dark.install(h.ctx(), false);
  EXPECT_EQ(h.ctx().style()->visuals.hyperlink_color, dark.accent_text);

  // Another theme, other corners, or a toolkit switched to the other appearance behind
  // the kit's back each rebuild the style.
  light.install(h.ctx(), false);
  EXPECT_NE(h.ctx().style().get(), first.get());
  EXPECT_FALSE(h.ctx().style()->visuals.dark_mode);
  const ui::StylePtr second = h.ctx().style();
  light.install(h.ctx(), true);
  EXPECT_NE(h.ctx().style().get(), second.get());
  const ui::StylePtr third = h.ctx().style();
  h.ctx().set_visuals(ui::Visuals::dark());
  light.install(h.ctx(), true);
  EXPECT_NE(h.ctx().style().get(), third.get());
  // The dark visuals were set while the light theme was installed with the same corners, so only a
  // check of the present style can show that a rebuild is due.
  EXPECT_FALSE(h.ctx().style()->visuals.dark_mode);
}

TEST_F(InstalledThemeTest, LaterStyleEditsFlowIntoTheInstalledTokens) {
  dark.install(h.ctx(), false);
  ui::Visuals v = h.ctx().style()->visuals;
  v.hyperlink_color = hex(0x123456);
  h.ctx().set_visuals(v);
  // No install follows the edit. The lookup itself takes in the changed field, and the other
  // tokens stay those of the installed theme.
  Theme expected = dark;
  expected.accent_text = hex(0x123456);
  EXPECT_EQ(region_theme(), expected);

  // Switched to the other appearance: derived from the new style, not the stored tokens.
  h.ctx().set_visuals(ui::Visuals::light());
  EXPECT_EQ(region_theme(), Theme::from_style(*h.ctx().style()));
}

TEST_F(InstalledThemeTest, InnermostScopedThemeWins) {
  dark.install(h.ctx(), false);
  // Differs from the installed theme only through its accent, so the innermost result can be told
  // from both the outer scope and the context.
  Theme teal_dark = dark.with_accent(Accent::Teal);
  Theme seen_outer, seen_inner, seen_after;
  h.step([&](ui::Ui& ui) {
    with_scoped_theme(ui, light, [&](ui::Ui& outer) {
      seen_outer = Theme::for_ui(outer);
      with_scoped_theme(outer, teal_dark, [&](ui::Ui& inner) {
        // The lookup is made one layout level below the scope, so the theme has to reach child
        // regions too.
        inner.horizontal([&](ui::Ui& deeper) { seen_inner = Theme::for_ui(deeper); });
      });
    });
    // Back in the region outside the scopes, the installed theme applies again.
    seen_after = Theme::for_ui(ui);
  });
  EXPECT_EQ(seen_outer, light);
  EXPECT_EQ(seen_inner, teal_dark);
  EXPECT_EQ(seen_after, dark);
}

TEST_F(InstalledThemeTest, RoundedRadiusIsZeroUnderSquareCorners) {
  // Neither result can be -1, so a step that failed to run its closure would show.
  float rounded = -1.0f, square = -1.0f;
  dark.install(h.ctx(), false);
  h.step([&](ui::Ui& ui) { rounded = rounded_radius(ui, 6.0f); });
  dark.install(h.ctx(), true);
  h.step([&](ui::Ui& ui) { square = rounded_radius(ui, 6.0f); });
  EXPECT_EQ(rounded, 6.0f);
  EXPECT_EQ(square, 0.0f);
}

TEST_F(InstalledThemeTest, ResolvingAndReinstallingAllocateNothing) {
  dark.install(h.ctx(), false);
  // Starts at 1 so that the test fails if the inner closure never runs.
  std::size_t allocations = 1;
  Theme seen_scoped, seen_context;
  h.step([&](ui::Ui& ui) {
    with_scoped_theme(ui, light, [&](ui::Ui& scoped) {
      // The counter starts once the frame and the scope exist and is read before they end, so
      // their own allocations are not counted.
      testing_support::AllocationCounter counter;
      seen_context = Theme::for_ui(ui);
      seen_scoped = Theme::for_ui(scoped);
      // Same theme and same corners as installed, so the style object is kept. A rebuild here
      // would allocate.
      dark.install(ui.ctx(), false);
      seen_context = Theme::for_ctx(ui.ctx());
      allocations = counter.allocations();
    });
  });
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(seen_scoped, light);
  EXPECT_EQ(seen_context, dark);
}

}  // namespace
}  // namespace ostrel
