/*
 * Makes the kit's colour tokens and carries them to and from the ui library's style. Tokens start
 * from a built-in palette or are read out of a style, and applying a theme writes them into one.
 * Installing stores the theme beside the very style it produced; a later lookup compares the
 * current style with that snapshot and takes over just what has changed since. A theme scoped to a
 * ui is looked up before the context's, and a plain reading of the style comes last.
 */
#include "ostrel/theme/theme.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ostrel/primitives/color.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using ui::Color32;

// The casts keep the low byte of each shift: 0x4353FF gives 0x43, 0x53 and 0xFF.
constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::from_rgb(static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

// The built-in palettes, Blue accent included.
constexpr Theme kLight{hex(0xF8F9FC), hex(0xF0F2F7), hex(0xFFFFFF), hex(0x17191F), hex(0x5C616E),
                       hex(0xDFE3EC), hex(0x4353FF), hex(0x3442D4), hex(0xFFFFFF), hex(0xE2E5F8),
                       hex(0xE8EBF3), hex(0xB91C1C), hex(0x0A7248), hex(0xA44800), false,
                       false,         false};
constexpr Theme kDark{hex(0x0E0F14), hex(0x15171E), hex(0x1D202A), hex(0xF4F5FA), hex(0x9CA2B2),
                      hex(0x2D313F), hex(0x4F5DF0), hex(0x94A3FF), hex(0xFFFFFF), hex(0x1D213B),
                      hex(0x262A36), hex(0xFA786C), hex(0x34D399), hex(0xFBBF24), false,
                      true,          false};

struct AccentColours {
  Color32 light_accent, light_text, dark_accent, dark_text;
};
// Indexed by the Accent byte, so the rows must keep the order of that enum. Row 0 is also the
// fallback in with_accent().
constexpr AccentColours kAccents[] = {
    {hex(0x4353FF), hex(0x3442D4), hex(0x4F5DF0), hex(0x94A3FF)},  // Blue
    {hex(0x0B7872), hex(0x085C58), hex(0x0F847C), hex(0x5EEAD4)},  // Teal
    {hex(0xC6480E), hex(0x9C3608), hex(0xCC4E12), hex(0xFDBA74)},  // Amber
    {hex(0x2C2F38), hex(0x282B34), hex(0x4C505E), hex(0xD6DAE4)},  // Graphite
};

// from_style() picks one of these by dark mode, as it takes no success colour from the style.
constexpr Color32 kSuccessDark = hex(0x34D399);
constexpr Color32 kSuccessLight = hex(0x0A7248);

float soft_accent_amount(bool dark) {
  return dark ? 0.14f : 0.08f;
}

// Square corners have no flag of their own in the style: the window radius, written as 0 or 10 by
// apply_to_style(), is what tells them apart.
bool all_corners_square(const ui::CornerRadius& r) {
  return r.nw == 0.0f && r.ne == 0.0f && r.sw == 0.0f && r.se == 0.0f;
}

// The installed entry synced with `style`, else the tokens of `style` itself.
Theme resolve_in_context(ui::Context& ctx, const ui::Style& style) {
  if (const auto entry = state::read<ThemeEntry>(ctx, key_fixed(keys::kTheme)); entry) {
    // An entry without a snapshot has nothing to compare with, so its theme is returned as it was
    // stored.
    return entry->snapshot ? entry->theme.sync_with_style(*entry->snapshot, style) : entry->theme;
  }
  return Theme::from_style(style);
}

}  // namespace

// Bit 0 is comfortable, bit 8 reduced motion, bits 16 to 23 the mode and bits 24 to 31 the accent:
// 0x02010101 gives both flags, mode 1 and accent 2. Mode and accent bytes outside their enums are
// kept here; from_settings() and with_accent() settle what they mean.
ThemeSettings ThemeSettings::from_bits(std::uint32_t bits) {
  ThemeSettings s;
  s.comfortable = (bits & 1u) != 0;
  s.reduced_motion = ((bits >> 8) & 1u) != 0;
  s.mode = static_cast<ThemeMode>((bits >> 16) & 0xFFu);
  s.accent = static_cast<Accent>(bits >> 24);
  return s;
}

std::uint32_t ThemeSettings::bits() const {
  return (comfortable ? 1u : 0u) | (reduced_motion ? 1u : 0u) << 8 |
         static_cast<std::uint32_t>(mode) << 16 | static_cast<std::uint32_t>(accent) << 24;
}

