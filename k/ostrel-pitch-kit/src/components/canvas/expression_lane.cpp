/*
 * Shows one property of the notes as a lane of bars and turns presses and drags on them into
 * events. ExpressionLane::show is const and keeps nothing itself: a drag lives in the toolkit's
 * memory under an id made from base_id, and LaneFrame holds a working copy for the frame. Input is
 * handled before painting, so the bars already show the values dragged to in this frame. The
 * events are stored again at the end for a pass that may follow.
 */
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

// Maps time to x and value to y for one frame. x_of lets times run outside the plot, which
// paint_note_bar relies on to skip bars out of view, while y_of and value_at clamp to the
// property's range.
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
  // The inverse of y_of: a pointer above or below the plot gives the range's top or bottom value,
  // so a drag may leave the plot. A result that is not finite becomes the property's default.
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

// Adds one shared delta to the values held at the press and quantizes afterwards, so rounding does
// not build up from frame to frame.
std::vector<NoteValue> drag_values(const LaneDrag& d) {
  std::vector<NoteValue> out;
  out.reserve(d.start_values.size());
  for (const NoteValue& s : d.start_values)
    out.push_back({s.id, quantize(d.kind, s.value + d.delta)});
  return out;
}

// One frame of the lane: its look, its geometry and the drag it carries.
struct LaneFrame {
  Theme theme;
  LaneGeometry g;
  float y_def = 0.0f;  // the default value's height
  ui::Color32 colour;  // the property's
  ui::Id drag_id;
  // A copy of the stored drag; a change to it lasts beyond this frame only once it is written back
  // to memory.
  std::optional<LaneDrag> active;
  std::vector<LaneEvent> events;
};

LaneGeometry lane_geometry(const ExpressionLane& lane_view, ui::Rect lane) {
  LaneGeometry g;
  g.lane = lane;
  g.x0 = lane.min.x + lane_view.key_width;
  // Keeps 27 points free on the right, but never lets the plot become narrower than 20.
  g.x1 = std::fmax(lane.max.x - 27.0f, g.x0 + 20.0f);
  g.plot = {{g.x0, lane.min.y + 10.0f}, {g.x1, lane.max.y - 10.0f}};
  g.start = lane_view.visible_start;
  g.span = lane_view.visible_span;
  g.range = property_range(lane_view.kind);
  g.kind = lane_view.kind;
  return g;
}

// The mode tabs in the key column, scrolled when the lane is short.
void show_mode_tabs(ui::Ui& ui, const ExpressionLane& lane_view, LaneFrame& f) {
  const ui::Rect lane = f.g.lane;
  const ui::Rect column{lane.min, {f.g.x0, lane.max.y}};
  const ui::Rect region{{lane.min.x + 5.0f, lane.min.y + 3.0f}, {f.g.x0 - 1.0f, lane.max.y - 3.0f}};
  ui::Ui tabs_ui = ui.child_with_id(region, ui::Layout::top_down(), lane_view.base_id);
  // Cuts the tabs off at the key column and at the clip of the enclosing interface, so scrolled
  // tabs do not spill into the plot.
  tabs_ui.set_clip_rect(region.intersect(column).intersect(ui.clip_rect()));
  std::vector<LaneTab> tabs;
  for (std::size_t i = 0; i < 5; ++i)
    tabs.push_back({lane_view.labels[i], static_cast<std::uint8_t>(i)});
  ui::ScrollArea::vertical()
      .id_salt("lane-modes")
      .max_height(std::fmax(lane.height() - 6.0f, 0.0f))
      .show(tabs_ui, [&](ui::Ui& content) {
        lane_mode_tabs(content, tabs, lane_view.kind, column, f.theme.dark, f.events);
      });
}

