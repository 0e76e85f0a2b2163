/*
 * Lays the product's colours over a kit theme and paints the product icon. The theme is built
 * first and then partly overwritten, and apply_product_theme installs the result in the context.
 * The icon goes through two steps: product_icon_geometry works out every measure from the
 * rectangle, and paint_product_icon draws them in the colours of the theme it is given.
 */
#include "views/workspace/theme.h"

#include <algorithm>
#include <cmath>

#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace dovrel {
namespace {

using ui::Color32;

// kLight and kDark fill these fields by position, so reordering them here without reordering both
// tables would silently swap colours.
struct Palette {
  Color32 background, panel, surface, border, accent, accent_strong, on_accent, accent_weak, hover;
};

constexpr Palette kLight = {
    Color32::from_rgb(0xFA, 0xF9, 0xF6), Color32::from_rgb(0xF2, 0xF0, 0xEB),
    Color32::from_rgb(0xFF, 0xFF, 0xFF), Color32::from_rgb(0xE0, 0xDC, 0xD4),
    Color32::from_rgb(0x94, 0x66, 0x12), Color32::from_rgb(0x7E, 0x54, 0x0A),
    Color32::from_rgb(0xFF, 0xFF, 0xFF), Color32::from_rgb(0xF3, 0xEC, 0xDD),
    Color32::from_rgb(0xEB, 0xE8, 0xE0)};
constexpr Palette kDark = {Color32::from_rgb(0x0F, 0x0E, 0x11), Color32::from_rgb(0x16, 0x15, 0x19),
                           Color32::from_rgb(0x1F, 0x1E, 0x23), Color32::from_rgb(0x30, 0x2E, 0x36),
                           Color32::from_rgb(0xCE, 0xA2, 0x48), Color32::from_rgb(0xEA, 0xC6, 0x76),
                           Color32::from_rgb(0x14, 0x10, 0x09), Color32::from_rgb(0x2E, 0x27, 0x19),
                           Color32::from_rgb(0x29, 0x27, 0x2E)};

constexpr Color32 kDarkBody = Color32::from_rgb(0x18, 0x14, 0x10);
constexpr Color32 kWhiteKeyLight = Color32::from_rgb(0xFF, 0xFF, 0xFF);
constexpr Color32 kWhiteKeyDark = Color32::from_rgb(0xEE, 0xE8, 0xE0);
constexpr Color32 kSecondBlackKey = Color32::from_rgb(0x1C, 0x18, 0x15);

}  // namespace

ostrel::Theme product_theme(const ui::Context& ctx, ostrel::ThemeMode mode) {
  ostrel::ThemeSettings settings;
  settings.comfortable = true;
  settings.mode = mode;
  settings.accent = ostrel::Accent::Blue;
  ostrel::Theme theme = ostrel::Theme::from_settings(ctx, settings);
  // The palette follows theme.dark, not the requested mode, so it can only be picked after
  // from_settings has settled the appearance.
  const Palette& p = theme.dark ? kDark : kLight;
  theme.background = p.background;
  theme.surface = p.panel;
  theme.raised = p.surface;
  theme.border = p.border;
  // These four replace the accent colours that came from the Blue setting.
  theme.accent = p.accent;
  theme.accent_text = p.accent_strong;
  theme.on_accent = p.on_accent;
  theme.accent_soft = p.accent_weak;
  theme.hover = p.hover;
  return theme;
}

ostrel::Theme apply_product_theme(ostrel::ThemeMode mode, ui::Context& ctx) {
  const ostrel::Theme theme = product_theme(ctx, mode);
  theme.install(ctx, false);
  return theme;
}

