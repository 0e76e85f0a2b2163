/*
 * Draws a compact button holding an icon, with optional tint, selection and status dot. Setters
 * collect the options; show() allocates the space, describes the control and handles keys before
 * it tests visibility, then paints face, icon, dot and focus ring in that order. The icon is
 * either a built-in one or a painter function supplied by the caller, and both receive the same
 * square and colour.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/face.h"
#include "ui/area.h"

namespace ostrel {

// Unlisted tones come out muted. show() skips the dot for DotTone::None, so that value does not
// reach this function from there.
ui::Color32 dot_tone_color(const Theme& theme, DotTone tone) {
  switch (tone) {
    case DotTone::Accent:
      return theme.accent;
    case DotTone::Success:
      return theme.success;
    case DotTone::Warning:
      return theme.warning;
    case DotTone::Danger:
      return theme.danger;
    case DotTone::Muted:
    default:
      return theme.text_muted;
  }
}

// Only the Standard size depends on the comfortable setting; the other sizes are fixed.
IconButtonMetrics icon_button_metrics(IconButtonSize size, bool comfortable) {
  switch (size) {
    case IconButtonSize::Small:
      return {24.0f, 24.0f, 14.0f};
    case IconButtonSize::Medium:
      return {28.0f, 28.0f, 16.0f};
    case IconButtonSize::Toolbar:
      return {26.0f, 30.0f, 15.5f};
    case IconButtonSize::Large:
      return {34.0f, 34.0f, 17.5f};
    case IconButtonSize::Standard:
    default:
      return comfortable ? IconButtonMetrics{28.0f, 28.0f, 16.0f}
                         : IconButtonMetrics{24.0f, 24.0f, 14.5f};
  }
}

IconButton::IconButton(Icon icon, std::string label) : label_(std::move(label)), icon_(icon) {}
IconButton::IconButton(IconPainter painter, std::string label)
    : label_(std::move(label)), icon_(std::move(painter)) {}

IconButton& IconButton::tint(ui::Color32 colour) {
  tint_ = colour;
  return *this;
}
// Takes effect only together with a tint; show() ignores it otherwise.
IconButton& IconButton::fill_override(ui::Color32 colour) {
  fill_override_ = colour;
  return *this;
}
IconButton& IconButton::icon_color(ui::Color32 colour) {
  icon_color_ = colour;
  return *this;
}
// Non-finite widths are ignored. A width below the one of the chosen size has no effect, since
// show() takes the larger.
IconButton& IconButton::min_width(float width) {
  if (std::isfinite(width)) min_width_ = width;
  return *this;
}
IconButton& IconButton::selected(bool selected) {
  selected_ = selected;
  return *this;
}
IconButton& IconButton::variant(ControlVariant variant) {
  variant_ = variant;
  return *this;
}
IconButton& IconButton::size(IconButtonSize size) {
  size_ = size;
  return *this;
}
IconButton& IconButton::dot(DotTone tone) {
  dot_ = tone;
  return *this;
}

ui::Response IconButton::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const IconButtonMetrics m = icon_button_metrics(size_, theme.comfortable);
  const float width = std::max(min_width_, m.width);
  // A tinted cap reads smaller than a flat face: its icon grows, within the cap.
  const float icon_side = tint_ ? std::min(m.icon * 1.18f, m.height - 3.0f) : m.icon;

  const ui::Response response = ui.allocate_response({width, m.height}, ui::Sense::click_only());
  describe(response, [&] { return button_info(response.enabled, label_, selected_); });
  if (response.has_focus && response.clicked()) detail::consume_activation_keys(ctx);

  const ui::Rect rect = response.rect;
  if (detail::visible_in(ui, rect)) {
    const bool enabled = ui.is_enabled();
    const float h = detail::hover_amount(theme, ctx, response.id,
                                         enabled && (response.hovered || response.has_focus));
    const bool pressed = response.pressed && enabled;
    ControlPalette palette = control_palette(theme, variant_, selected_, tint_);
    // The hover fill is derived from the override too; otherwise hovering would fade towards a
    // colour belonging to the plain tint.
    if (tint_ && fill_override_) {
      palette.fill = *fill_override_;
      palette.hover_fill = mix_colors(*fill_override_, ui::Color32::white(), 0.17f);
    }
    // A quiet button's icon brightens with the same hover amount as its fill. An explicit icon
    // colour still wins further down.
    if (variant_ == ControlVariant::Ghost && !selected_)
      palette.content = mix_colors(theme.text_muted, theme.text, h);
    // Pressing switches straight to a shaded hover fill, while hovering blends gradually.
    const ui::Color32 fill = pressed ? shade_color(palette.hover_fill, theme.dark, 0.08f)
                                     : palette.fill.lerp_to(palette.hover_fill, h);

    const float radius = rounded_radius(ui, m.height < 32.0f ? 4.0f : 5.0f);
    // Everything is clipped to the button, so a custom painter cannot draw over its neighbours.
    // The focus ring is therefore drawn inside the edge.
    const ui::Painter painter = ui.painter().with_clip_rect(rect);
    paint_control_face(painter, rect, static_cast<std::uint8_t>(radius), fill, palette.border,
                       {selected_, variant_, tint_}, pressed);

    float shift = 0.0f;
    // On a tinted cap the icon sits slightly high and drops when pressed, moving with the face.
    // Flat controls keep it centred.
    if (tint_ && !flat_controls(ctx)) shift = pressed ? 0.75f : -0.7f;
    const ui::Vec2 centre = rect.center() + ui::Vec2{0.0f, shift};
    const ui::Vec2 half{icon_side * 0.5f, icon_side * 0.5f};
    const ui::Rect square{centre - half, centre + half};
    const ui::Color32 colour = icon_color_.value_or(palette.content);
    if (const auto* custom = std::get_if<IconPainter>(&icon_)) {
      // An empty painter function would throw when called, so it is skipped and the button shows
      // no icon.
      if (*custom) (*custom)(painter, square, colour);
    } else {
      paint_icon(std::get<Icon>(icon_), painter, square, colour);
    }

    if (dot_ != DotTone::None) {
      // At the icon's upper right corner, but never closer than 4 points to the edges.
      const ui::Vec2 at{std::min(square.max.x + 0.5f, rect.max.x - 4.0f),
                        std::max(square.min.y + 0.5f, rect.min.y + 4.0f)};
      // A larger disc in the surface colour goes first and leaves a gap between the dot and the
      // icon.
      painter.circle(at, 4.0f, theme.surface, {});
      painter.circle(at, 2.75f, dot_tone_color(theme, dot_), {});
    }
    if (response.has_focus) {
      painter.rect_stroke(rect.shrink(0.75f), ui::CornerRadius::same(radius),
                          {1.5f, detail::focus_ring_color(theme, variant_)},
                          ui::StrokeKind::inside);
    }
  }
  if (!label_.empty()) ui::show_tooltip_text(response, label_);
  return response;
}

}  // namespace ostrel