// The note whose bar spans x, with a few points of slack.
const CanvasNote* note_at_x(const ExpressionLane& lane_view, const LaneGeometry& g, float x) {
  // The first note in the list wins where bars overlap. Short notes get a wider target: a bar from
  // 100 to 102 is hit from 97 to 110.
  for (const CanvasNote& n : lane_view.notes) {
    const float xs = g.x_of(n.start);
    if (xs - 3.0f <= x && x <= std::fmax(g.x_of(n.end), xs + 7.0f) + 3.0f) return &n;
  }
  return nullptr;
}

// A press on a note starts a drag of it, or of the whole selection it belongs to; a
// click sets the value at once.
void press_on_note(ui::Context& ctx, const ExpressionLane& lane_view, const ui::Response& plot,
                   const CanvasNote& hit, ui::Vec2 at, LaneFrame& f) {
  const PropertyKind kind = lane_view.kind;
  LaneDrag d;
  // The start values are captured once, at the press; later changes to the selection do not alter
  // which notes the drag moves.
  if (lane_view.selection.contains(hit.id)) {
    for (const CanvasNote& n : lane_view.notes)
      if (lane_view.selection.contains(n.id))
        d.start_values.push_back({n.id, property_value(n, kind)});
  } else {
    d.start_values.push_back({hit.id, property_value(hit, kind)});
  }
  d.anchor = hit.id;
  d.anchor_start = property_value(hit, kind);
  // The pressed note jumps to the pointer's value and the others move by the same amount. With the
  // anchor at 2 and the pointer at 5 the delta is 3, so a note at -1 goes to 2.
  d.delta = f.g.value_at(at.y) - d.anchor_start;
  d.kind = kind;
  // A click is complete already: its event carries true, which marks final values, and no drag may
  // remain stored. A drag's event carries false until it stops.
  if (plot.clicked_primary) {
    f.events.push_back({LaneEvent::SetProperty{drag_values(d), true, kind}});
    ctx.memory().remove<LaneDrag>(f.drag_id);
    f.active.reset();
  } else {
    f.events.push_back({LaneEvent::SetProperty{drag_values(d), false, kind}});
    ctx.memory().write(f.drag_id, d);
    f.active = d;
  }
}

// The plot's input: a drag of another lane's kind, a read-only lane and a stale drag
// drop without events; a press starts a drag, which moves with the pointer and
// commits when it stops.
void handle_plot_input(ui::Context& ctx, const ExpressionLane& lane_view, const ui::Response& plot,
                       LaneFrame& f) {
  const PropertyKind kind = lane_view.kind;
  f.active = ctx.memory().read<LaneDrag>(f.drag_id);
  if (f.active && f.active->kind != kind) f.active.reset();  // stays stored until the drag stops
  const ui::PointerState& pointer = ctx.input().pointer;
  const bool primary_down = pointer.is_down(ui::PointerButton::primary);
  const bool primary_stopped = plot.drag_stopped_by(ui::PointerButton::primary);
  std::optional<ui::Vec2> at = plot.interact_pointer_pos;
  if (at && !at->is_finite()) at.reset();

  // Also forgets a drag that began while the lane was editable, so it does not resume later.
  if (!lane_view.editable) {
    ctx.memory().remove<LaneDrag>(f.drag_id);
    f.active.reset();
    return;
  }
  if (f.active) {
    // Escape is consumed only while a drag is active and otherwise left for other code.
    const bool escape = ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::escape);
    // On the frame of the release the button is up but the drag must survive to be committed
    // below, hence the test for primary_stopped.
    if (!ctx.input().focused || escape || (!primary_down && !primary_stopped)) {
      ctx.memory().remove<LaneDrag>(f.drag_id);
      f.active.reset();
      return;
    }
  }
  const bool press = (plot.drag_started && primary_down) || plot.clicked_primary;
  if (press && at) {
    if (const CanvasNote* hit = note_at_x(lane_view, f.g, at->x))
      press_on_note(ctx, lane_view, plot, *hit, *at, f);
  } else if (plot.dragged && primary_down && f.active && at) {
    // Worked out afresh from the anchor's start value rather than added up, so the anchor follows
    // the pointer exactly up to quantizing.
    f.active->delta = f.g.value_at(at->y) - f.active->anchor_start;
    f.events.push_back({LaneEvent::SetProperty{drag_values(*f.active), false, kind}});
    ctx.memory().write(f.drag_id, *f.active);
  }
  if (primary_stopped) {
    // Taking the drag out of active makes the painting that follows use the notes' own values
    // again.
    if (std::optional<LaneDrag> done = std::exchange(f.active, std::nullopt)) {
      // Uses the release position when there is one; without it the last delta stands.
      if (at) done->delta = f.g.value_at(at->y) - done->anchor_start;
      f.events.push_back({LaneEvent::SetProperty{drag_values(*done), true, kind}});
    }
    // Runs even without an active drag, which is how one stored for another property is finally
    // discarded.
    ctx.memory().remove<LaneDrag>(f.drag_id);
  }
}

