/*
 * Draws one clickable card in a single pass and returns its click response. The setters only store
 * checked values; show then allocates the space, describes the control and advances the hover
 * animation before it decides whether to paint at all. Painting runs back to front: dark ground,
 * image and darkening gradient, label, lower row, bottom line. The lower row is laid out from both
 * ends, the icon from the right and the badge from the left, and the level bars take what remains
 * between them.
 */
#include "ostrel/studio/analysis/action_card.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "../../texture_quad.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/animation/transition.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/context.h"

namespace ostrel::studio {
namespace {

constexpr ui::Color32 kGround = rgb_hex(0x070832);  // also the label shadow and badge text
constexpr ui::Color32 kCream = rgb_hex(0xFFEDC4);
constexpr ui::Color32 kTeal = rgb_hex(0x30F2D9);
constexpr ui::Color32 kAmber = rgb_hex(0xFFBE36);
constexpr float kHoverSeconds = 0.13f;

// Equal premultiplied channels are white at opacity a / 255, so as a tint this fades an image
// without shifting its hue.
ui::Color32 white_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(a, a, a, a);
}

}  // namespace

// An empty text removes the badge, so show never lays out an empty amber box.
ActionCard& ActionCard::badge(std::string_view text) {
  if (text.empty()) badge_.reset();
  else badge_ = std::string(text);
  return *this;
}

// A rect that is not finite or has no area also clears an image set earlier; mirrored coordinates
// (min above max) count as no area.
ActionCard& ActionCard::image(const CardImage& image) {
  const ui::Rect uv = image.uv;
  if (uv.is_finite() && uv.min.x < uv.max.x && uv.min.y < uv.max.y) image_ = image;
  else image_.reset();
  return *this;
}

// NaN or infinity switches the progress line off. The clamp keeps the line within the card's
// width.
ActionCard& ActionCard::progress(bool active, float fraction) {
  progress_active_ = active && std::isfinite(fraction);
  progress_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  return *this;
}

