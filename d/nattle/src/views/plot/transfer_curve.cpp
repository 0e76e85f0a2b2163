/*
 * Shows how an input level maps to an output level, and lets the pointer or the arrow keys change
 * a value along the input axis. TransferFrame converts between levels and screen points for both
 * editing and painting, and must be valid before either, because it divides by the level range.
 * show() first takes its space and applies input, so the picture already has the new value in the
 * same frame. It then paints from back to front: axes, curve, value marker, and last the caption
 * with its diamond. The curve's samples are handed on to the marker, which keeps its dot on the
 * drawn line.
 */
#include "nattle/views/transfer_curve.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

constexpr float kDefaultHeight = 102.0f;
constexpr float kMinCustomHeight = 90.0f;
// Bounds the number of curve calls per frame, however wide the plot is.
constexpr int kMaxSegments = 256;

ui::Vec2 text_size(const ostrel::LaidOutText& text) {
  return text->size;
}

}  // namespace

// Refuses an empty, reversed, infinite or NaN range, and a plot too narrow to draw. Checking the
// difference covers both ends at once, since NaN or infinity in either makes it non-finite.
bool TransferFrame::valid() const noexcept {
  const float range = max - min;
  return std::isfinite(range) && range > 0.0f && plot.width() >= 2.0f;
}

// The position within the range from 0 to 1. With -60 to 0 dB, a level of -15 gives 0.75. Levels
// outside are held at the nearer end, so what is drawn from them stays on the plot's edge.
float TransferFrame::t(float level) const noexcept {
  return std::clamp((level - min) / (max - min), 0.0f, 1.0f);
}

float TransferFrame::x(float level) const noexcept {
  return plot.min.x + t(level) * plot.width();
}

// Screen y grows downwards, so this measures up from the bottom edge.
float TransferFrame::y(float level) const noexcept {
  return plot.max.y - t(level) * plot.height();
}

// The margins hold the level labels on the left, the titles and caption above and the input labels
// below. A rect of 200 by 102 points leaves a plot of 159 by 67.
TransferFrame transfer_frame(ui::Rect rect, float min, float max) noexcept {
  return {
      ui::Rect{{rect.min.x + 28.0f, rect.min.y + 16.0f}, {rect.max.x - 13.0f, rect.max.y - 19.0f}},
      min, max};
}

// A height that is not finite is ignored together with its colour. Setting custom also selects the
// compact style in show(): no background box, larger labels and a halo round the value.
TransferCurve& TransferCurve::height_and_colour(float height, ui::Color32 colour) {
  if (std::isfinite(height)) custom = std::pair{std::max(height, kMinCustomHeight), colour};
  return *this;
}