// One note's bar from the default line to its value (its dragged value while it is
// dragged), emphasised while selected or dragged; the anchor of a drag shows its
// value.
void paint_note_bar(const ui::Painter& painter, const ExpressionLane& lane_view, const LaneFrame& f,
                    const CanvasNote& n, const std::unordered_map<NoteId, float>& dragged_values) {
  const LaneGeometry& g = f.g;
  const PropertyKind kind = lane_view.kind;
  const float xs = g.x_of(n.start);
  // A very short note still gets a bar 6 points wide.
  const float xe = std::fmax(g.x_of(n.end), xs + 6.0f);
  if (xe < g.x0 || xs > g.x1) return;
  float c = property_value(n, kind);
  bool dragged = false;
  if (const auto it = dragged_values.find(n.id); f.active && it != dragged_values.end()) {
    // Computed from the start value because the note itself may not hold the dragged value yet.
    c = quantize(kind, it->second + f.active->delta);
    dragged = true;
  }
  if (!std::isfinite(c)) c = property_default(kind);
  const bool emphasised = dragged || lane_view.selection.contains(n.id);
  const float yv = g.y_of(c);
  const float left = std::fmax(xs, g.x0);
  const float right = std::fmin(xe, g.x1);
  const float top = std::fmin(yv, f.y_def);
  // A value at the default would give a bar of no height, so at least 2 points are drawn.
  const float bottom = std::fmax(std::fmax(yv, f.y_def), top + 2.0f);
  painter.rect_filled({{left, top}, {right, bottom}}, ui::CornerRadius::same(2.0f),
                      at_percent(f.colour, emphasised ? 44.0f : 24.0f));
  painter.line_segment({left, yv}, {right, yv}, {emphasised ? 2.2f : 1.5f, f.colour});
  const ui::Vec2 dot{(left + right) / 2.0f, yv};
  painter.circle(dot, emphasised ? 4.4f : 3.0f, f.colour, {});
  if (emphasised) painter.circle(dot, 4.4f, {}, {1.0f, f.theme.background});
  if (f.active && f.active->anchor == n.id) {
    // The label shows the anchor's value and, when several notes are dragged, their number. It is
    // kept 8 points below the lane's top so that a high value does not push it out of view.
    std::string text = format(kind, c);
    if (f.active->start_values.size() >= 2)
      text += fmt::format(" ({})", f.active->start_values.size());
    painter.text({dot.x, std::fmax(yv - 11.0f, g.lane.min.y + 8.0f)}, ui::Align2::center_center(),
                 text, ui::FontId{10.0f, "monospace"}, f.theme.text);
  }
}

