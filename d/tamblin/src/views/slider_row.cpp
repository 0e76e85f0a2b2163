#include "views/slider_row.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/fader.h"
#include "ostrel/primitives/numeric.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "state/editor/shortcuts/shortcuts.h"
#include "ui/accessibility.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace tamblin::views {

namespace {

constexpr float kMinWidth = 96.0f;
constexpr float kHeight = 38.0f;
constexpr float kTrackHalf = 9.0f;

// The nearest float that lies inside [lo, hi].
float fit(double y, float lo, float hi) noexcept {
  return std::clamp(static_cast<float>(y), lo, hi);
}

bool same_bits(float a, float b) noexcept {
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

std::optional<SliderRange> SliderRange::make(float min, float max) noexcept {
  if (!std::isfinite(min) || !std::isfinite(max) || min > max) return std::nullopt;
  // The span must be a finite float itself: the row's steps and placements are float
  // values, and a range as wide as the whole float line has no usable track.
  if (!std::isfinite(max - min)) return std::nullopt;
  const double span = static_cast<double>(max) - static_cast<double>(min);
  SliderRange r;
  r.lo_ = min;
  r.hi_ = max;
  r.span_ = span;
  r.min_f_ = min;
  r.max_f_ = max;
  return r;
}

float SliderRange::clamp(float x) const noexcept {
  if (std::isnan(x)) x = 0.0f;
  return std::clamp(x, min_f_, max_f_);
}

float SliderRange::fraction_of(float x) const noexcept {
  if (span_ == 0.0) return 0.0f;
  const double f = (static_cast<double>(clamp(x)) - lo_) / span_;
  return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

std::optional<float> SliderRange::value_at(double f) const noexcept {
  if (!std::isfinite(f)) return std::nullopt;
  if (f <= 0.0) return min_f_;
  if (f >= 1.0) return max_f_;
  return fit(lo_ + f * span_, min_f_, max_f_);
}

std::optional<float> SliderRange::step(float x, double d) const noexcept {
  if (d == 0.0 || !std::isfinite(d) || span_ == 0.0) return std::nullopt;
  const double y = static_cast<double>(clamp(x)) + d * span_;
  if (y <= lo_) return min_f_;
  if (y >= hi_) return max_f_;
  return fit(y, min_f_, max_f_);
}

float slider_display_value(float value, const std::optional<SliderRange>& range) noexcept {
  if (std::isfinite(value)) return value;
  return range ? range->clamp(value) : 0.0f;
}

std::string slider_value_text(float value, std::uint16_t decimals, std::string_view suffix) {
  std::string text = ostrel::format_value(value, decimals, {}, false);
  text += suffix;
  return text;
}

namespace {

// One frame of a slider row: its rectangle and the track's span.
struct SliderFrame {
  ui::Id id;
  ui::Rect rect;
  float x0 = 0.0f;  // the track's left end
  float tw = 0.0f;  // the track's width
  float yc = 0.0f;  // the track's middle
  float yt = 0.0f;  // the texts' middle
};

// The value the pointer, a shifted drag (fine steps), a double click (reset) or the
// arrow keys of the focused row ask for; the row takes the focus when pressed.
void drive_slider(ui::Context& ctx, const SliderRowConfig& config, const SliderRange& range,
                  const SliderFrame& f, ui::Response& response) {
  const ui::LayerTransform transform = ctx.layer_transform(response.layer);
  float& value = config.value;
  if (response.clicked_primary ||
      (response.drag_started && ctx.input().pointer.is_down(ui::PointerButton::primary)))
    response.request_focus();

  const bool primary_down = ctx.input().pointer.is_down(ui::PointerButton::primary);
  const bool dragging = response.dragged_by(ui::PointerButton::primary) && primary_down;
  const auto placed = [&]() -> std::optional<float> {
    if (!response.interact_pointer_pos) return std::nullopt;
    const float x = transform.invert(*response.interact_pointer_pos).x;
    return range.value_at(std::clamp((x - f.x0) / f.tw, 0.0f, 1.0f));
  };
  std::optional<float> next;
  if (response.double_clicked) {
    if (config.reset && std::isfinite(*config.reset)) next = range.clamp(*config.reset);
  } else if (dragging && ctx.input().modifiers.shift) {
    const double dx = static_cast<double>(response.drag_delta.x) * transform.scale;
    next = range.step(value, dx / f.tw * 0.15);
  } else if (dragging || response.clicked_primary) {
    next = placed();
  }

  if (ctx.has_focus(f.id)) {
    ui::EventFilter keep_arrows;
    keep_arrows.horizontal_arrows = true;
    keep_arrows.vertical_arrows = true;
    ctx.set_focus_lock_filter(f.id, keep_arrows);
    const auto [handled, delta] = editor::popover_slider_keys(ctx);
    if (handled)
      if (std::optional<float> stepped = range.step(next.value_or(value), delta)) next = stepped;
  }

  if (next && std::isfinite(*next) && !same_bits(*next, value)) {
    value = *next;
    response.mark_changed();
  }
}

// The label on the left and the value on the right, above the track.
void paint_slider_texts(ui::Context& ctx, const ui::Painter& painter, const ostrel::Theme& theme,
                        const SliderRowConfig& config, const SliderFrame& f,
                        const std::string& value_text, bool dragged) {
  const ui::Rect rect = f.rect;
  const ostrel::LaidOutText value_galley =
      ostrel::layout_single_line(ctx, value_text, {10.8f, "proportional"});
  const ui::Vec2 value_size = value_galley->size;
  ostrel::paint_laid_out_text(painter, {rect.max.x - value_size.x, f.yt - value_size.y * 0.5f},
                              value_galley, dragged ? theme.accent_text : theme.text);
  const ostrel::ElidedLine label =
      ostrel::layout_elided(ctx, config.label, {11.4f, "proportional"},
                            std::max(rect.width() - value_size.x - 8.0f, 16.0f));
  ostrel::paint_laid_out_text(painter, {rect.min.x, f.yt - label.text->size.y * 0.5f}, label.text,
                              theme.text_muted);
}

// The track with its ticks (major every four) and the reset value's marks.
void paint_slider_track(const ui::Painter& painter, const ostrel::Theme& theme,
                        const SliderRowConfig& config, const std::optional<SliderRange>& range,
                        const SliderFrame& f, ui::Rect track) {
  const bool dark = theme.dark;
  const float x0 = f.x0, tw = f.tw, yc = f.yc;
  const ui::Color32 track_fill = dark ? ostrel::mix_colors(theme.background, theme.surface, 0.22f)
                                      : ostrel::mix_colors(theme.background, theme.border, 0.28f);
  painter.rect(track, ui::CornerRadius::same(4.0f), track_fill,
               {1.0f, ostrel::fade_linear(theme.border, dark ? 0.72f : 0.8f)});
  for (int j = 0; j <= 8; ++j) {
    const float x = x0 + static_cast<float>(j) * tw / 8.0f;
    const bool major = j % 4 == 0;
    const float length = major ? 3.5f : 2.2f;
    const ui::Stroke stroke{major ? 1.1f : 0.9f,
                            ostrel::fade_linear(theme.text_muted, major ? (dark ? 0.62f : 0.68f)
                                                                        : (dark ? 0.34f : 0.42f))};
    const float top = yc - kTrackHalf + 1.5f;
    const float bottom = yc + kTrackHalf - 1.5f;
    painter.line_segment({x, top}, {x, top + length}, stroke);
    painter.line_segment({x, bottom}, {x, bottom - length}, stroke);
  }
  if (config.reset) {
    const float fr = range ? range->fraction_of(*config.reset) : 0.5f;
    const float x = x0 + fr * tw;
    const ui::Stroke stroke{1.2f, ostrel::fade_linear(theme.text, dark ? 0.48f : 0.45f)};
    painter.line_segment({x, yc - kTrackHalf + 1.2f}, {x, yc - kTrackHalf + 5.5f}, stroke);
    painter.line_segment({x, yc + kTrackHalf - 5.5f}, {x, yc + kTrackHalf - 1.2f}, stroke);
  }
}

}  // namespace

ui::Response menu_slider_row(const SliderRowConfig& config, ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  const std::optional<SliderRange> range = SliderRange::make(config.min, config.max);

  const float available = ui.available_size().x;
  const float wanted = config.width.value_or(available);
  const float w = std::min(std::max(kMinWidth, available), std::max(kMinWidth, wanted));
  SliderFrame f;
  f.rect = ui.allocate_space({w, kHeight});
  f.id = ui.id().with(config.id);
  ui::Response response =
      ui.interact(f.rect, f.id, range ? ui::Sense::click_and_drag() : ui::Sense::hover());
  f.x0 = f.rect.min.x + 6.0f;
  f.tw = std::max(w - 12.0f, 20.0f);
  f.yc = f.rect.max.y - 10.5f;
  f.yt = f.rect.min.y + 7.5f;

  float& value = config.value;
  if (range && ui.is_enabled()) {
    drive_slider(ctx, config, *range, f, response);
  } else if (!range) {
    ctx.surrender_focus(f.id);
  }

  const float shown = slider_display_value(value, range);
  const std::string value_text = slider_value_text(shown, config.decimals, config.suffix);
  response.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::slider;
    info.enabled = ui.is_enabled() && range.has_value();
    info.label = std::string(config.label);
    info.value = shown;
    return info;
  });

  if (!ui.is_visible()) return response;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  paint_slider_texts(ctx, painter, theme, config, f, value_text, response.dragged);
  const float yc = f.yc;
  const ui::Rect track{{f.rect.min.x, yc - kTrackHalf}, {f.rect.max.x, yc + kTrackHalf}};
  paint_slider_track(painter, theme, config, range, f, track);
  painter.rect_filled({{f.x0, yc - 2.2f}, {f.x0 + f.tw, yc + 2.2f}}, ui::CornerRadius::same(2.0f),
                      theme.dark ? ui::Color32::from_rgba_unmultiplied(4, 6, 10, 215)
                                 : ostrel::mix_colors(theme.border, theme.text, 0.2f));
  const float xv = f.x0 + (range ? range->fraction_of(value) : 0.5f) * f.tw;
  if (xv > f.x0 + 1.2f)
    painter.rect_filled(
        {{f.x0 + 0.5f, yc - 1.7f}, {xv, yc + 1.7f}}, ui::CornerRadius::same(1.5f),
        ostrel::fade_linear(theme.accent, response.hovered || response.dragged ? 1.0f : 0.85f));
  ostrel::paint_slider_handle(painter, theme, track, yc, xv, response);
  if (ctx.has_focus(f.id))
    painter.rect_stroke(f.rect.expand(1.5f), ui::CornerRadius::same(6.0f), {1.5f, theme.accent},
                        ui::StrokeKind::middle);
  return response;
}

}  // namespace tamblin::views