namespace {

// A press or drag places the value at the pointer (tenths of a dB); the arrow
// keys step it by 1 dB while focused.
void edit_value(ui::Ui& ui, ui::Response& response, ui::Id id, const TransferFrame& frame,
                float& value) {
  ui::Context& ctx = ui.ctx();
  const float min = frame.min, max = frame.max;
  if (response.clicked_primary || response.drag_started_by(ui::PointerButton::primary) ||
      response.dragged_by(ui::PointerButton::primary)) {
    // Focus is taken even if the value stays the same, so the arrow keys work right after a click.
    response.request_focus();
    if (response.interact_pointer_pos) {
      // The pointer is converted back through the layer's transform, because the plot's rect is in
      // the layer's own coordinates.
      const float px = ctx.layer_transform(response.layer).invert(*response.interact_pointer_pos).x;
      const float t = std::clamp((px - frame.plot.min.x) / frame.plot.width(), 0.0f, 1.0f);
      // Clamped again after rounding, which can step over an end: with a minimum of -12.36 the
      // left edge rounds to -12.4 and is brought back to -12.36.
      const float placed =
          std::clamp(std::round(10.0f * (min + t * (max - min))) / 10.0f, min, max);
      // The response is marked as changed only for a real change, so holding the pointer still
      // reports nothing.
      if (placed != value) {
        value = placed;
        response.mark_changed();
      }
    }
  }
  if (ctx.has_focus(id)) {
    // Only the horizontal arrows are claimed; the vertical ones are left to the rest of the
    // interface.
    ui::EventFilter filter;
    filter.horizontal_arrows = true;
    ctx.set_focus_lock_filter(id, filter);
    int steps = 0;
    // Handled presses are removed so that nothing later in the frame acts on them again. Several
    // in one frame add up, and a left cancels a right. Key releases stay in the list.
    std::erase_if(ctx.input_mut().events, [&](const ui::Event& e) {
      if (e.kind != ui::EventKind::key || !e.pressed) return false;
      if (e.key != ui::Key::arrow_left && e.key != ui::Key::arrow_right) return false;
      steps += e.key == ui::Key::arrow_right ? 1 : -1;
      return true;
    });
    if (steps != 0) {
      const float moved = std::clamp(value + static_cast<float>(steps), min, max);
      if (moved != value) {
        value = moved;
        response.mark_changed();
      }
    }
  }
  if (response.hovered) ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
}

// What the painting steps share for one frame.
struct CurvePaint {
  // The context and the frame are references to what show() holds, so this must not outlive that
  // call.
  ui::Context& ctx;
  const ui::Painter painter;
  const ostrel::Theme theme;
  const ostrel::Language language;
  const TransferFrame& frame;
  ui::Rect rect;
  ui::FontId label_font;
};

// The grid with its level labels, the axis titles (the output title only
// where the caption leaves room) and the identity diagonal.
void paint_axes(const CurvePaint& p, const std::optional<ostrel::LaidOutText>& caption_text) {
  const ui::Rect& plot = p.frame.plot;
  const float min = p.frame.min, max = p.frame.max;
  const float centre = plot.center().x;
  const ui::Color32 grid = ostrel::mix_colors(p.theme.surface, p.theme.border, 0.7f);
  const ostrel::LaidOutText input_title =
      ostrel::layout_single_line(p.ctx, ostrel::kit_text(p.language, "gain.input"), p.label_font);
  const float input_half = text_size(input_title).x * 0.5f;
  // Five lines each way at the quarters of the range: -60 to 0 dB gives -60, -45, -30, -15 and 0.
  // The output axis labels every second one, as there is less room in height.
  for (int k = 0; k <= 4; ++k) {
    const float v = min + static_cast<float>(k) * (max - min) / 4.0f;
    const float x = p.frame.x(v);
    const float y = p.frame.y(v);
    p.painter.line_segment({plot.min.x, y}, {plot.max.x, y}, ui::Stroke{1.0f, grid});
    p.painter.line_segment({x, plot.min.y}, {x, plot.max.y}, ui::Stroke{1.0f, grid});
    const ostrel::LaidOutText text = ostrel::layout_single_line(
        p.ctx, components::format_number_localized(p.language, v, 0), p.label_font);
    const ui::Vec2 size = text_size(text);
    if (k % 2 == 0)
      ostrel::paint_laid_out_text(p.painter, {plot.min.x - 4.0f - size.x, y - size.y * 0.5f}, text,
                                  p.theme.text_muted);
    // Leaves out labels that would touch the centred input title, the middle one among them. With
    // a title 40 wide and a label 16 wide, the label's centre must be at least 33 points away.
    if (std::abs(x - centre) >= input_half + 5.0f + size.x * 0.5f)
      ostrel::paint_laid_out_text(p.painter, {x - size.x * 0.5f, plot.max.y + 3.0f}, text,
                                  p.theme.text_muted);
  }

  const ostrel::LaidOutText output_title =
      ostrel::layout_single_line(p.ctx, ostrel::kit_text(p.language, "gain.output"), p.label_font);
  if (!caption_text ||
      text_size(*caption_text).x + text_size(output_title).x + 6.0f <= plot.width())
    ostrel::paint_laid_out_text(p.painter, {plot.min.x, p.rect.min.y + 2.0f}, output_title,
                                p.theme.text_muted);
  ostrel::paint_laid_out_text(p.painter, {centre - input_half, plot.max.y + 3.0f}, input_title,
                              p.theme.text_muted);

  p.painter.line_segment({plot.min.x, plot.max.y}, {plot.max.x, plot.min.y},
                         ui::Stroke{1.0f, p.theme.text_muted});
}

// The curve at n + 1 samples, split where it is not finite; the samples are
// returned so that the value marker sits on the line as drawn.
std::vector<float> paint_curve(const CurvePaint& p, const std::function<float(float)>& curve, int n,
                               ui::Stroke stroke) {
  const float min = p.frame.min, max = p.frame.max;
  std::vector<float> levels;
  levels.reserve(static_cast<std::size_t>(n) + 1);
  std::vector<ui::Vec2> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  // Ends the current run of points, so that the line breaks at a gap instead of bridging it.
  const auto flush = [&] {
    if (!points.empty()) p.painter.polyline(points, stroke);
    points.clear();
  };
  for (int i = 0; i <= n; ++i) {
    const float v = min + (max - min) * static_cast<float>(i) / static_cast<float>(n);
    // Without a curve function each sample is NaN: no line is drawn, and the value marker finds
    // nothing to sit on.
    const float out = curve ? curve(v) : std::nanf("");
    // Stored even when not finite, so that the index still matches the position on the axis;
    // paint_value_marker depends on that.
    levels.push_back(out);
    if (!std::isfinite(out)) {
      flush();
      continue;
    }
    points.push_back({p.frame.x(v), p.frame.y(out)});
  }
  flush();
  return levels;
}

// The value's dot on the curve, interpolated between the drawn samples, with
// its drop line; the compact style adds a halo, larger while focused.
void paint_value_marker(const CurvePaint& p, const std::vector<float>& levels, float value,
                        ui::Color32 colour, bool compact, bool focused) {
  const int n = static_cast<int>(levels.size()) - 1;
  // The value's place counted in samples. At t = 0.3 with 159 segments this is 47.7, so the dot
  // lies 70 percent of the way from sample 47 to 48.
  const float pos = p.frame.t(value) * static_cast<float>(n);
  const int i0 = std::clamp(static_cast<int>(std::floor(pos)), 0, n);
  // At the right end there is no next sample, so the last one is used twice.
  const int i1 = std::min(i0 + 1, n);
  const float f = pos - static_cast<float>(i0);
  const float a = levels[static_cast<std::size_t>(i0)];
  const float b = levels[static_cast<std::size_t>(i1)];
  // Exactly on a sample the neighbour is left out, since a NaN there would spoil the result even
  // when multiplied by zero.
  const float out = f == 0.0f ? a : a + (b - a) * f;
  if (!std::isfinite(out)) return;
  const ui::Vec2 at{p.frame.x(value), p.frame.y(out)};
  p.painter.line_segment({at.x, p.frame.plot.max.y}, at,
                         ui::Stroke{1.0f, ostrel::mix_colors(p.theme.surface, colour, 0.6f)});
  if (compact) p.painter.circle(at, focused ? 12.0f : 8.0f, ostrel::scale_color(colour, 0.17f), {});
  p.painter.circle(at, 4.0f, colour, {});
  p.painter.circle(at, 1.6f, p.theme.surface, {});
}

}  // namespace