Theme Theme::from_settings(const ui::Context& ctx, ThemeSettings settings) {
  bool dark = true;  // any mode byte above Light except System
  if (settings.mode == ThemeMode::Light) {
    dark = false;
  } else if (settings.mode == ThemeMode::System) {
    // An unknown system theme (Linux without a portal answer) gives the light palette.
    dark = ctx.system_theme() == ui::SystemTheme::dark;
  }
  Theme t = dark ? kDark : kLight;
  t.reduced_motion = settings.reduced_motion;
  t.comfortable = settings.comfortable;
  // Comes after the palette is chosen, because the accent depends on the theme's own dark flag and
  // surface.
  return t.with_accent(settings.accent);
}

Theme Theme::with_accent(Accent accent) const {
  const auto index = static_cast<std::uint8_t>(accent);
  // An accent byte past the table, such as 7, takes the Blue row.
  const AccentColours& a = kAccents[index < 4 ? index : 0];
  Theme t = *this;
  t.accent = dark ? a.dark_accent : a.light_accent;
  t.accent_text = dark ? a.dark_text : a.light_text;
  t.on_accent = Color32::white();
  // For light Blue the red channel is 240 + 0.08 * (67 - 240), about 226, which is the 0xE2
  // already written in kLight.
  t.accent_soft = mix_opaque(t.surface, t.accent, soft_accent_amount(dark));
  return t;
}

// Reads back the fields that apply_to_style() writes, though not as an exact inverse: the hovered
// fill is written as a blend of raised and accent, so hover comes back as that blend. An installed
// theme keeps its exact token in the stored entry.
Theme Theme::from_style(const ui::Style& style) {
  const ui::Visuals& v = style.visuals;
  Theme t;
  t.dark = v.dark_mode;
  t.background = v.panel_fill;
  // The faint colour may be translucent, so it is laid over the panel to get the colour that is
  // seen.
  t.surface = over(v.panel_fill, v.faint_bg_color);
  t.raised = v.window_fill;
  t.text = v.widgets.noninteractive.fg_stroke.color;
  t.text_muted = v.weak_text_color;
  t.border = v.widgets.noninteractive.bg_stroke.color;
  t.accent = v.selection.bg_fill;
  t.accent_text = v.hyperlink_color;
  t.on_accent = v.selection.stroke.color;
  t.accent_soft = over(t.surface, scale_color(t.accent, soft_accent_amount(t.dark)));
  t.hover = v.widgets.hovered.weak_bg_fill;
  t.danger = v.error_fg_color;
  t.warning = v.warn_fg_color;
  t.success = t.dark ? kSuccessDark : kSuccessLight;
  t.reduced_motion = style.animation_time <= 0.0f;
  // apply_to_style() writes 28 for comfortable and 24 otherwise, and the compact variant writes
  // 26, so 28 is the lowest height that counts as comfortable.
  t.comfortable = style.spacing.interact_size.y >= 28.0f;
  return t;
}

Theme Theme::sync_with_style(const ui::Style& snapshot, const ui::Style& style) const {
  const ui::Visuals& was = snapshot.visuals;
  const ui::Visuals& now = style.visuals;
  // Stored tokens belong to the other brightness once the mode flips, so nothing of them is kept.
  if (was.dark_mode != now.dark_mode) return from_style(style);

  Theme t = *this;
  const bool panel = was.panel_fill != now.panel_fill;
  const bool faint = was.faint_bg_color != now.faint_bg_color;
  // A translucent faint colour lets the panel show through the surface token.
  const bool panel_shows = panel && now.faint_bg_color.a != 255;
  if (panel) t.background = now.panel_fill;
  if (faint || panel_shows) t.surface = over(now.panel_fill, now.faint_bg_color);

  // Compares the snapshot with the current style, never the token with the style. A token that the
  // style holds only in blended form therefore survives until someone changes that style field.
  auto follow = [](Color32& token, Color32 before, Color32 after) {
    if (before != after) token = after;
  };
  follow(t.raised, was.window_fill, now.window_fill);
  follow(t.text, was.widgets.noninteractive.fg_stroke.color,
         now.widgets.noninteractive.fg_stroke.color);
  follow(t.text_muted, was.weak_text_color, now.weak_text_color);
  follow(t.border, was.widgets.noninteractive.bg_stroke.color,
         now.widgets.noninteractive.bg_stroke.color);
  follow(t.accent_text, was.hyperlink_color, now.hyperlink_color);
  follow(t.on_accent, was.selection.stroke.color, now.selection.stroke.color);
  follow(t.hover, was.widgets.hovered.weak_bg_fill, now.widgets.hovered.weak_bg_fill);
  follow(t.danger, was.error_fg_color, now.error_fg_color);
  follow(t.warning, was.warn_fg_color, now.warn_fg_color);
  // Written as a negated equality so that a NaN time counts as a change.
  if (!(snapshot.animation_time == style.animation_time)) {
    t.reduced_motion = style.animation_time <= 0.0f;
  }
  // accent_soft is mixed from the surface and the accent, so a new surface alone also calls for a
  // new mix. This has to stand after the surface has been updated.
  if (faint || panel_shows || was.selection.bg_fill != now.selection.bg_fill) {
    t.accent = now.selection.bg_fill;
    t.accent_soft = mix_opaque(t.surface, t.accent, soft_accent_amount(t.dark));
  }
  return t;
}

