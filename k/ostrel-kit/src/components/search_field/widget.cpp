/*
 * Runs and paints a one-line search box that is rebuilt on each frame around a string the caller
 * owns. show() settles focus, input-method composition and Escape first, then lays out the box,
 * paints its chrome, runs the editor over it and adds the clear button and the clickable lead
 * area. The composition flag, the focus fade and the editor state live in the context under ids
 * derived from the field id, so that id has to stay the same from frame to frame.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/key_caps.h"
#include "ostrel/components/search_field.h"
#include "ostrel/components/text_field.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/fonts.h"
#include "ui/text_edit.h"

namespace ostrel {
namespace {

constexpr float kFocusSeconds = 0.14f;
constexpr float kDefaultWidth = 280.0f;
constexpr float kMinWidth = 72.0f;
constexpr float kMinTextWidth = 24.0f;
constexpr float kClearButtonWidth = 52.0f;  // narrower fields have no clear button
constexpr float kMagnifierWidth = 64.0f;    // ... and no magnifier
constexpr float kHintWidth = 96.0f;         // ... and no shortcut hint

// Whether this frame's input holds a Tab press or a pointer button press: focus is
// about to move, so the field does not act as focused.
bool focus_may_move(const ui::InputState& input) {
  return std::any_of(input.events.begin(), input.events.end(), [](const ui::Event& e) {
    return e.pressed && ((e.kind == ui::EventKind::key && e.key == ui::Key::tab) ||
                         e.kind == ui::EventKind::pointer_button);
  });
}

// Updates the stored composition flag from this frame's input-method events; true when
// the field counts as composing.
bool track_composition(ui::Context& ctx, ui::Id field_id, bool focused) {
  const ui::Id key = key_child(field_id, keys::kImeComposition);
  // Losing focus resets the flag, so a composition cut off halfway cannot count as running when
  // the field gets focus again.
  if (!focused) {
    state::write(ctx, key, false);
    return false;
  }
  const bool stored = state::read_or<bool>(ctx, key, false);
  // Starting from the stored value keeps a composition alive through frames that bring no
  // input-method event.
  bool flag = stored;
  bool any = false;
  for (const ui::Event& e : ctx.input().events) {
    switch (e.kind) {
      case ui::EventKind::ime_enabled:
      case ui::EventKind::ime_preedit:
      case ui::EventKind::ime_commit:
      case ui::EventKind::ime_disabled:
        any = true;
        // The last event of the frame wins: a preedit followed by a commit leaves false, and a
        // preedit with empty text also ends the composition.
        flag = e.kind == ui::EventKind::ime_preedit && !e.text.empty();
        break;
      default:
        break;
    }
  }
  state::write(ctx, key, flag);
  // The frame that ends a composition still counts as composing. With true stored and a commit
  // arriving, false is written but true is returned, so an Escape in that same frame does not
  // clear the text.
  return stored || any;
}

struct Chrome {
  ui::Rect rect;
  float radius;
  // Animated amount from 0 (no focus) to 1 (full focus); it blends the border colour and widens
  // the stroke.
  float focus;
  bool enabled;
  bool magnifier;
  const std::string* hint;  // null: no key caps
};

void paint_chrome(const ui::Ui& ui, const Theme& theme, const Chrome& c) {
  const ui::Painter painter = ui.painter();
  const ui::Color32 fill = input_fill(theme, c.enabled);
  const ui::Color32 border =
      mix_colors(mix_colors(fill, theme.border, theme.dark ? 0.45f : 0.55f), theme.accent, c.focus);
  if (c.focus > 0.02f && c.enabled) {
    // The clamp keeps the value within a byte before the cast: focus 0.5 gives 19, full focus 38.
    const auto alpha =
        static_cast<std::uint8_t>(std::clamp(std::lround(38.0f * c.focus), 0L, 255L));
    painter.rect_stroke(c.rect.expand(1.5f), ui::CornerRadius::same(c.radius + 2.0f),
                        {3.0f, with_alpha(border, alpha)}, ui::StrokeKind::outside);
  }
  painter.rect_filled(c.rect, ui::CornerRadius::same(c.radius), fill);
  if (theme.dark && c.enabled) {
    const float y = c.rect.max.y - 0.5f;
    painter.line_segment({c.rect.min.x + c.radius, y}, {c.rect.max.x - c.radius, y},
                         {1.0f, ui::Color32(12, 12, 12, 12)});
  }
  painter.rect_stroke(c.rect, ui::CornerRadius::same(c.radius), {1.0f + 0.5f * c.focus, border},
                      ui::StrokeKind::inside);
  const float cy = c.rect.center().y;
  if (c.magnifier) {
    const ui::Color32 colour = c.enabled ? mix_colors(theme.text_muted, theme.accent_text, c.focus)
                                         : scale_color(theme.text_muted, 0.45f);
    paint_icon(Icon::Search, painter,
               detail::rect_around({c.rect.min.x + 15.0f, cy}, {14.5f, 14.5f}), colour);
  }
  if (c.hint) {
    // Cutting the clip down to the field keeps a long hint from painting over its neighbours.
    const ui::Painter clipped = painter.with_clip_rect(painter.clip_rect().intersect(c.rect));
    paint_key_cap_at(clipped, theme, c.rect.max.x - 6.0f, cy, *c.hint);
  }
}

// Escape clears the text, or (with no text) gives the focus up; an input method's
// composition takes its own Escape.
void escape_key(ui::Context& ctx, ui::Id input_id, std::string& text, bool composing,
                SearchResponse& out) {
  if (composing) {
    // The press is only looked at, not consumed, so the input method still gets it; asking for
    // focus keeps the field focused through that Escape.
    if (ctx.input().key_pressed(ui::Key::escape)) ctx.request_focus(input_id);
    return;
  }
  // Consuming the press hides it from the editor and from widgets that run later in the frame.
  if (!ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::escape)) return;
  if (!text.empty()) {
    clear_search_text(ctx, input_id, text);
    out.cleared = true;
    ctx.request_focus(input_id);
  } else {
    ctx.surrender_focus(input_id);
  }
}

// The clear button at the right end: it clears the text and keeps the focus in it.
void clear_button(ui::Ui& ui, const Theme& theme, ui::Rect rect, ui::Id field_id, ui::Id input_id,
                  std::string& text, bool enabled, const std::string& label, SearchResponse& out) {
  ui::Context& ctx = ui.ctx();
  // The target spans from 24 to 4 points left of the right edge, inside the 28 points that show()
  // reserves for it.
  const ui::Rect button =
      detail::rect_around({rect.max.x - 14.0f, rect.center().y}, {20.0f, 20.0f});
  const ui::Response r = ui.interact(button, field_id.with("clear"), ui::Sense::click_only());
  if (r.clicked() && enabled) {
    clear_search_text(ctx, input_id, text);
    out.cleared = true;
    ctx.request_focus(input_id);
    ctx.request_repaint();
    // The press that activated the button is used up, so that nothing later in the frame acts on
    // it as well.
    if (r.has_focus) detail::consume_activation_keys(ctx);
  }
  describe(r, [&] { return button_info(r.enabled, label, false); });
  if (detail::visible_in(ui, button)) {
    const ui::Painter painter = ui.painter();
    const ui::Vec2 c = button.center();
    if (r.hovered || r.has_focus) painter.circle(c, 8.5f, theme.hover, {});
    if (r.has_focus) painter.circle(c, 8.5f, {}, {1.25f, theme.accent});
    paint_icon(Icon::Close, painter, detail::rect_around(c, {12.0f, 12.0f}),
               r.hovered ? theme.text : theme.text_muted);
  }
  ui::show_tooltip_text(r, label);
}

}  // namespace

// Depends on the field id alone, so other code can focus the input before the field is shown; the
// select popup does this when it opens.
ui::Id search_input_id(ui::Id field_id) {
  return field_id.with("input");
}

void clear_search_text(ui::Context& ctx, ui::Id input_id, std::string& text) {
  const ui::Id key = ui::text_edit_state_id(input_id);
  // The editor keeps its own copy of the text in the context. That copy is first brought in line
  // with the caller's string, then both are emptied and the state is written back; emptying the
  // string alone would leave the two out of step.
  ui::TextEdit edit = ctx.memory().read_or<ui::TextEdit>(key, ui::TextEdit(text));
  if (edit.text() != text) edit.set_text(text);
  edit.clear();
  text.clear();
  ctx.memory().write(key, std::move(edit));
}

SearchField::SearchField(std::string_view id_source, std::string& text)
    : id_source_(id_source), text_(&text) {}

SearchField& SearchField::label(std::string label) {
  label_ = std::move(label);
  return *this;
}
SearchField& SearchField::placeholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  return *this;
}
SearchField& SearchField::shortcut_hint(std::string hint) {
  shortcut_hint_ = std::move(hint);
  return *this;
}
SearchField& SearchField::clear_label(std::string label) {
  clear_label_ = std::move(label);
  return *this;
}
SearchField& SearchField::width(float width) {
  // NaN and infinity leave the earlier width in place; the limits are applied in show(), where the
  // room is known.
  if (std::isfinite(width)) width_ = width;
  return *this;
}
SearchField& SearchField::size(SearchFieldSize size) {
  size_ = size;
  return *this;
}
SearchField& SearchField::id(ui::Id id) {
  id_ = id;
  return *this;
}

SearchResponse SearchField::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const detail::SizeClassMetrics m =
      detail::size_class_metrics(static_cast<std::uint8_t>(size_), theme.comfortable);
  // An explicit id replaces the derived one completely and is not combined with the parent's id,
  // so the caller must keep it unique.
  const ui::Id field_id = id_.value_or(ui.id().with(id_source_));
  const ui::Id input_id = search_input_id(field_id);
  std::string& text = *text_;
  // Copied before Escape can empty the text, because the accessibility description needs both the
  // old and the new value.
  const std::string before = text;
  const bool enabled = ui.is_enabled();
  SearchResponse out;

  // Focus and the input method, before the editor runs.
  const bool focused = ctx.has_focus(input_id) && !focus_may_move(ctx.input());
  // Called without focus too, since that call is what resets the stored flag.
  const bool composing = track_composition(ctx, field_id, focused);
  if (focused && enabled) escape_key(ctx, input_id, text, composing, out);

  // Geometry.
  const float room = std::max(ui.available_size().x, kMinTextWidth);
  // The lower bound gives way to the room, as std::clamp needs its bounds in order: with 50 points
  // of room the call is clamp(280, 50, 50) and the field is 50 wide.
  const float width = std::clamp(width_.value_or(kDefaultWidth), std::min(kMinWidth, room), room);
  const ui::Rect rect = ui.allocate_space({width, m.height});
  const bool magnifier = width >= kMagnifierWidth;
  // The text keeps at least 24 points: a field 24 wide starts its text at the left edge instead of
  // 4 points in.
  const float text_left =
      std::min(rect.min.x + (magnifier ? 28.0f : 4.0f), rect.max.x - kMinTextWidth);
  // Fixed before the editor runs, so the text's right edge and the button agree within a frame; a
  // first typed letter brings the button on the next frame.
  const bool clear_button = width >= kClearButtonWidth && !text.empty();
  const bool hint_given = shortcut_hint_ && !shortcut_hint_->empty();
  float reserve = 8.0f;
  if (clear_button) {
    reserve = 28.0f;
  } else if (hint_given) {
    // The room is held even while focus hides the key caps, so the text area does not change width
    // with focus. A hint 24 wide reserves 34 + 12 = 46 points, one 6 wide the least, 20 + 12 = 32.
    const float hint_w =
        text_width(ctx, *shortcut_hint_, ui::FontId{10.5f, std::string(ui::kProportionalFamily)});
    reserve = std::max(hint_w + 10.0f, 20.0f) + 12.0f;
  }
  const float text_right =
      std::min(rect.max.x, std::max(rect.max.x - reserve, text_left + kMinTextWidth));
  const float radius = rounded_radius(ui, size_ == SearchFieldSize::Large ? 5.0f : 4.0f);

  // The chrome lies beneath the text: painted before the editor adds its shapes.
  const float f = animate_bool_themed(theme, ctx, key_child(field_id, keys::kFocus),
                                      ctx.has_focus(input_id), kFocusSeconds, Easing::EaseOutCubic);
  if (detail::visible_in(ui, rect)) {
    // The hint needs empty text and the clear button needs some, so the two never share the right
    // end.
    const bool show_hint = width >= kHintWidth && hint_given && !focused && text.empty();
    paint_chrome(ui, theme,
                 {rect, radius, f, enabled, magnifier, show_hint ? &*shortcut_hint_ : nullptr});
  }

  // The label stands in when no placeholder was set; one set to an empty string stays empty.
  const std::string& placeholder = placeholder_ ? *placeholder_ : label_;
  ui::TextEditOptions edit;
  edit.id = input_id;
  edit.rect = ui::Rect{{text_left, rect.min.y}, {text_right, rect.max.y}};
  edit.frame = false;
  edit.margin = ui::Vec2{0.0f, 0.0f};
  edit.hint = placeholder;
  edit.hint_color = theme.text_muted;
  edit.text_color = theme.text;
  edit.font = ui::FontId{m.text_size, std::string(ui::kProportionalFamily)};
  out.response = ui::text_edit(ui, text, edit).response;

  // The local flag hides the function of the same name, hence the qualified call.
  if (clear_button)
    ostrel::clear_button(ui, theme, rect, field_id, input_id, text, enabled, clear_label_, out);

  // The area left of the text moves focus into it.
  const ui::Response lead = ui.interact(ui::Rect{rect.min, {text_left, rect.max.y}},
                                        field_id.with("lead"), ui::Sense{.click = true});
  if (lead.clicked() && enabled) ctx.request_focus(input_id);

  // Escape and the clear button change the text outside the editor, so its response has to be
  // marked by hand.
  if (out.cleared) out.response.mark_changed();
  describe(out.response,
           [&] { return search_field_info(enabled, label_, text, before, placeholder); });
  // Focus is asked for again instead of reusing `focused`, because Escape, the clear button or the
  // lead area may have moved it in this frame.
  if (ctx.has_focus(input_id) && enabled)
    ctx.set_focus_lock_filter(input_id, ui::EventFilter{false, true, true, true});
  return out;
}

}  // namespace ostrel