ui::Response TransferCurve::show(ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  const float height = custom ? custom->first : kDefaultHeight;
  const ui::Rect rect = ui.allocate_space({ui.available_size().x, height});
  const ui::Id id = ui.id().with("nattle.transfer").with(label);
  ui::Response response = ui.interact(rect, id, ui::Sense::click_and_drag());
  const TransferFrame frame = transfer_frame(rect, min, max);
  const bool valid = frame.valid();
  const bool enabled = ui.is_enabled();

  // Runs before the description and the painting, so both use the edited value.
  if (valid && enabled) edit_value(ui, response, id, frame, value);
  describe_value_slider(response, enabled, label, value, std::nullopt);

  // An invalid frame still takes up its space and is described as a slider; only the editing and
  // painting are left out.
  if (!valid || !ui.is_visible()) return response;

  const CurvePaint p{ctx,
                     ui.painter(),
                     ostrel::Theme::for_ui(ui),
                     ostrel::active_language(ctx),
                     frame,
                     rect,
                     ui::FontId{custom ? 10.5f : 9.0f, "proportional"}};
  const bool focused = ctx.has_focus(id);
  if (!custom) {
    p.painter.rect(rect, ui::CornerRadius::same(5.0f), p.theme.surface,
                   ui::Stroke{1.0f, focused ? p.theme.accent : p.theme.border},
                   ui::StrokeKind::inside);
  }
  std::optional<ostrel::LaidOutText> caption_text;
  if (caption)
    caption_text = ostrel::layout_single_line(ctx, *caption, ui::FontId{10.0f, "proportional"});
  paint_axes(p, caption_text);

  const ui::Color32 colour =
      !enabled ? p.theme.text_muted : (custom ? custom->second : p.theme.accent);
  // A fully transparent colour also gets a stroke width of zero.
  const ui::Stroke stroke{colour.a == 0 ? 0.0f : 1.8f, colour};
  // About one segment per point of width. The lower bound keeps the division by n in paint_curve
  // valid.
  const int n = std::clamp(static_cast<int>(std::ceil(frame.plot.width())), 2, kMaxSegments);
  const std::vector<float> levels = paint_curve(p, curve, n, stroke);
  if (enabled && std::isfinite(value))
    paint_value_marker(p, levels, value, colour, custom.has_value(), focused);

  // The caption and the diamond marker.
  if (caption_text) {
    ostrel::paint_laid_out_text(p.painter,
                                {frame.plot.max.x - text_size(*caption_text).x, rect.min.y + 2.0f},
                                *caption_text, p.theme.text);
    // The strict form leaves out the upper end of the range. A NaN marker fails these comparisons,
    // so no diamond is drawn for it.
    const bool x_in = marker_x >= min && (marker_strict ? marker_x < max : marker_x <= max);
    const bool y_in = marker_y >= min && (marker_strict ? marker_y < max : marker_y <= max);
    if (x_in && y_in) {
      const float x = frame.x(marker_x);
      const float y = frame.y(marker_y);
      p.painter.line_segment({x, frame.y(marker_x)}, {x, y}, ui::Stroke{1.0f, p.theme.text});
      p.painter.polygon({{x, y - 4.5f}, {x + 4.5f, y}, {x, y + 4.5f}, {x - 4.5f, y}},
                        p.theme.surface, ui::Stroke{1.0f, p.theme.text});
    }
  }
  return response;
}

}  // namespace nattle::views