Theme Theme::for_ui(const ui::Ui& ui) {
  // The nearest answer wins: with a scoped entry the context's installed theme is not looked at.
  if (const auto scoped = ui.tag_data<ThemeEntry>(keys::kScopedTheme); scoped) {
    return scoped->snapshot ? scoped->theme.sync_with_style(*scoped->snapshot, ui.style())
                            : scoped->theme;
  }
  return resolve_in_context(ui.ctx(), ui.style());
}

Theme Theme::for_ctx(ui::Context& ctx) {
  const ui::StylePtr style = ctx.style();
  return resolve_in_context(ctx, *style);
}

void Theme::install(ui::Context& ctx, bool square_corners) const {
  const ui::StylePtr current = ctx.style();
  const ui::Id key = key_fixed(keys::kTheme);
  const auto entry = state::read<ThemeEntry>(ctx, key);
  // The snapshot test compares pointers, not contents, so another style object leads to a new
  // install even when its values are equal. Repeated calls with nothing changed make no new style.
  if (current->visuals.dark_mode == dark &&
      all_corners_square(current->visuals.window_corner_radius) == square_corners && entry &&
      entry->theme == *this && entry->snapshot == current) {
    return;
  }
  // Works on a copy, so the settings that apply_to_style() leaves alone carry over from the
  // current style.
  auto style = std::make_shared<ui::Style>(*current);
  apply_to_style(*style, square_corners);
  ui::StylePtr snapshot = std::move(style);
  // The context and the entry share one style object, so the next lookup finds no difference. The
  // pointer is moved away on the following line, which is why this call stands first.
  ctx.set_style(snapshot);
  state::write(ctx, key, ThemeEntry{*this, std::move(snapshot)});
}

void Theme::apply_to_style(ui::Style& style) const {
  apply_to_style(style, all_corners_square(style.visuals.window_corner_radius));
}

void Theme::apply_to_style(ui::Style& style, bool square_corners) const {
  // Starts from the library's own visuals rather than those in `style`, so earlier changes to
  // visuals that are not set below are lost.
  ui::Visuals v = dark ? ui::Visuals::dark() : ui::Visuals::light();
  const ui::CornerRadius widget_radius = ui::CornerRadius::same(square_corners ? 0.0f : 6.0f);
  const ui::CornerRadius window_radius = ui::CornerRadius::same(square_corners ? 0.0f : 10.0f);

  v.panel_fill = background;
  v.window_fill = raised;
  v.extreme_bg_color = raised;  // text fields too
  v.faint_bg_color = surface;
  v.weak_text_color = text_muted;
  v.window_stroke = {1.0f, border};
  v.selection = {accent, {1.0f, on_accent}};
  v.hyperlink_color = accent_text;
  v.error_fg_color = danger;
  v.warn_fg_color = warning;
  v.window_corner_radius = window_radius;
  v.menu_corner_radius = window_radius;
  const Color32 shadow = Color32::from_rgba_premultiplied(0, 0, 0, dark ? 150 : 38);
  const float blur = dark ? 36.0f : 30.0f;
  v.window_shadow = {{0.0f, 10.0f}, blur, 0.0f, shadow};
  v.popup_shadow = {{0.0f, dark ? 14.0f : 10.0f}, blur, 0.0f, shadow};

  ui::WidgetVisuals& still = v.widgets.noninteractive;
  still.bg_stroke = {1.0f, border};
  still.fg_stroke = {1.0f, text};
  // With rounded corners the library's own radius stays for these widgets.
  if (square_corners) still.corner_radius = widget_radius;

  ui::WidgetVisuals& inactive = v.widgets.inactive;
  inactive.bg_fill = surface;
  inactive.weak_bg_fill = mix_opaque(surface, hover, 0.35f);
  inactive.bg_stroke = {1.0f, mix_opaque(surface, border, 0.55f)};
  inactive.fg_stroke = {1.25f, text};
  inactive.corner_radius = widget_radius;

  ui::WidgetVisuals& hovered = v.widgets.hovered;
  hovered.bg_fill = mix_opaque(surface, accent, dark ? 0.14f : 0.06f);
  hovered.weak_bg_fill = mix_opaque(raised, accent, dark ? 0.14f : 0.07f);
  hovered.bg_stroke = {1.0f, mix_opaque(border, accent, 0.55f)};
  hovered.fg_stroke = {1.5f, accent_text};
  hovered.corner_radius = widget_radius;
  hovered.expansion = 0.0f;

  for (ui::WidgetVisuals* w : {&v.widgets.active, &v.widgets.open}) {
    w->bg_fill = accent_soft;
    w->weak_bg_fill = accent_soft;
    w->bg_stroke = {1.0f, accent};
    w->fg_stroke = {1.5f, accent_text};
    w->corner_radius = widget_radius;
    w->expansion = 0.0f;
  }
  v.text_cursor.stroke = {1.5f, accent_text};
  style.visuals = v;

  ui::Spacing& sp = style.spacing;
  sp.item_spacing = comfortable ? ui::Vec2{8.0f, 8.0f} : ui::Vec2{6.0f, 4.0f};
  sp.button_padding = comfortable ? ui::Vec2{10.0f, 5.0f} : ui::Vec2{8.0f, 3.0f};
  sp.interact_size.y = comfortable ? 28.0f : 24.0f;
  sp.menu_margin = ui::Margin::same(5.0f);
  sp.scroll.floating = true;
  sp.scroll.bar_width = 10.0f;
  sp.scroll.handle_min_length = 12.0f;
  sp.scroll.bar_inner_margin = 4.0f;
  sp.scroll.bar_outer_margin = 0.0f;
  style.interaction.tooltip_delay = 0.45f;
  // A time of zero is what from_style() reads as reduced motion.
  style.animation_time = reduced_motion ? 0.0f : 0.14f;
}

