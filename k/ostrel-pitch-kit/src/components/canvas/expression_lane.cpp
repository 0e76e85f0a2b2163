#include "ostrel/pitch/canvas/expression_lane.h"

#include <fmt/format.h>

#include <cmath>
#include <unordered_map>

#include "carried_events.h"
#include "ostrel/pitch/canvas/key_column.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

struct LaneGeometry {
  ui::Rect lane;
  float x0 = 0.0f;
  float x1 = 0.0f;
  ui::Rect plot;
  double start = 0.0;
  double span = 1.0;
  PropertyRange range{0.0f, 1.0f};
  PropertyKind kind = PropertyKind::Gain;

  float x_of(double t) const {
    const auto f = static_cast<float>((t - start) / std::fmax(span, 1e-6));
    return x0 + f * (x1 - x0);
  }
  float y_of(float v) const {
    return plot.max.y -
           clamp_value((v - range.low) / (range.high - range.low), 0.0f, 1.0f) * plot.height();
  }
  float value_at(float py) const {
    const float v =
        range.low + clamp_value((plot.max.y - py) / std::fmax(plot.height(), 1.0f), 0.0f, 1.0f) *
                        (range.high - range.low);
    return std::isfinite(v) ? v : property_default(kind);
  }
};

const char* range_top(PropertyKind k) {
  switch (k) {
    case PropertyKind::Gain:
      return "+12dB";
    case PropertyKind::Formant:
      return "+12st";
    case PropertyKind::Vibrato:
      return "200%";
    case PropertyKind::Drift:
      return "100%";
    case PropertyKind::Fine:
      return "+100\u00A2";
  }
  return "";
}
const char* range_bottom(PropertyKind k) {
  switch (k) {
    case PropertyKind::Gain:
      return "\u221224dB";
    case PropertyKind::Formant:
      return "\u221212st";
    case PropertyKind::Vibrato:
    case PropertyKind::Drift:
      return "0%";
    case PropertyKind::Fine:
      return "\u2212100\u00A2";
  }
  return "";
}

std::vector<NoteValue> drag_values(const LaneDrag& d) {
  std::vector<NoteValue> out;
  out.reserve(d.start_values.size());
  for (const NoteValue& s : d.start_values)
    out.push_back({s.id, quantize(d.kind, s.value + d.delta)});
  return out;
}

}  // namespace

ExpressionLane ExpressionLane::with_playhead(double seconds) const {
  ExpressionLane l = *this;
  l.playhead = seconds == seconds ? std::fmax(seconds, 0.0) : 0.0;
  return l;
}