ui::Response ActionCard::show(ui::Ui& ui, const ui::FontId& font, float height) const {
  ui::Context& ctx = ui.ctx();
  const ui::Response response =
      ui.allocate_response({ui.available_size().x, height}, ui::Sense::click_only());
  if (response.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  describe(response, [&] {
    const std::string text = badge_ ? label_ + "  " + *badge_ : label_;
    return button_info_with_state(ui.is_enabled(), text, selected_);
  });
  // The hover amount is asked every frame, painted or not, so it never jumps.
  const float t = animate_bool(ctx, response.id, response.hovered || response.has_focus,
                               kHoverSeconds, Easing::Linear, false);
  const ui::Rect rect = response.rect;
  // Comes after allocation and animation, so a card scrolled out of view keeps its layout space
  // and its hover state.
  if (!ui.is_visible() || !rect.is_finite() || !(rect.min.x < rect.max.x) ||
      !(rect.min.y < rect.max.y) || !ui.clip_rect().intersects(rect))
    return response;

  const ui::Painter p = ui.painter().with_clip_rect(rect);
  const float w = rect.width(), h = rect.height();
  const float mid = (rect.min.y + rect.max.y) * 0.5f;
  p.rect_filled(rect, ui::CornerRadius{}, kGround);

  if (image_) {
    // At rest 255 * 0.93 rounds to 237, at full hover it is 255; a press dims to 189 whatever the
    // hover amount.
    const std::uint8_t alpha = response.pressed
                                   ? std::uint8_t{189}
                                   : static_cast<std::uint8_t>(std::lround(255.0f * (0.93f + 0.07f * t)));
    paint_texture_quad(p, image_->texture, rect_corners(rect), image_->uv, white_at(alpha));
    const std::array<GradientStop, 3> stops = {
        {{0.45f, ui::Color32::transparent()},
         {0.61f, ui::Color32::from_rgba_premultiplied(3, 3, 20, 99)},
         {1.0f, ui::Color32::from_rgba_premultiplied(1, 1, 5, 26)}}};
    paint_gradient_rect(p, rect, true, stops);
  }

  // Added to both the top and bottom of the label box, so a press moves the text by a point
  // without changing the size it is fitted to.
  const float press = response.pressed ? 1.0f : 0.0f;
  const ui::Rect label_box{{rect.min.x + 0.51f * w, rect.min.y + 0.11f * h + press},
                           {rect.max.x - 5.0f, mid + 2.0f + press}};
  fit_text_in_rect(p, label_box.translate({0.0f, 1.4f}), label_, font, kGround);
  fit_text_in_rect(p, label_box, label_, font, mix(kCream, ui::Color32::white(), t));

  const float band_top = mid + 3.0f, band_bottom = rect.max.y - 0.11f * h;
  const float cy = (band_top + band_bottom) * 0.5f;
  const bool closing = progress_active_ || selected_;
  // The centre rests 19 points from the right edge and slides 1.5 further right on hover; the
  // limit for badge and bars follows it.
  const float icon_x = rect.max.x - 19.0f + 1.5f * t;
  const ui::Rect icon{{icon_x - 8.0f, cy - 8.0f}, {icon_x + 8.0f, cy + 8.0f}};
  paint_icon(closing ? Icon::Close : Icon::ArrowRight, p, icon, selected_ ? kTeal : kCream);

  float left = rect.min.x + 0.51f * w + 5.0f;
  const float right = icon.min.x - 4.0f;
  if (badge_) {
    const ui::FontId badge_font = heading_font(ui, 10.0f);
    // Capped at the room left of the icon. A badge that fills it leaves right - left at -7 after
    // the advance below, so the bars drop out.
    const float bw = std::min(text_width(ctx, *badge_, badge_font) + 9.0f, right - left);
    const ui::Rect badge{{left, cy - 8.0f}, {left + bw, cy + 8.0f}};
    p.rect_filled(badge, ui::CornerRadius::same(1.0f), kAmber);
    fit_text_in_rect(p, badge.shrink(1.0f), *badge_, badge_font, kGround);
    left += bw + 7.0f;
  }

  if (right - left > 8.0f) {
    // One bar per 3 points: 40 points give 13 bars. Above 54 points the count stays 18 and the
    // spacing grows.
    const int n = std::clamp(static_cast<int>(std::floor((right - left) / 3.0f)), 3, 18);
    const std::size_t count = levels_.size();
    const float band = std::min(band_bottom - band_top, 22.0f);
    for (int i = 0; i < n; ++i) {
      // The start rounds down and the end rounds up, so with fewer levels than bars a bar still
      // covers one: with 5 levels and 18 bars, bar 4 reads from 1 up to 2. Neighbouring bars may
      // share a level.
      const std::size_t from = static_cast<std::size_t>(i) * count / static_cast<std::size_t>(n);
      const std::size_t to = std::min(
          count, (static_cast<std::size_t>(i + 1) * count + static_cast<std::size_t>(n) - 1) /
                     static_cast<std::size_t>(n));
      // Lies below the -78 end of the scale, so a range without a finite level, or an empty level
      // list, still draws the dot.
      float value = -120.0f;
      for (std::size_t k = from; k < to; ++k)
        if (std::isfinite(levels_[k])) value = std::max(value, levels_[k]);
      // -78 dBFS is a 2-point dot, 0 dBFS the full height.
      const float half = std::clamp(value / 78.0f + 1.0f, 0.0f, 1.0f) * band * 0.44f + 1.0f;
      const float x = left + (right - left) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
      p.line_segment({x, cy - half}, {x, cy + half}, ui::Stroke{1.6f, kTeal});
    }
  }

  if (progress_active_) {
    const float y = rect.max.y - 1.5f;
    p.line_segment({rect.min.x, y}, {rect.min.x + w * progress_, y}, ui::Stroke{3.0f, kTeal});
  } else if (response.has_focus || selected_ || t > 0.0f) {
    // Selection and focus show the line at full strength; plain hover fades it with t.
    const float k = selected_ || response.has_focus ? 1.0f : t;
    const float y = rect.max.y - 1.0f;
    p.line_segment({rect.min.x, y}, {rect.max.x, y}, ui::Stroke{2.0f, scale_color(kTeal, k)});
  }
  return response;
}

}  // namespace ostrel::studio
