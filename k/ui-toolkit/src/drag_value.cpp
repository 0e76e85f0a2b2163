/*
 * Shows a number as a box that is dragged sideways to change it, or clicked to type a new one. On
 * each call show() picks one of the two forms from the typing flag kept in the context's memory
 * under id_; a click sets the flag, and Enter or the loss of focus clears it. Dragged and typed
 * numbers both go through clamp() before they reach *value_. The text field has an id of its own,
 * derived from id_, and drop_edit() must derive it the same way to give up its focus.
 */
#include "ui/drag_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "base/utf8.h"
#include "ui/context.h"
#include "ui/text_edit.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// What the field keeps between passes.
struct DragValueState {
  bool typing = false;
  std::string text;
  double drag_start = 0;  // the value when the drag began
  float press_x = 0;      // where the drag's press was
};

constexpr float kNoWrap = std::numeric_limits<float>::infinity();

// Fixed decimals with the trailing zeros cut: at 2 decimals 2.50 gives "2.5" and 3.00 gives "3".
// The test for a point keeps 100 at 0 decimals from shrinking to "1".
std::string plain_number(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // At 2 decimals -0.001 prints as "-0.00", which the trimming turns into "-0".
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

DragValue& DragValue::speed(double per_point) {
  if (std::isfinite(per_point) && per_point > 0) speed_ = per_point;
  return *this;
}

DragValue& DragValue::range(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return *this;
  // The bounds may come in either order, but std::clamp needs lo_ <= hi_.
  lo_ = std::min(lo, hi);
  hi_ = std::max(lo, hi);
  return *this;
}

DragValue& DragValue::max_decimals(int decimals) {
  decimals_ = std::clamp(decimals, 0, 15);
  return *this;
}

DragValue& DragValue::suffix(std::string suffix) {
  suffix_ = std::move(suffix);
  return *this;
}

DragValue& DragValue::custom_text(std::function<std::string(double)> text) {
  custom_ = std::move(text);
  return *this;
}

DragValue& DragValue::min_width(float width) {
  if (std::isfinite(width)) min_width_ = std::max(width, 0.0f);
  return *this;
}

double DragValue::clamp(double value) const {
  if (!std::isfinite(value)) value = std::clamp(0.0, lo_, hi_);
  const double scale = std::pow(10.0, decimals_);
  const double rounded = std::round(value * scale) / scale;
  // Rounding can step over a bound, so the clamp comes last: with hi_ at 0.25 and 1 decimal, 0.25
  // rounds to 0.3 and is brought back to 0.25. A huge value whose product with the scale overflows
  // stays unrounded.
  return std::clamp(std::isfinite(rounded) ? rounded : value, lo_, hi_);
}

std::string DragValue::text_of(double value) const {
  if (custom_) return custom_(value);
  return plain_number(value, decimals_) + suffix_;
}

std::optional<double> parse_typed_number(std::string_view text) {
  // Thousands are often typed with spaces and decimals with a comma, and a minus sign
  // pasted from formatted text arrives as U+2212.
  std::string s;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    if (step.code_point == 0x2212)
      s.push_back('-');
    else if (step.code_point == U',')
      s.push_back('.');
    else if (!base::is_white_space(step.code_point))
      s.append(text.substr(i, step.length));
    i += step.length;
  }
  if (s.empty()) return std::nullopt;
  // from_chars takes a leading minus but no plus.
  const char* begin = s.data() + (s.front() == '+' ? 1 : 0);
  double value = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  // The whole text must be used up: "1 234,5" has become "1234.5" and passes, while "1,234.5" has
  // become "1.234.5" and stops at the second point. from_chars also reads "inf", hence the finite
  // test.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

void DragValue::drop_edit(Context& ctx, Id id) {
  const std::optional<DragValueState> state = ctx.memory().take<DragValueState>(id);
  if (state && state->typing && ctx.has_focus(id.with("text")))
    ctx.surrender_focus(id.with("text"));
}

Response DragValue::show(Ui& ui) const {
  Context& ctx = ui.ctx();
  DragValueState state = ctx.memory().read_or<DragValueState>(id_, {});
  const Style& st = ui.style();
  const FontId font{st.default_font_size, "proportional"};
  const std::string shown = text_of(*value_);
  const GalleyPtr galley =
      ctx.layout_text(shown, font, st.visuals.widgets.inactive.fg_stroke.color, kNoWrap);
  const Vec2 size{std::max({min_width_, galley->size.x + 2 * st.spacing.button_padding.x + 8,
                            st.spacing.interact_size.x}),
                  std::max(st.spacing.interact_size.y, galley->size.y)};
  const Id text_id = id_.with("text");

  if (state.typing) {
    TextEditOptions options;
    options.id = text_id;
    options.width = size.x;
    TextEditOutput out = text_edit(ui, state.text, options);
    Response r = out.response;
    // The caller gets the same id in both forms, not the text field's.
    r.id = id_;
    const bool focused = ctx.has_focus(text_id);
    r.has_focus = focused;
    r.gained_focus = false;
    if (out.enter_pressed || !focused) {
      // Text that doesn't parse still ends the edit but leaves the value as it was.
      if (const auto typed = parse_typed_number(state.text)) {
        const double v = clamp(*typed);
        if (v != *value_) {
          *value_ = v;
          r.changed = true;
        }
      }
      if (focused) ctx.surrender_focus(text_id);
      state.typing = false;
      r.has_focus = false;
      r.lost_focus = true;
    } else {
      // Keystrokes alter only state.text; the value waits for the end of the edit.
      r.changed = false;
    }
    ctx.memory().write(id_, state);
    return r;
  }

  const Rect rect = ui.allocate_space(size);
  Response r = ui.interact(rect, id_, Sense::click_and_drag());
  // The focus flags speak of typing only: the drag box's own keyboard focus is no edit.
  r.has_focus = r.gained_focus = r.lost_focus = false;
  const PointerState& pointer = ctx.input().pointer;
  if (r.drag_started) {
    state.drag_start = *value_;
    state.press_x = pointer.press_origin ? pointer.press_origin->x : rect.center().x;
  }
  // With speed_ 0.1, a drag begun at value 10 and x = 100 gives 15 at x = 150, and 10 again once
  // the pointer is back.
  if (r.dragged && pointer.pos) {
    // From the press, not frame by frame: the drag threshold and slow moves lose nothing.
    const double v = clamp(state.drag_start + (pointer.pos->x - state.press_x) * speed_);
    if (v != *value_) {
      *value_ = v;
      r.changed = true;
    }
  }
  if (r.clicked() && !r.dragged) {
    state.typing = true;
    // Without suffix_ or custom_, since parse_typed_number() refuses a unit after the number.
    state.text = plain_number(*value_, decimals_);
    // The next call takes the typing branch, which ends the edit at once unless the text field
    // holds focus.
    ctx.request_focus(text_id);
    r.gained_focus = true;
    r.has_focus = true;
  }
  if (r.hovered || r.dragged) ctx.set_cursor_icon(CursorIcon::resize_horizontal);
  if (ui.is_visible() && r.rect.is_positive()) {
    const WidgetVisuals& v = widget_visuals(ui, r);
    const Painter p = ui.painter();
    p.rect(r.rect.expand(v.expansion), v.corner_radius, v.bg_fill, v.bg_stroke);
    p.galley(r.rect.center() - galley->size * 0.5f, galley, v.fg_stroke.color);
  }
  r.widget_info([&] {
    WidgetInfo info;
    info.kind = Role::slider;
    info.enabled = r.enabled;
    info.label = shown;
    info.value = *value_;
    return info;
  });
  ctx.memory().write(id_, state);
  return r;
}

}  // namespace ui