// The default line, the range labels, every note's bar, the playhead and the frame.
void paint_lane(const ui::Painter& painter, const ExpressionLane& lane_view, const LaneFrame& f) {
  const LaneGeometry& g = f.g;
  const Theme& theme = f.theme;
  const ui::Rect lane = g.lane;
  painter.line_segment({g.x0, f.y_def}, {g.x1, f.y_def}, {1.0f, at_percent(theme.border, 85.0f)});
  const ui::FontId label_font{9.0f, "monospace"};
  painter.text({g.x0 + 8.0f, g.plot.min.y}, ui::Align2::left_top(), range_top(lane_view.kind),
               label_font, theme.text_muted);
  painter.text({g.x0 + 8.0f, g.plot.max.y}, {ui::Align::min, ui::Align::max},
               range_bottom(lane_view.kind), label_font, theme.text_muted);

  // The first entry of each dragged note, found in constant time while every note is
  // dragged.
  std::unordered_map<NoteId, float> dragged_values;
  if (f.active) {
    dragged_values.reserve(f.active->start_values.size());
    for (const NoteValue& s : f.active->start_values) dragged_values.try_emplace(s.id, s.value);
  }
  for (const CanvasNote& n : lane_view.notes)
    paint_note_bar(painter, lane_view, f, n, dragged_values);

  const float xp = g.x_of(lane_view.playhead);
  // Drawn only within the plot, so a playhead outside the visible time does not cross the key
  // column.
  if (g.x0 <= xp && xp <= g.x1)
    painter.line_segment(
        {xp, lane.min.y}, {xp, lane.max.y},
        {1.2f, at_percent(theme.dark ? rgb(241, 245, 249) : rgb(30, 41, 59), 90.0f)});
  painter.rect_stroke(lane, {}, {1.0f, at_percent(theme.border, 50.0f)}, ui::StrokeKind::inside);
}

}  // namespace

// Returns a changed copy and leaves this lane as it was. NaN and negative times become 0.
ExpressionLane ExpressionLane::with_playhead(double seconds) const {
  ExpressionLane l = *this;
  l.playhead = seconds == seconds ? std::fmax(seconds, 0.0) : 0.0;
  return l;
}

std::vector<LaneEvent> ExpressionLane::show(ui::Ui& ui) const {
  ui::Context& ctx = ui.ctx();
  LaneFrame f;
  f.theme = Theme::for_ui(ui);
  // Taken before this pass adds its own events, which keeps the order; the id must match the one
  // given to carry_events below.
  f.events = take_carried_events<LaneEvent>(ctx, base_id.with("carried-events"));
  const ui::Vec2 avail = ui.available_size();
  const ui::Rect lane =
      ui.allocate_space({std::fmax(avail.x, 180.0f), clamp_value(avail.y, 84.0f, 200.0f)});
  const ui::Painter painter = ui.painter().with_clip_rect(lane);
  f.g = lane_geometry(*this, lane);
  f.y_def = f.g.y_of(property_default(kind));
  f.colour = property_colour(kind, f.theme.dark);

  painter.rect_filled(lane, {}, f.theme.dark ? rgb(16, 17, 23) : rgb(245, 247, 251));
  painter.line_segment({f.g.x0, lane.min.y}, {f.g.x0, lane.max.y}, {1.0f, f.theme.border});
  show_mode_tabs(ui, *this, f);

  // The sensitive area is the full height of the lane, so a press in the 10 points above or below
  // the plot counts and gives the range's end value.
  const ui::Response plot = ui.interact({{f.g.x0, lane.min.y}, {f.g.x1, lane.max.y}},
                                        base_id.with("plot"), ui::Sense::click_and_drag());
  f.drag_id = base_id.with("active-lane-drag");
  handle_plot_input(ctx, *this, plot, f);

  // The bars of every note in view, the same from frame to frame while nothing is
  // edited: kept tessellated while they are. (The range labels are painted here, after
  // the plot's input, so that they share the bars' mesh.)
  painter.retained(base_id.with("lane-paint"),
                   [&](const ui::Painter& retained) { paint_lane(retained, *this, f); });
  // Has to come before the return, which moves the events out.
  carry_events(ctx, base_id.with("carried-events"), f.events);
  return std::move(f.events);
}

}  // namespace ostrel::pitch
