/*
 * Draws a single-line text box with optional icon, affixes, reveal button and message row, and
 * edits the caller's string in place. The setters collect options; show() turns them into a
 * layout, paints the frame, runs the toolkit's editor over it, then adds the eye button and the
 * message. The focus animation and the reveal flag live in the context under keys derived from the
 * field's id, so they outlast the TextField object. The frame is painted before the editor runs
 * and so takes the focus state from the context, not from the editor's response.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/text_field.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/fonts.h"
#include "ui/text_edit.h"

namespace ostrel {
namespace {

constexpr float kFocusSeconds = 0.14f;
constexpr float kDefaultWidth = 260.0f;
constexpr float kMinWidth = 64.0f;
constexpr float kMinTextWidth = 24.0f;
constexpr float kEyeRoom = 26.0f;
constexpr float kCheckRoom = 20.0f;

// False for NaN and both infinities as well as for zero and negatives, so a setter guarded by it
// keeps its earlier value.
bool usable(float v) {
  return std::isfinite(v) && v > 0.0f;
}

ui::FontId small_font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// The eye button of a secret field: toggles the reveal flag on click or Enter/Space.
void eye_button(ui::Ui& ui, const Theme& theme, ui::Rect box, ui::Id field_id, bool revealed,
                const std::string& show_label, const std::string& hide_label) {
  ui::Context& ctx = ui.ctx();
  // With the box's right edge at 200 the centre is 186 and the target spans 175 to 197, inside the
  // 26 points of kEyeRoom that show() keeps free.
  const ui::Rect rect = detail::rect_around({box.max.x - 14.0f, box.center().y}, {22.0f, 22.0f});
  const ui::Response r = ui.interact(rect, field_id.with("eye"), ui::Sense::click_only());
  const std::string& label = revealed ? hide_label : show_label;
  if (r.clicked() && ui.is_enabled()) {
    revealed = !revealed;
    state::write(ctx, key_child(field_id, keys::kRevealSecret), revealed);
    if (r.has_focus) detail::consume_activation_keys(ctx);
    // The editor has already run in this frame with the old flag, so a further frame is needed to
    // mask or unmask the text.
    ctx.request_repaint();
  }
  describe(r, [&] { return button_info(r.enabled, label, false); });
  if (detail::visible_in(ui, rect)) {
    const ui::Painter painter = ui.painter();
    if (r.hovered || r.has_focus)
      painter.rect_filled(rect, ui::CornerRadius::same(4.0f), theme.hover);
    paint_icon(revealed ? Icon::EyeOff : Icon::Eye, painter,
               detail::rect_around(rect.center(), {14.5f, 14.5f}),
               r.hovered ? theme.text : theme.text_muted);
  }
  ui::show_tooltip_text(r, label);
}

// The warning or error text under the box: icon and text in the state's colour.
void message_row(ui::Ui& ui, const Theme& theme, FieldMessage state, const std::string& text) {
  if (text.empty() || (state != FieldMessage::Warning && state != FieldMessage::Error)) return;
  const bool error = state == FieldMessage::Error;
  const ui::Color32 colour = error ? theme.danger : theme.warning;
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 5.0f;
    const ui::Rect icon_rect = row.allocate_space({14.0f, 14.0f});
    const LaidOutText line = layout_single_line(row.ctx(), text, small_font(11.0f));
    // Space is claimed before the visibility test, so the row takes the same room whether or not
    // it is painted.
    const ui::Rect text_rect = row.allocate_space(line ? line->size : ui::Vec2{});
    if (!row.is_visible()) return;
    const ui::Painter painter = row.painter();
    paint_icon(error ? Icon::AlertCircle : Icon::Warning, painter, icon_rect.shrink(0.5f), colour);
    if (line) paint_laid_out_text(painter, text_rect.min, line, colour);
  });
}

}  // namespace

ui::Color32 input_fill(const Theme& theme, bool enabled) {
  if (!enabled) return theme.surface;
  return theme.dark ? mix_colors(theme.background, theme.surface, 0.34f) : theme.raised;
}

// Paints from back to front: glow, box, then icon, affixes and tick. The geometry comes from
// show(), and no layout space is allocated here.
void paint_input_frame(const ui::Painter& painter, ui::Context& ctx, const Theme& theme,
                       const InputFrame& frame) {
  const float f = animate_bool_themed(theme, ctx, key_child(frame.field_id, keys::kFocus),
                                      frame.focused, kFocusSeconds, Easing::EaseOutCubic);
  const ui::Rect box = frame.box;
  const float radius = frame.radius;
  const ui::Color32 fill = input_fill(theme, frame.enabled);
  const bool loud = frame.state == FieldMessage::Warning || frame.state == FieldMessage::Error;
  ui::Color32 state_colour = theme.border;
  switch (frame.state) {
    case FieldMessage::Success:
      state_colour = mix_colors(theme.border, theme.success, 0.55f);
      break;
    case FieldMessage::Warning:
      state_colour = theme.warning;
      break;
    case FieldMessage::Error:
      state_colour = theme.danger;
      break;
    case FieldMessage::None:
    default:
      break;
  }
  ui::Color32 outline;
  float outline_width = 1.5f;
  std::optional<std::uint8_t> glow_alpha;
  if (frame.focused) {
    // Warning and Error keep their own colour under focus; the other states fade towards the
    // accent as f rises.
    outline = loud ? state_colour : mix_colors(state_colour, theme.accent, f);
    // The floor of 0.85 gives the glow most of its strength from the first focused frame: f = 0
    // gives 32 and f = 1 gives 38.
    const long a = std::lround(std::max(f, 0.85f) * 38.0f);
    glow_alpha = static_cast<std::uint8_t>(std::clamp(a, 0L, 255L));
  } else if (loud) {
    outline = state_colour;
    glow_alpha = 17;
  } else {
    // An unfocused Success field takes this quiet outline too, and the tick alone marks its state.
    outline = mix_colors(fill, theme.border, theme.dark ? 0.45f : 0.55f);
    outline_width = 1.0f;
  }
  if (glow_alpha && frame.enabled) {
    painter.rect_stroke(box.expand(1.5f), ui::CornerRadius::same(radius + 2.0f),
                        {3.0f, with_alpha(outline, *glow_alpha)}, ui::StrokeKind::outside);
  }
  painter.rect(box, ui::CornerRadius::same(radius), fill, {outline_width, outline},
               ui::StrokeKind::outside);
  if (theme.dark && frame.enabled) {
    // Half a point inside the bottom edge and shortened by the radius at both ends, which keeps
    // the line off the rounded corners.
    const float y = box.max.y - 0.5f;
    painter.line_segment({box.min.x + radius, y}, {box.max.x - radius, y},
                         {1.0f, ui::Color32(12, 12, 12, 12)});
  }
  const float cy = box.center().y;
  if (detail::has_icon(frame.icon)) {
    paint_icon(frame.icon, painter, detail::rect_around({box.min.x + 14.0f, cy}, {14.5f, 14.5f}),
               theme.text_muted);
  }
  if (frame.prefix) {
    paint_laid_out_text(painter, {box.min.x + frame.left_inset, cy - frame.prefix->size.y * 0.5f},
                        frame.prefix, theme.text_muted);
  }
  if (frame.suffix) {
    // With the right edge at 300 and a 20 point suffix, right_inset is 28, so text_end is 272 and
    // the other candidate 244: the suffix runs from 272 to 292. The other candidate wins when a
    // large left inset has pulled text_end further in.
    const float x = std::max(frame.text_end, box.max.x - frame.right_inset - frame.eye_room -
                                                 frame.suffix->size.x - 8.0f);
    paint_laid_out_text(painter, {x, cy - frame.suffix->size.y * 0.5f}, frame.suffix,
                        theme.text_muted);
  }
  if (frame.state == FieldMessage::Success) {
    paint_icon(Icon::Check, painter, detail::rect_around({box.max.x - 12.0f, cy}, {13.5f, 13.5f}),
               theme.success);
  }
}

// Keeps a pointer to the caller's string, which must outlive the last call of show().
TextField::TextField(std::uint64_t id_salt, std::string& text) : id_salt_(id_salt), text_(&text) {}

TextField& TextField::message(FieldMessage state, std::string text) {
  message_ = state;
  message_text_ = std::move(text);
  return *this;
}
TextField& TextField::desired_width(float width) {
  // A finite width below 64 is raised to it, so 0 and 30 both give 64; NaN, infinity and negatives
  // leave the earlier setting in place.
  if (std::isfinite(width) && width >= 0.0f) width_ = std::max(width, kMinWidth);
  return *this;
}
TextField& TextField::height(float height) {
  if (usable(height)) height_ = height;
  return *this;
}
TextField& TextField::text_size(float size) {
  if (usable(size)) text_size_ = size;
  return *this;
}
TextField& TextField::left_inset(float inset) {
  // Takes effect while no icon is set; with one, show() uses a fixed 26 points.
  if (std::isfinite(inset) && inset >= 0.0f) left_inset_ = inset;
  return *this;
}
TextField& TextField::hint(std::string hint) {
  hint_ = std::move(hint);
  return *this;
}
TextField& TextField::show_label(std::string label) {
  show_label_ = std::move(label);
  return *this;
}
TextField& TextField::hide_label(std::string label) {
  hide_label_ = std::move(label);
  return *this;
}
TextField& TextField::label(std::string label) {
  label_ = std::move(label);
  return *this;
}
TextField& TextField::prefix(std::string prefix) {
  prefix_ = std::move(prefix);
  return *this;
}
TextField& TextField::suffix(std::string suffix) {
  suffix_ = std::move(suffix);
  return *this;
}
TextField& TextField::secret(bool secret) {
  secret_ = secret;
  return *this;
}
TextField& TextField::monospace(bool monospace) {
  monospace_ = monospace;
  return *this;
}
TextField& TextField::size(TextFieldSize size) {
  size_ = size;
  return *this;
}
TextField& TextField::icon(Icon icon) {
  icon_ = icon;
  return *this;
}

TextFieldResponse TextField::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const detail::SizeClassMetrics m =
      detail::size_class_metrics(static_cast<std::uint8_t>(size_), theme.comfortable);
  const float height = height_.value_or(m.height);
  const float text_size = text_size_.value_or(m.text_size);
  // Focus, reveal flag and editor are all keyed from this id, so two fields in one parent need
  // different salts to keep their state apart.
  const ui::Id field_id = ui.id().with_index(id_salt_);

  // Width: as requested, but at least min(room, 64) and never more than the room.
  const float avail = ui.available_size().x;
  float room = std::max(avail, kMinTextWidth);
  // An unbounded parent gives no usable room, so the request itself stands in for it, or 240
  // points without one.
  if (!std::isfinite(avail) || avail >= 1e29f)
    room = width_ ? std::max(kMinWidth, *width_) : 240.0f;
  // With 300 points available and no request this gives 260; a request of 200 in 40 points gives
  // 40; with 10 points available both room and width are 24.
  const float width =
      std::min(std::max(width_.value_or(kDefaultWidth), std::min(room, kMinWidth)), room);

  TextFieldResponse out;
  out.id = field_id;
  const bool revealed =
      secret_ && state::read_or<bool>(ctx, key_child(field_id, keys::kRevealSecret), false);
  ui.scope([&](ui::Ui& field) {
    field.style_mut().spacing.item_spacing.y = 4.0f;
    field.set_min_width(width);
    const ui::Rect box = field.allocate_space({width, height});

    // The editable area between the insets.
    const bool with_icon = detail::has_icon(icon_);
    const float left_inset = with_icon ? 26.0f : left_inset_.value_or(10.0f);
    const ui::FontId affix_font = small_font(12.0f);
    LaidOutText prefix, suffix;
    float prefix_w = 0.0f, suffix_w = 0.0f;
    if (prefix_ && !prefix_->empty()) {
      prefix = layout_single_line(ctx, *prefix_, affix_font);
      prefix_w = prefix->size.x + 3.0f;
    }
    if (suffix_ && !suffix_->empty()) {
      suffix = layout_single_line(ctx, *suffix_, affix_font);
      suffix_w = suffix->size.x;
    }
    const float eye_room = secret_ ? kEyeRoom : 0.0f;
    const float right_inset = suffix_w + 8.0f + eye_room +
                              (!secret_ && message_ == FieldMessage::Success ? kCheckRoom : 0.0f);
    // A long prefix can't push the start of the text closer than 24 points to the right edge,
    // which leaves a strip to type in.
    const float text_left = std::min(box.min.x + left_inset + prefix_w, box.max.x - kMinTextWidth);
    // The right gap is at least as wide as the left one: in a box from 0 to 200 with an icon and
    // no suffix, the 8 point inset is widened to 26 and the text ends at 174.
    const float text_right =
        std::min(std::max(box.max.x - std::max(right_inset, left_inset), text_left + kMinTextWidth),
                 box.max.x);
    const ui::Rect text_rect{{text_left, box.min.y}, {text_right, box.max.y}};
    const ui::Id text_id = field_id.with(kFieldTextSalt);

    // The frame lies beneath the text: painted before the editor adds its shapes.
    if (detail::visible_in(field, box)) {
      InputFrame frame;
      frame.box = box;
      frame.radius = static_cast<std::uint8_t>(
          rounded_radius(field, size_ == TextFieldSize::Large ? 5.0f : 4.0f));
      frame.state = message_;
      frame.field_id = field_id;
      // Focus that the editor gains further down shows the next time the frame is painted.
      frame.focused = ctx.has_focus(text_id);
      frame.enabled = field.is_enabled();
      frame.icon = icon_;
      frame.prefix = prefix;
      frame.suffix = suffix;
      frame.left_inset = left_inset;
      frame.right_inset = right_inset;
      frame.text_end = text_right;
      frame.eye_room = eye_room;
      paint_input_frame(field.painter(), ctx, theme, frame);
    }

    ui::TextEditOptions edit;
    edit.id = text_id;
    edit.rect = text_rect;
    // Frame and margin are off because the box is already painted and text_rect already includes
    // the insets.
    edit.frame = false;
    edit.margin = ui::Vec2{0.0f, 0.0f};
    edit.hint = hint_;
    edit.hint_color = theme.text_muted;
    edit.text_color = theme.text;
    edit.font = monospace_ ? ui::FontId{text_size - 0.5f, std::string(ui::kMonospaceFamily)}
                           : small_font(text_size);
    edit.password = secret_ && !revealed;
    const ui::TextEditOutput result = ui::text_edit(field, *text_, edit);
    out.response = result.response;
    out.enter_pressed = result.enter_pressed;
    describe_field_text(ctx, field_id, label_.value_or(hint_), message_, message_text_);

    if (secret_) eye_button(field, theme, box, field_id, revealed, show_label_, hide_label_);
    // Called inside the scope, so the row is stacked 4 points under the box.
    message_row(field, theme, message_, message_text_);
  });
  return out;
}

}  // namespace ostrel
