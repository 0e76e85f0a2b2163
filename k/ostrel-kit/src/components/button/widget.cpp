/*
 * Measures and paints a button with optional status dot, icons, label and shortcut hint. Setters
 * collect the options, and a single layout routine turns them into widths, paddings and laid-out
 * text. Both the width query and the show method call that routine, so a caller can learn the
 * width before placing the button. Showing then allocates the space, handles description, tooltip
 * and activation keys, and paints from left to right, moving a running x position past each item.
 * The dot, icon and gap sizes used for measuring are the ones used for painting, so the two must
 * change together.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/button.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/face.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

// Space from the dot's left edge to the next item; show() steps by the same amount.
constexpr float kDotAdvance = 13.0f;
constexpr float kIconGap = 6.5f;
constexpr float kHintFontSize = 11.0f;

// Everything of a button's geometry that does not depend on where it stands.
struct Layout {
  // Holds the height after any override by the caller.
  ButtonMetrics metrics;
  float left_pad = 0.0f;
  float right_pad = 0.0f;
  float dot = 0.0f;
  float leading = 0.0f;
  float label_width = 0.0f;
  // Width of the shortcut text plus 12 points of spacing.
  float hint = 0.0f;
  float trailing = 0.0f;
  // Sum of the dot, icon, label and hint advances, without the padding at either side.
  float content = 0.0f;
  float width = 0.0f;
  bool has_label = false;
  bool elided = false;  // the label was shortened to the maximum width
  bool has_leading = false;
  bool has_trailing = false;
  LaidOutText label;
  LaidOutText hint_text;
};

ui::FontId label_font(const std::optional<ui::FontId>& font, const ButtonMetrics& m) {
  if (font) return *font;
  // The toolkit style carries no font of its own for buttons: the kit's button family
  // (Inter at weight 500, the proportional family when it is not registered).
  return ui::FontId{m.font_size, std::string(kButtonFamily)};
}

}  // namespace

// Only Standard looks at the theme's density: comfortable gives the Medium numbers, otherwise
// nearly the Small ones.
ButtonMetrics button_metrics(ButtonSize size, bool comfortable) {
  switch (size) {
    case ButtonSize::Small:
      return {24.0f, 9.0f, 14.0f, 12.0f};
    case ButtonSize::Medium:
      return {28.0f, 12.0f, 16.0f, 13.0f};
    case ButtonSize::Large:
      return {34.0f, 15.0f, 17.0f, 13.5f};
    case ButtonSize::Standard:
    default:
      return comfortable ? ButtonMetrics{28.0f, 12.0f, 16.0f, 13.0f}
                         : ButtonMetrics{24.0f, 9.0f, 14.5f, 12.0f};
  }
}

Button::Button(std::string text, ControlVariant variant)
    : text_(std::move(text)), variant_(variant) {}

Button Button::primary(std::string text) {
  return Button(std::move(text), ControlVariant::Primary);
}
Button Button::secondary(std::string text) {
  return Button(std::move(text), ControlVariant::Secondary);
}
Button Button::ghost(std::string text) {
  return Button(std::move(text), ControlVariant::Ghost);
}
Button Button::danger_subtle(std::string text) {
  return Button(std::move(text), ControlVariant::DangerSubtle);
}

// A size that isn't finite and positive is ignored, and the font set earlier stays.
Button& Button::with_font(ui::FontId font) {
  if (std::isfinite(font.size) && font.size > 0.0f) font_ = std::move(font);
  return *this;
}
// Negative widths become 0, while NaN and infinity leave the old value alone.
Button& Button::min_width(float w) {
  if (std::isfinite(w)) min_width_ = std::max(w, 0.0f);
  return *this;
}
// Zero doesn't lift a limit set earlier; it is ignored like any other value that isn't positive.
Button& Button::max_width(float w) {
  if (std::isfinite(w) && w > 0.0f) max_width_ = w;
  return *this;
}
// Heights below 16 are ignored, not raised to 16.
Button& Button::height(float h) {
  if (std::isfinite(h) && h >= 16.0f) height_ = h;
  return *this;
}
Button& Button::icon_color(ui::Color32 colour) {
  icon_color_ = colour;
  return *this;
}
Button& Button::text_color(ui::Color32 colour) {
  text_color_ = colour;
  return *this;
}
Button& Button::tint(ui::Color32 colour) {
  tint_ = colour;
  return *this;
}
// A shortcut without a key removes the hint.
Button& Button::shortcut(ui::KeyboardShortcut shortcut) {
  if (shortcut.key == ui::Key::none)
    shortcut_.reset();
  else
    shortcut_ = shortcut;
  return *this;
}
Button& Button::selected(bool selected) {
  selected_ = selected;
  return *this;
}
Button& Button::fill_width(bool fill) {
  fill_width_ = fill;
  return *this;
}
Button& Button::size(ButtonSize size) {
  size_ = size;
  return *this;
}
Button& Button::variant(ControlVariant variant) {
  variant_ = variant;
  return *this;
}
Button& Button::dot(DotTone tone) {
  dot_ = tone;
  return *this;
}
Button& Button::leading_icon(Icon icon) {
  leading_icon_ = icon;
  return *this;
}
Button& Button::trailing_icon(Icon icon) {
  trailing_icon_ = icon;
  return *this;
}
Button& Button::sense(ui::Sense sense) {
  sense_ = sense;
  return *this;
}

namespace {

// The widths are worked out first, and the label is laid out a second time only if it turns out
// not to fit.
Layout layout_button(const Button& b, const ui::Ui& ui, const Theme& theme) {
  Layout l;
  l.metrics = button_metrics(b.size(), theme.comfortable);
  if (b.height()) l.metrics.height = *b.height();
  const float p = l.metrics.padding;
  const float s = l.metrics.icon;
  l.has_label = !b.text().empty();
  l.has_leading = detail::has_icon(b.leading_icon());
  l.has_trailing = detail::has_icon(b.trailing_icon());
  if (l.has_label) {
    l.label = layout_single_line(ui.ctx(), b.text(), label_font(b.font(), l.metrics));
    l.label_width = l.label ? l.label->size.x : 0.0f;
  }
  if (b.shortcut()) {
    l.hint_text =
        layout_single_line(ui.ctx(), format_shortcut_text(*b.shortcut(), active_language(ui.ctx())),
                           ui::FontId{kHintFontSize, std::string(ui::kProportionalFamily)});
    l.hint = (l.hint_text ? l.hint_text->size.x : 0.0f) + 12.0f;
  }
  // The gap separates an icon from the label, so a button with only an icon goes without it.
  const float icon_advance = l.has_label ? s + kIconGap : s;
  l.dot = b.dot() != DotTone::None ? kDotAdvance : 0.0f;
  l.leading = l.has_leading ? icon_advance : 0.0f;
  l.trailing = l.has_trailing ? icon_advance : 0.0f;

  // An icon beside a label brings that side's padding in a little.
  const float tight = std::max(p - 2.0f, 6.0f);
  // Tightened padding doesn't go below 6: padding 12 becomes 10, and 7 becomes 6.
  l.left_pad = l.has_label && l.has_leading ? tight : p;
  l.right_pad = l.has_label && l.has_trailing ? tight : p;

  l.content = l.dot + l.leading + l.label_width + l.hint + l.trailing;
  const float height = l.metrics.height;
  if (b.fill_width()) {
    const float available = ui.available_size().x;
    // An available width of NaN falls back to a square button. The minimum width isn't consulted
    // when filling.
    l.width = std::isnan(available) ? height : std::max(available, height);
  } else {
    // With padding 12, a leading icon of 16 and a label 40 wide, the content is 22.5 + 40 = 62.5
    // and the width 10 + 62.5 + 12 = 84.5. The button is at least as wide as it is high.
    l.width = std::max(height, std::max(b.min_width(), l.left_pad + l.content + l.right_pad));
  }
  if (b.max_width()) {
    // Applied last, so the maximum wins over the minimum width and over filling, but it can't make
    // the button narrower than its height.
    l.width = std::min(l.width, std::max(*b.max_width(), height));
    const float natural = l.left_pad + l.content + l.right_pad;
    // The half point of slack keeps rounding from shortening a label that really fits.
    if (l.has_label && natural > l.width + 0.5f) {
      // Only the label gives up space. Capping the 84.5 example at 60 leaves 60 - 22 - 22.5 = 15.5
      // for the text.
      const float others = l.content - l.label_width;
      const float room = std::max(l.width - l.left_pad - l.right_pad - others, 0.0f);
      ElidedLine cut = layout_elided(ui.ctx(), b.text(), label_font(b.font(), l.metrics), room);
      l.elided = cut.elided;
      l.label = std::move(cut.text);
      l.label_width = l.label ? l.label->size.x : 0.0f;
      l.content = others + l.label_width;
    }
  }
  return l;
}

}  // namespace

// Does a full layout on each call. For a filling button the answer depends on the space left in
// the ui at that moment.
float Button::width(const ui::Ui& ui) const {
  return layout_button(*this, ui, Theme::for_ui(ui)).width;
}

ui::Response Button::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const Layout l = layout_button(*this, ui, theme);
  ui::Context& ctx = ui.ctx();
  ui::Response response = ui.allocate_response({l.width, l.metrics.height}, sense_);
  // The description carries the full text, even when the painted label is shortened.
  describe(response, [&] { return button_info(response.enabled, text_, selected_); });
  if (l.elided) ui::show_tooltip_text(response, text_);
  // This and the tooltip come before the visibility check, so they also run for a button that
  // isn't painted.
  if (response.has_focus && response.clicked()) detail::consume_activation_keys(ctx);
  const ui::Rect rect = response.rect;
  if (!detail::visible_in(ui, rect)) return response;

  const bool enabled = ui.is_enabled();
  ControlPalette palette = control_palette(theme, variant_, selected_, tint_);
  const bool filled = variant_ == ControlVariant::Primary || variant_ == ControlVariant::Danger;
  // On filled variants a disabled button swaps its content colour for the muted text. The caller's
  // text colour counts only while enabled, so it can't hide the disabled look.
  if (!enabled && filled) palette.content = theme.text_muted;
  if (enabled && text_color_) palette.content = *text_color_;
  const float h = detail::hover_amount(theme, ctx, response.id,
                                       enabled && (response.hovered || response.has_focus));
  const bool pressed = response.pressed && enabled;
  // A press takes its shade at once, without waiting for the hover blend to finish.
  const ui::Color32 fill = pressed ? shade_color(palette.hover_fill, theme.dark, 0.08f)
                                   : mix_colors(palette.fill, palette.hover_fill, h);

  const ui::Painter painter = ui.painter().with_clip_rect(rect);
  const float radius = rounded_radius(ui, size_ == ButtonSize::Large ? 5.0f : 4.0f);
  paint_control_face(painter, rect, static_cast<std::uint8_t>(radius), fill, palette.border,
                     {selected_, variant_, tint_}, pressed);

  const float p = l.metrics.padding;
  const float s = l.metrics.icon;
  float cy = rect.center().y;
  // Content on a raised tinted face sits 0.7 above the middle and drops to 0.75 below it when
  // pressed.
  if (tint_ && !flat_controls(ctx)) cy += pressed ? 0.75f : -0.7f;

  float x;
  // The group is centred unless a filling button has items to pin to its right edge; then it
  // starts at the left padding. The max keeps content that is too wide from running out on the
  // left.
  if (!fill_width_ || (!l.has_trailing && !shortcut_)) {
    const float nudge = l.has_leading && l.has_label && !l.has_trailing ? -1.0f : 0.0f;
    x = std::max(rect.min.x + l.left_pad, rect.center().x - l.content * 0.5f + nudge);
  } else {
    x = rect.min.x + l.left_pad;
  }

  if (dot_ != DotTone::None) {
    // A filled face uses its content colour for the dot in place of the tone's own colour.
    const ui::Color32 dot_colour = filled ? palette.content : dot_tone_color(theme, dot_);
    painter.circle({x + 3.5f, cy}, 3.2f, dot_colour, {});
    x += kDotAdvance;
  }
  if (l.has_leading) {
    const ui::Rect square = ui::Rect::from_min_size({x, cy - s * 0.5f}, {s, s});
    paint_icon(leading_icon_, painter, square, icon_color_.value_or(palette.content));
    x += l.leading;
  }
  // The label gives way to the trailing items: it is cut on the right, never they.
  const float trailing_pad = l.has_label && l.has_trailing ? std::max(p - 2.0f, 6.0f) : p;
  if (l.label) {
    // Taking at least x keeps the clip rectangle from ending before the label starts when the
    // trailing items use up the room.
    const float clip_right = std::max(x, rect.max.x - (trailing_pad + l.trailing + l.hint) + 1.0f);
    const ui::Painter label_painter =
        painter.with_clip_rect({{rect.min.x, rect.min.y}, {clip_right, rect.max.y}});
    paint_laid_out_text(label_painter, {x, cy - l.label->size.y * 0.5f}, l.label, palette.content);
    // Trailing items are placed after what is visible of the label, not after its full width.
    x = std::min(x + l.label_width, clip_right);
  }
  float hint_limit = rect.max.x - p;
  if (l.has_trailing) {
    float icon_cx = rect.max.x - trailing_pad - s * 0.5f;
    // If the right-aligned spot would overlap the label, the icon moves to the label's end.
    if (!fill_width_) icon_cx = std::max(icon_cx, x + s * 0.5f);
    const ui::Rect square = ui::Rect::from_min_size({icon_cx - s * 0.5f, cy - s * 0.5f}, {s, s});
    paint_icon(trailing_icon_, painter, square, palette.content);
    hint_limit = square.min.x - 6.0f;
  }
  if (l.hint_text) {
    const float hint_width = l.hint_text->size.x;
    // The hint is right-aligned to its limit, but keeps 6 points clear of the label when space is
    // short.
    const float left = std::max(x + 6.0f, hint_limit - hint_width);
    paint_laid_out_text(painter, {left, cy - l.hint_text->size.y * 0.5f}, l.hint_text,
                        scale_color(palette.content, 0.72f));
  }

  if (response.has_focus) {
    // Drawn across the edge; the half outside the button is clipped away.
    painter.rect_stroke(rect.expand(0.75f), ui::CornerRadius::same(radius),
                        {1.5f, detail::focus_ring_color(theme, variant_)}, ui::StrokeKind::inside);
  }
  return response;
}

}  // namespace ostrel