std::vector<LaneEvent> ExpressionLane::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const bool dark = theme.dark;
  std::vector<LaneEvent> events =
      take_carried_events<LaneEvent>(ui.ctx(), base_id.with("carried-events"));
  const ui::Vec2 avail = ui.available_size();
  const ui::Rect lane =
      ui.allocate_space({std::fmax(avail.x, 180.0f), clamp_value(avail.y, 84.0f, 200.0f)});
  const ui::Painter painter = ui.painter().with_clip_rect(lane);

  LaneGeometry g;
  g.lane = lane;
  g.x0 = lane.min.x + key_width;
  g.x1 = std::fmax(lane.max.x - 27.0f, g.x0 + 20.0f);
  g.plot = {{g.x0, lane.min.y + 10.0f}, {g.x1, lane.max.y - 10.0f}};
  g.start = visible_start;
  g.span = visible_span;
  g.range = property_range(kind);
  g.kind = kind;
  const float y_def = g.y_of(property_default(kind));
  const ui::Color32 colour = property_colour(kind, dark);

  painter.rect_filled(lane, {}, dark ? rgb(16, 17, 23) : rgb(245, 247, 251));
  painter.line_segment({g.x0, lane.min.y}, {g.x0, lane.max.y}, {1.0f, theme.border});

  {
    const ui::Rect column{lane.min, {g.x0, lane.max.y}};
    const ui::Rect region{{lane.min.x + 5.0f, lane.min.y + 3.0f}, {g.x0 - 1.0f, lane.max.y - 3.0f}};
    ui::Ui tabs_ui = ui.child_with_id(region, ui::Layout::top_down(), base_id);
    tabs_ui.set_clip_rect(region.intersect(column).intersect(ui.clip_rect()));
    std::vector<LaneTab> tabs;
    for (std::size_t i = 0; i < 5; ++i) tabs.push_back({labels[i], static_cast<std::uint8_t>(i)});
    ui::ScrollArea::vertical()
        .id_salt("lane-modes")
        .max_height(std::fmax(lane.height() - 6.0f, 0.0f))
        .show(tabs_ui,
              [&](ui::Ui& content) { lane_mode_tabs(content, tabs, kind, column, dark, events); });
  }

  const ui::Response plot = ui.interact({{g.x0, lane.min.y}, {g.x1, lane.max.y}},
                                        base_id.with("plot"), ui::Sense::click_and_drag());
  ui::Context& ctx = ui.ctx();
  const ui::Id drag_id = base_id.with("active-lane-drag");
  std::optional<LaneDrag> active = ctx.memory().read<LaneDrag>(drag_id);
  if (active && active->kind != kind) active.reset();  // stays stored until the drag stops
  const ui::PointerState& pointer = ctx.input().pointer;
  const bool primary_down = pointer.is_down(ui::PointerButton::primary);
  const bool primary_stopped = plot.drag_stopped_by(ui::PointerButton::primary);
  std::optional<ui::Vec2> at = plot.interact_pointer_pos;
  if (at && !at->is_finite()) at.reset();

  bool handle_input = true;
  if (!editable) {
    ctx.memory().remove<LaneDrag>(drag_id);
    active.reset();
    handle_input = false;
  } else if (active) {
    const bool escape = ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::escape);
    if (!ctx.input().focused || escape || (!primary_down && !primary_stopped)) {
      ctx.memory().remove<LaneDrag>(drag_id);
      active.reset();
      handle_input = false;
    }
  }

  if (handle_input) {
    const bool press = (plot.drag_started && primary_down) || plot.clicked_primary;
    if (press && at) {
      const CanvasNote* hit = nullptr;
      for (const CanvasNote& n : notes) {
        const float xs = g.x_of(n.start);
        if (xs - 3.0f <= at->x && at->x <= std::fmax(g.x_of(n.end), xs + 7.0f) + 3.0f) {
          hit = &n;
          break;
        }
      }
      if (hit) {
        LaneDrag d;
        if (selection.contains(hit->id)) {
          for (const CanvasNote& n : notes)
            if (selection.contains(n.id)) d.start_values.push_back({n.id, property_value(n, kind)});
        } else {
          d.start_values.push_back({hit->id, property_value(*hit, kind)});
        }
        d.anchor = hit->id;
        d.anchor_start = property_value(*hit, kind);
        d.delta = g.value_at(at->y) - d.anchor_start;
        d.kind = kind;
        if (plot.clicked_primary) {
          events.push_back({LaneEvent::SetProperty{drag_values(d), true, kind}});
          ctx.memory().remove<LaneDrag>(drag_id);
          active.reset();
        } else {
          events.push_back({LaneEvent::SetProperty{drag_values(d), false, kind}});
          ctx.memory().write(drag_id, d);
          active = d;
        }
      }
    } else if (plot.dragged && primary_down && active && at) {
      active->delta = g.value_at(at->y) - active->anchor_start;
      events.push_back({LaneEvent::SetProperty{drag_values(*active), false, kind}});
      ctx.memory().write(drag_id, *active);
    }
    if (primary_stopped) {
      if (std::optional<LaneDrag> done = std::exchange(active, std::nullopt)) {
        if (at) done->delta = g.value_at(at->y) - done->anchor_start;
        events.push_back({LaneEvent::SetProperty{drag_values(*done), true, kind}});
      }
      ctx.memory().remove<LaneDrag>(drag_id);
    }
  }

  // The bars of every note in view, the same from frame to frame while nothing is
  // edited: kept tessellated while they are. (The range labels are painted here, after
  // the plot's input, so that they share the bars' mesh.)
  painter.retained(base_id.with("lane-paint"), [&](const ui::Painter& painter) {
    painter.line_segment({g.x0, y_def}, {g.x1, y_def}, {1.0f, at_percent(theme.border, 85.0f)});
    const ui::FontId label_font{9.0f, "monospace"};
    painter.text({g.x0 + 8.0f, g.plot.min.y}, ui::Align2::left_top(), range_top(kind), label_font,
                 theme.text_muted);
    painter.text({g.x0 + 8.0f, g.plot.max.y}, {ui::Align::min, ui::Align::max}, range_bottom(kind),
                 label_font, theme.text_muted);

    // The first entry of each dragged note, found in constant time while every note is
    // dragged.
    std::unordered_map<NoteId, float> dragged_values;
    if (active) {
      dragged_values.reserve(active->start_values.size());
      for (const NoteValue& s : active->start_values) dragged_values.try_emplace(s.id, s.value);
    }
    for (const CanvasNote& n : notes) {
      const float xs = g.x_of(n.start);
      const float xe = std::fmax(g.x_of(n.end), xs + 6.0f);
      if (xe < g.x0 || xs > g.x1) continue;
      float c = property_value(n, kind);
      bool dragged = false;
      if (const auto it = dragged_values.find(n.id); active && it != dragged_values.end()) {
        c = quantize(kind, it->second + active->delta);
        dragged = true;
      }
      if (!std::isfinite(c)) c = property_default(kind);
      const bool emphasised = dragged || selection.contains(n.id);
      const float yv = g.y_of(c);
      const float left = std::fmax(xs, g.x0);
      const float right = std::fmin(xe, g.x1);
      const float top = std::fmin(yv, y_def);
      const float bottom = std::fmax(std::fmax(yv, y_def), top + 2.0f);
      painter.rect_filled({{left, top}, {right, bottom}}, ui::CornerRadius::same(2.0f),
                          at_percent(colour, emphasised ? 44.0f : 24.0f));
      painter.line_segment({left, yv}, {right, yv}, {emphasised ? 2.2f : 1.5f, colour});
      const ui::Vec2 dot{(left + right) / 2.0f, yv};
      painter.circle(dot, emphasised ? 4.4f : 3.0f, colour, {});
      if (emphasised) painter.circle(dot, 4.4f, {}, {1.0f, theme.background});
      if (active && active->anchor == n.id) {
        std::string text = format(kind, c);
        if (active->start_values.size() >= 2)
          text += fmt::format(" ({})", active->start_values.size());
        painter.text({dot.x, std::fmax(yv - 11.0f, lane.min.y + 8.0f)}, ui::Align2::center_center(),
                     text, ui::FontId{10.0f, "monospace"}, theme.text);
      }
    }

    const float xp = g.x_of(playhead);
    if (g.x0 <= xp && xp <= g.x1)
      painter.line_segment({xp, lane.min.y}, {xp, lane.max.y},
                           {1.2f, at_percent(dark ? rgb(241, 245, 249) : rgb(30, 41, 59), 90.0f)});
    painter.rect_stroke(lane, {}, {1.0f, at_percent(theme.border, 50.0f)}, ui::StrokeKind::inside);
  });
  carry_events(ctx, base_id.with("carried-events"), events);
  return events;
}

}  // namespace ostrel::pitch