// Run it after apply_to_style(), which writes these same fields and would undo the variant.
void Theme::apply_compact_variant(ui::Style& style) const {
  style.spacing.button_padding = {7.0f, 3.0f};
  style.spacing.item_spacing.x = 1.0f;
  style.spacing.interact_size.y = 26.0f;  // still read back as compact
  ui::Widgets& w = style.visuals.widgets;
  for (ui::WidgetVisuals* s : {&w.inactive, &w.hovered, &w.active, &w.open}) {
    s->corner_radius = ui::CornerRadius::same(4.0f);
  }
  // Weighs a by 0.44 and b by 0.56; adding 0.5 before the cut rounds to the nearest whole. 92 and
  // 23 give 40.48 + 12.88 + 0.5 = 53.86, so 53.
  auto blend = [](std::uint8_t a, std::uint8_t b) {
    const float x =
        std::trunc(static_cast<float>(a) * 0.44f + static_cast<float>(b) * 0.56f + 0.5f);
    return static_cast<std::uint8_t>(std::min(x, 255.0f));
  };
  w.inactive.fg_stroke.color =
      Color32::from_rgba_premultiplied(blend(text_muted.r, text.r), blend(text_muted.g, text.g),
                                       blend(text_muted.b, text.b), blend(text_muted.a, text.a));
  w.hovered.fg_stroke.color = text;
  w.hovered.weak_bg_fill = hover;
  w.open.fg_stroke.color = accent_text;
  w.open.weak_bg_fill = accent_soft;
}

ui::Response with_scoped_theme(ui::Ui& ui, const Theme& theme,
                               const std::function<void(ui::Ui&)>& add_contents) {
  // The ui's present style becomes the snapshot, so for_ui() inside the scope reacts only to style
  // changes made after this point.
  return with_scoped_theme(ui, theme, ui.style_ptr(), add_contents);
}

// With a null snapshot, for_ui() returns the scoped theme unchanged whatever the style becomes.
ui::Response with_scoped_theme(ui::Ui& ui, const Theme& theme, ui::StylePtr snapshot,
                               const std::function<void(ui::Ui&)>& add_contents) {
  auto entry = std::make_shared<const ThemeEntry>(ThemeEntry{theme, std::move(snapshot)});
  return ui.scope([&](ui::Ui& child) {
    // Set before the contents run, so that for_ui() called from them finds the entry. The move
    // empties `entry`, so this body is good for one run.
    child.set_tag_data<ThemeEntry>(std::string(keys::kScopedTheme), std::move(entry));
    if (add_contents) add_contents(child);
  });
}

float rounded_radius(const ui::Ui& ui, float radius) {
  return rounded_radius(ui.style(), radius);
}

float rounded_radius(const ui::Style& style, float radius) {
  // One rounded window corner is enough to keep `radius`; with all four at zero a radius of 6
  // becomes 0.
  return all_corners_square(style.visuals.window_corner_radius) ? 0.0f : radius;
}

}  // namespace ostrel