ProductIconGeometry product_icon_geometry(ui::Rect rect) {
  ProductIconGeometry g;
  // The shorter side sets the unit, so a wide rectangle does not inflate the details. A side of 20
  // gives 1, while a side of 8 would give 0.4 and is raised to 0.5.
  const float u = std::max(std::min(rect.width(), rect.height()) / 20.0f, 0.5f);
  g.unit = u;
  g.body_radius = std::clamp(std::round(5.0f * u), 3.0f, 12.0f);
  g.outline_width = std::min(std::max(u, 1.0f), 1.8f);
  g.knob_centre = {rect.max.x - 5.2f * u, rect.min.y + 4.4f * u};
  g.knob_radius = 1.45f * u;
  const float margin = 3.2f * u;
  const float gap = 0.8f * u;
  // Three keys share the width left after two margins and two gaps: at 20 by 20 that is (20 - 6.4
  // - 1.6) / 3 = 4. Using the real width, not the unit, lets the keys fill a wide rectangle.
  const float k = (rect.width() - 2.0f * margin - 2.0f * gap) / 3.0f;
  const float top = rect.min.y + 9.2f * u;
  const float bottom = rect.max.y - 2.6f * u;
  for (int i = 0; i < 3; ++i) {
    const float x = rect.min.x + margin + static_cast<float>(i) * (k + gap);
    g.white_keys[static_cast<std::size_t>(i)] = {{x, top}, {x + k, bottom}};
  }
  g.key_radius = std::clamp(std::round(1.2f * u), 1.0f, 3.0f);
  const float black_width = 0.62f * k;
  const float black_bottom = top + 0.58f * (bottom - top);
  for (int j = 0; j < 2; ++j) {
    // Centres each black key on the gap between two white ones; 0.4 units is half a gap. At 20 by
    // 20 the white keys meet around 7.2 to 8 and 12 to 12.8, giving centres 7.6 and 12.4.
    const float centre = rect.min.x + margin + static_cast<float>(j + 1) * k +
                         static_cast<float>(j) * gap + 0.4f * u;
    g.black_keys[static_cast<std::size_t>(j)] = {{centre - black_width / 2, top},
                                                 {centre + black_width / 2, black_bottom}};
  }
  return g;
}

void paint_product_icon(const ui::Painter& painter, ui::Rect rect, const ostrel::Theme& theme) {
  // Empty or non-finite rectangles are dropped before any measure is derived from them.
  if (!rect.is_finite() || !rect.is_positive()) return;
  const ProductIconGeometry g = product_icon_geometry(rect);
  const float u = g.unit;
  // Later shapes cover earlier ones, so the body is filled first and the black keys come last.
  painter.rect_filled(rect, ui::CornerRadius::same(g.body_radius),
                      theme.dark ? kDarkBody : theme.raised);
  painter.rect_stroke(rect, ui::CornerRadius::same(g.body_radius),
                      ui::Stroke{g.outline_width, theme.accent.multiply(0.8f)},
                      ui::StrokeKind::inside);
  // The floor of 0.8 keeps the two display lines from thinning away at small sizes.
  const ui::Stroke display{std::max(0.9f * u, 0.8f), theme.accent.multiply(0.75f)};
  for (float y : {4.4f, 6.6f})
    painter.line_segment({rect.min.x + 3.2f * u, rect.min.y + y * u},
                         {rect.max.x - 3.2f * u, rect.min.y + y * u}, display);
  // The knob sits at the height of the upper display line and must be drawn after it to cover the
  // line's right end.
  painter.circle(g.knob_centre, g.knob_radius, theme.accent, ui::Stroke{});
  const Color32 white = theme.dark ? kWhiteKeyDark : kWhiteKeyLight;
  const ui::Stroke key_outline{std::max(0.6f * u, 0.5f), theme.border};
  for (const ui::Rect& key : g.white_keys) {
    painter.rect_filled(key, ui::CornerRadius::same(g.key_radius), white);
    painter.rect_stroke(key, ui::CornerRadius::same(g.key_radius), key_outline);
  }
  // Only the first black key takes the accent; the second has a fixed dark colour in both
  // appearances.
  painter.rect_filled(g.black_keys[0], ui::CornerRadius::same(1), theme.accent);
  painter.rect_filled(g.black_keys[1], ui::CornerRadius::same(1), kSecondBlackKey);
}

ui::Response product_icon(ui::Ui& ui) {
  const ui::Response response = ui.allocate_response({20, 20}, ui::Sense::click_only());
  // Only the painting is skipped when out of view: the space is already allocated and the response
  // is still returned, so the layout does not shift.
  if (ui.is_visible()) paint_product_icon(ui.painter(), response.rect, ostrel::Theme::for_ui(ui));
  return response;
}

}  // namespace dovrel
