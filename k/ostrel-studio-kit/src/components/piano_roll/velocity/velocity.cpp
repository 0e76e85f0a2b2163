/*
 * Draws a velocity lane with a stem at each visible note's start, and turns presses, drags and
 * clicks on stems into RollEvents. show_velocity_lane works in a fixed order: layout, collapse
 * toggle, header, pointer work, painting, so the stems can show a delta computed in the same
 * frame. A drag lives between frames in PianoRollState, and a group drag also keeps a copy of the
 * selection in the context's memory. The notes themselves are not changed here: dragged values are
 * only painted until the release queues a change for the caller.
 */
#include "ostrel/studio/piano_roll/velocity.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "../quad.h"
#include "base/saturate.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/studio/piano_roll/ruler.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr float kInset = 6.0f;         // points between the value area and the row edges
constexpr float kReach = 6.0f;         // points a stem can be picked from
constexpr float kScaleHeight = 58.0f;  // a lane this tall shows the 127 / 1 scale
constexpr Icon kCollapsedIcon = Icon::ChevronRight;
constexpr Icon kExpandedIcon = Icon::ChevronDown;

using IdSetCopy = std::shared_ptr<const NoteIdSet>;

// Velocity 0 is raised to 1, so stems and drag limits work on one range, 1 to 127.
std::uint8_t clamp_velocity(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 1, 127));
}

// Two or more notes are needed; a selection without a set counts as not multiple.
bool multi(const NoteSelection& s) {
  return s.set() && s.set()->size() > 1;
}

// Stems collected for one painter: drawn directly, or per pixel column when dense.
class StemPainter {
 public:
  // k is the number of columns per point, so column c stands at left + c / k. The columns are
  // allocated only in dense mode.
  StemPainter(bool dense, std::size_t columns, float left, float k, float top, float bottom)
      : dense_(dense), left_(left), k_(k), top_(top), bottom_(bottom) {
    if (dense_) columns_.resize(columns);
  }
  // Dense mode draws nothing yet and only sets the velocity's bit in the stem's column, so equal
  // notes in one column cost a single mark. With k 2 and a stem 10.2 points from the left, the
  // column is round(20.4) = 20.
  void add(float x, std::uint8_t velocity, ui::Color32 colour) {
    if (!dense_) {
      stem(x, velocity, colour);
      return;
    }
    const double c = std::round(static_cast<double>(x - left_) * k_);
    // A negative or NaN position goes to column 0 before the cast; one past the last column is
    // dropped on the next line.
    const auto column = c > 0.0 ? base::saturating_cast<std::size_t>(c) : std::size_t{0};
    if (column >= columns_.size()) return;
    columns_[column].set(clamp_velocity(velocity));
  }
  // The per-column stems of a dense lane, in one colour per velocity set.
  void finish(const std::function<ui::Color32(std::uint8_t)>& colour_of) {
    // Outside dense mode add has already put its quads in the mesh.
    if (!dense_) return;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const auto& set = columns_[c];
      if (set.none()) continue;
      const float x = left_ + static_cast<float>(c) / k_;
      // The search down from 127 must end, because the set is not empty and add stores only 1 to
      // 127.
      int highest = 127;
      while (!set.test(static_cast<std::size_t>(highest))) --highest;
      const float yh = velocity_y(static_cast<std::uint8_t>(highest), top_, bottom_);
      // One stem up to the highest velocity covers the shorter ones, and each distinct value then
      // gets its own cap: 40, 90 and 90 give one stem and two caps.
      add_quad(mesh_, {{x - 0.8f, yh}, {x + 0.8f, bottom_}},
               colour_of(static_cast<std::uint8_t>(highest)));
      for (int v = 1; v <= 127; ++v) {
        if (!set.test(static_cast<std::size_t>(v))) continue;
        const float y = velocity_y(static_cast<std::uint8_t>(v), top_, bottom_);
        add_quad(mesh_, {{x - 3.0f, y - 1.5f}, {x + 3.0f, y + 1.5f}},
                 colour_of(static_cast<std::uint8_t>(v)));
      }
    }
  }
  // Moves the mesh out, so it is meant to be called once, after finish. An empty mesh adds no
  // shape.
  void paint(const ui::Painter& painter) {
    if (!mesh_.is_empty()) painter.add(ui::MeshShape{std::make_shared<ui::Mesh>(std::move(mesh_))});
  }

 private:
  // The stem is 1.6 points wide and runs from the value to the bottom; the cap is 6 by 3 points,
  // centred on the value.
  void stem(float x, std::uint8_t velocity, ui::Color32 colour) {
    const float y = velocity_y(velocity, top_, bottom_);
    add_quad(mesh_, {{x - 0.8f, y}, {x + 0.8f, bottom_}}, colour);
    add_quad(mesh_, {{x - 3.0f, y - 1.5f}, {x + 3.0f, y + 1.5f}}, colour);
  }
  bool dense_;
  float left_, k_, top_, bottom_;
  // 128 bits let the velocity itself be the index; bit 0 stays unset because add clamps to 1.
  std::vector<std::bitset<128>> columns_;
  ui::Mesh mesh_;
};

}  // namespace

// A linear scale with 1 at the bottom and 127 at the top: in an area 126 points high, velocity 64
// sits 63 points up. Velocity 0 shares the place of 1, and anything above 127 that of 127.
float velocity_y(std::uint8_t velocity, float top, float bottom) {
  const float v = static_cast<float>(std::clamp(static_cast<int>(velocity) - 1, 0, 126));
  return bottom - (bottom - top) * v / 126.0f;
}

namespace {

// Where the lane's parts sit: the units cell at the left, the stems' strip, the value
// area within it, and the strip's time axis.
struct LaneLayout {
  ui::Rect row, cell, strip;
  float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f, middle = 0.0f;
  float vt = 0.0f, vb = 0.0f;  // the value area's top (127) and bottom (1)
  float strip_width = 0.0f;
  // Borrowed from the caller, so the viewport must outlive the layout; x_of and time_of read
  // through it.
  const RollViewport* view = nullptr;

  // The inverse of time_of. With the strip at x 50, 200 points wide, and a view from 10 to 20,
  // time 15 lands at 150. The view span must not be zero.
  float x_of(double t) const {
    return strip.min.x + strip_width * static_cast<float>((t - view->view_start) / view->view_span);
  }
  double time_of(float x) const {
    return view->view_start + static_cast<double>(x - strip.min.x) / strip_width * view->view_span;
  }
};

LaneLayout lane_layout(const ui::Rect& row, const VelocityLaneInput& in, const RollViewport& view) {
  LaneLayout l;
  l.row = row;
  l.x0 = row.min.x;
  l.x1 = row.max.x;
  l.y0 = row.min.y;
  l.y1 = row.max.y;
  l.middle = (l.y0 + l.y1) * 0.5f;
  l.cell = ui::Rect{{l.x0, l.y0}, {l.x0 + in.gutter_width, l.y1}};
  // The strip is at least 40 points wide even when the row is too narrow for it, so time_of has a
  // width to divide by.
  l.strip =
      ui::Rect{{l.cell.max.x, l.y0}, {std::max(l.x1 - in.right_inset, l.cell.max.x + 40.0f), l.y1}};
  // Caps reach 1.5 points beyond their value, so the inset keeps those at 127 and 1 inside the
  // strip.
  l.vt = l.strip.min.y + kInset;
  l.vb = l.strip.max.y - kInset;
  l.strip_width = l.strip.width();
  l.view = &view;
  return l;
}

// The collapse toggle: the whole row while collapsed, else the units cell.
void show_collapse_toggle(ui::Ui& ui, const VelocityLaneInput& in, PianoRollState& state,
                          const LaneLayout& l, base::Language language) {
  ui::Context& ctx = ui.ctx();
  // A collapsed lane has no stems that need the pointer, so the whole row can open it again. An
  // open one leaves the strip to the stems.
  const ui::Response toggle =
      ui.interact(state.velocity_collapsed ? l.row : l.cell, in.widget_id.with("velocity-toggle"),
                  ui::Sense::click_only());
  const std::string_view tip =
      kit_text(language, state.velocity_collapsed ? "roll.show_velocity" : "roll.hide_velocity");
  if (toggle.hovered) {
    ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(toggle, tip);
  }
  // The description gives the same text as the tooltip, naming what a click will do and not the
  // present state.
  describe(toggle, [&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = std::string(tip);
    return info;
  });
  // This runs before the header is painted, so the header shows the new state at once. The tip was
  // chosen before the flip, and the repaint brings it up to date. A drag cannot go on in a lane
  // that has just opened or closed.
  if (toggle.clicked()) {
    state.velocity_collapsed = !state.velocity_collapsed;
    state.velocity_drag = VelocityDrag::None;
    ctx.request_repaint();
  }
}

// The row's background and its title in the units cell; true when the lane is collapsed
// and shows nothing more.
bool paint_lane_header(ui::Ui& ui, const VelocityLaneInput& in, PianoRollState& state,
                       const LaneLayout& l, const ui::Painter& painter, const Theme& theme,
                       base::Language language, const ui::Id& group_id) {
  painter.rect_filled(l.row, {}, theme.surface);
  painter.line_segment({l.x0, l.y0}, {l.x1, l.y0}, {1.0f, theme.border});
  const ui::FontId label_font{10.0f, std::string(ui::kProportionalFamily)};
  const std::string_view title = kit_text(language, "roll.velocity");
  // A lane that cannot collapse ignores the stored collapsed flag, centres its title and has no
  // arrow.
  if (!in.velocity_collapsible) {
    painter.text(l.cell.center(), ui::Align2::center_center(), title, label_font, theme.text);
    return false;
  }
  const ui::Vec2 c{l.cell.max.x - 6.0f, l.middle};
  paint_icon(state.velocity_collapsed ? kCollapsedIcon : kExpandedIcon, painter,
             {c - ui::Vec2{5, 5}, c + ui::Vec2{5, 5}}, theme.text_muted);
  painter.text({l.x0 + 6.0f, l.middle}, {ui::Align::min, ui::Align::center}, title, label_font,
               theme.text);
  if (!state.velocity_collapsed) return false;
  // show_velocity_lane returns right after this, before the code that would otherwise end the drag
  // and drop the stored selection, so both are cleared here.
  state.velocity_drag = VelocityDrag::None;
  ui.ctx().memory().remove<IdSetCopy>(group_id);
  return true;
}

struct StemHover {
  RollNote note;
  // Squared, in points: enough to compare stems, with no root to take.
  float distance = 0.0f;
  bool selected = false;
};

// The stem nearest to `p` within reach, a selected one winning a tie.
std::optional<StemHover> stem_at(const VelocityLaneInput& in, const LaneLayout& l, ui::Vec2 p) {
  std::optional<StemHover> best;
  // The query covers the reach on both sides of the pointer in time. A stem stands at the note's
  // start, so its distance is checked again for each note reported.
  in.notes.for_each_in(
      {l.time_of(p.x - kReach), l.time_of(p.x + kReach), 0, 127}, [&](const RollNote& n) {
        const float dx = l.x_of(n.start) - p.x;
        const float dy = velocity_y(n.velocity, l.vt, l.vb) - p.y;
        // A stem can be picked from 6 points above its value all the way down, so a press low on
        // it still counts. The vertical distance still weighs in, so of several stems at one x the
        // one whose value is nearest the pointer wins.
        if (std::abs(dx) > kReach || p.y < velocity_y(n.velocity, l.vt, l.vb) - kReach) return;
        const float d = dx * dx + dy * dy;
        const bool selected = in.selection.contains(n.id);
        if (!best || d < best->distance || (d == best->distance && selected && !best->selected))
          best = StemHover{n, d, selected};
      });
  return best;
}

// A press on a stem anchors a drag: of the selected group when the stem is in it, with
// the group's velocity range, else of that note alone.
void begin_velocity_drag(ui::Context& ctx, const VelocityLaneInput& in, PianoRollState& state,
                         const LaneLayout& l, const ui::LayerTransform& transform,
                         const ui::Id& group_id) {
  // press_origin is dereferenced unchecked, so the caller must know that it is set. The inverse
  // transform brings it into the coordinates the layout uses.
  const ui::Vec2 press = transform.invert(*ctx.input().pointer.press_origin);
  const auto anchor = stem_at(in, l, press);
  if (!anchor) return;
  const RollNote& a = anchor->note;
  if (in.selection.is_group_with(a.id)) {
    // The range starts reversed so that the first note sets both ends. The extremes later limit
    // the one delta that all the notes share.
    int lo = 127, hi = 1;
    in.notes.for_each_selected(in.selection, [&](const RollNote& n) {
      lo = std::min<int>(lo, clamp_velocity(n.velocity));
      hi = std::max<int>(hi, clamp_velocity(n.velocity));
    });
    state.velocity_group_min = static_cast<std::uint8_t>(lo);
    state.velocity_group_max = static_cast<std::uint8_t>(hi);
    // A copy of the ids, not a link to the live selection: check_velocity_drag compares the two on
    // later frames to notice a change.
    ctx.memory().write(group_id, IdSetCopy(std::make_shared<const NoteIdSet>(*in.selection.set())));
    state.velocity_drag = VelocityDrag::Group;
  } else {
    state.velocity_group_min = state.velocity_group_max = clamp_velocity(a.velocity);
    // A copy left from an earlier group drag would make check_velocity_drag judge this drag as a
    // group's.
    ctx.memory().remove<IdSetCopy>(group_id);
    state.velocity_drag = VelocityDrag::Single;
  }
  state.velocity_anchor = a.id;
  // The press height and the starting value stay fixed for the whole drag, so each frame measures
  // from the press and rounding does not add up.
  state.velocity_press_y = press.y;
  state.velocity_anchor_value = clamp_velocity(a.velocity);
}

// A drag ends when editing stops, the selection it began with changes, or on Escape.
void check_velocity_drag(ui::Context& ctx, const VelocityLaneInput& in, PianoRollState& state,
                         bool editing, const ui::Id& group_id) {
  const IdSetCopy copy = ctx.memory().read<IdSetCopy>(group_id).value_or(nullptr);
  if (state.velocity_drag == VelocityDrag::None) return;
  if (!editing) {
    state.velocity_drag = VelocityDrag::None;
    return;
  }
  // A stored copy marks a group drag, which holds while the anchor is in a group and the ids are
  // equal. Without a copy the drag is of one note and ends if that note joins a group. The group
  // test comes first, so the set is dereferenced only when it passes.
  const bool still_valid =
      copy ? (in.selection.is_group_with(state.velocity_anchor) && *in.selection.set() == *copy)
           : !in.selection.is_group_with(state.velocity_anchor);
  if (!still_valid) state.velocity_drag = VelocityDrag::None;
  // Escape is consumed only when a drag was running in an editing lane; otherwise the key is left
  // for other users of the input.
  if (ctx.input_mut().consume_key_presses(ui::Key::escape) != 0)
    state.velocity_drag = VelocityDrag::None;
}

// The delta of the drag, from the release position when the button came up this frame,
// kept within what the dragged notes can take.
int velocity_drag_delta(const ui::InputState& input, const PianoRollState& state,
                        const LaneLayout& l, const ui::LayerTransform& transform,
                        std::optional<ui::Vec2> pointer) {
  std::optional<ui::Vec2> release;
  // Searched from the newest event back, so the last release counts if there were several in one
  // frame.
  for (auto it = input.events.rbegin(); it != input.events.rend(); ++it)
    if (it->kind == ui::EventKind::pointer_button && !it->pressed &&
        it->button == ui::PointerButton::primary) {
      release = transform.invert(it->pos);
      break;
    }
  int delta = 0;
  const float value_height = l.vb - l.vt;
  // A lane 12 points high or less has no value area after the two insets. The delta then stays 0
  // and the division is never reached.
  if (state.velocity_drag != VelocityDrag::None && value_height > 0.0f &&
      std::isfinite(value_height)) {
    const std::optional<ui::Vec2> at = release ? release : pointer;
    if (at) {
      // Screen y grows downwards, so moving up raises the velocity: 10 points up in an area of 63
      // gives 10 * 126 / 63 = 20. Saturating to 16 bits fits the type the change event carries.
      delta = base::saturating_round<std::int16_t>((state.velocity_press_y - at->y) * 126.0f /
                                                   value_height);
      // A group running from 40 to 100 may move by -39 to 27. It stops as a whole at either end,
      // so the differences between its notes survive.
      const int lo = 1 - std::max<int>(state.velocity_group_min, 1);
      const int hi = 127 - std::clamp<int>(state.velocity_group_max, 1, 127);
      delta = std::clamp(delta, lo, hi);
    }
  }
  return delta;
}

// What the pointer work of the frame leaves for painting.
struct LaneDrag {
  bool dragging = false;
  bool group = false;
  int delta = 0;
  std::optional<int> shown_value;  // the value text
};

// Clicks select and audition a stem; the end of a drag sends the velocity change.
LaneDrag finish_velocity_pointer(ui::Ui& ui, const VelocityLaneInput& in, PianoRollState& state,
                                 const ui::Response& stems, const std::optional<StemHover>& hovered,
                                 int delta, std::vector<RollEvent>& events) {
  const ui::InputState& input = ui.ctx().input();
  const ui::PointerButton primary = ui::PointerButton::primary;
  // Either signal ends the drag. A release that counts as a click is left out, because the click
  // branch below answers it with a selection and an audition.
  const bool release_frame = stems.drag_stopped_by(primary) ||
                             (input.pointer.button_released(primary) && !stems.clicked());
  // Dragging an unselected stem selects it, ahead of any change event in the queue. The event is
  // sent when the drag starts, and again at the release if the note is still not selected.
  if (state.velocity_drag != VelocityDrag::None && !in.selection.contains(state.velocity_anchor) &&
      ((stems.drag_started_by(primary) && input.pointer.is_down(primary)) || release_frame))
    events.push_back(RollEvent::select(state.velocity_anchor));
  if (ui.is_enabled() && input.focused && stems.clicked() && hovered) {
    // Shift toggles a stem only when several notes are already selected; otherwise the click
    // selects the note and auditions it.
    if (multi(in.selection) && input.modifiers.shift) {
      events.push_back(RollEvent::toggle_select(hovered->note.id));
    } else {
      events.push_back(RollEvent::select(hovered->note.id));
      events.push_back(RollEvent::audition_note(hovered->note.pitch, hovered->note.velocity));
    }
  }
  LaneDrag out;
  out.delta = delta;
  // Read before the release clears the state below, so the frame of the release still shows the
  // anchor at its dragged value.
  out.dragging = state.velocity_drag != VelocityDrag::None;
  if (out.dragging) out.shown_value = std::clamp<int>(state.velocity_anchor_value + delta, 1, 127);
  if (release_frame) {
    // A drag that ends with no change sends nothing. The event carries the anchor and a delta, not
    // final values; as it is only queued, the audition has to work out the new velocity itself.
    if (out.dragging && delta != 0) {
      events.push_back(
          RollEvent::change_velocity(state.velocity_anchor, static_cast<std::int16_t>(delta)));
      if (const auto anchor = in.notes.find(state.velocity_anchor))
        events.push_back(RollEvent::audition_note(
            anchor->pitch, clamp_velocity(state.velocity_anchor_value + delta)));
    }
    state.velocity_drag = VelocityDrag::None;
  } else if (out.dragging && !input.pointer.is_down(primary)) {
    // The release of a plain click ends up here: the drag is dropped without a change event.
    state.velocity_drag = VelocityDrag::None;
  }
  out.group = out.dragging && state.velocity_drag == VelocityDrag::Group;
  return out;
}

// The strip's edge, the 127 / 1 scale, the time grid's ticks, the middle line and the
// value text.
void paint_lane_grid(const VelocityLaneInput& in, const PianoRollState& state, const LaneLayout& l,
                     const ui::Painter& painter, const Theme& theme, float lane_height,
                     std::optional<int> shown_value) {
  const ui::Rect& strip = l.strip;
  painter.line_segment({strip.min.x, l.y0}, {strip.min.x, l.y1}, {1.0f, theme.border});
  if (lane_height >= kScaleHeight) {
    const ui::FontId scale{9.0f, std::string(ui::kMonospaceFamily)};
    painter.text({l.cell.max.x - 6.0f, l.vt + 3.0f}, {ui::Align::max, ui::Align::center}, "127",
                 scale, theme.text_muted);
    painter.text({l.cell.max.x - 6.0f, l.vb - 3.0f}, {ui::Align::max, ui::Align::center}, "1",
                 scale, theme.text_muted);
  }
  // Built from the strip and the viewport, so the ticks share the time axis that x_of uses.
  RollGeometry lane_geometry;
  lane_geometry.grid_rect = strip;
  lane_geometry.view_start = l.view->view_start;
  lane_geometry.view_span = l.view->view_span;
  lane_geometry.duration = l.view->duration;
  lane_geometry.beat_origin = in.beat_origin;
  // Beat ticks need either a beat origin above 0 with snapping on, or the show_beats setting.
  const bool beats = (in.beat_origin > 0.0 && state.snap != SnapGrid::Off) || state.show_beats;
  const TimeGrid grid = time_grid(beats, lane_geometry, state.tempo_bpm, state.snap);
  grid.for_each_tick([&](double t) {
    const float x = l.x_of(t);
    // One point of slack keeps a tick that falls on the strip's very edge.
    if (x < strip.min.x - 1.0f || x > strip.max.x + 1.0f) return;
    painter.line_segment({x, l.vt}, {x, l.vb}, {1.0f, theme.border});
  });
  painter.line_segment({strip.min.x, (l.vt + l.vb) * 0.5f}, {strip.max.x, (l.vt + l.vb) * 0.5f},
                       {1.0f, theme.border});
  if (shown_value)
    painter.text({l.cell.center().x, l.middle + 13.0f}, ui::Align2::center_center(),
                 std::to_string(*shown_value), ui::FontId{10.0f, std::string(ui::kMonospaceFamily)},
                 theme.text_muted);
}

// The stems in view, the selected, hovered and dragged ones lit, the dragged ones at
// their new value.
void paint_stems(ui::Ui& ui, const VelocityLaneInput& in, const PianoRollState& state,
                 const LaneLayout& l, const Theme& theme, const LaneDrag& drag,
                 const std::optional<StemHover>& hovered) {
  const RollViewport& view = *l.view;
  const ui::Rect& strip = l.strip;
  // At least one column per point, even when the scale is below 1.
  const float k = std::max(ui.ctx().pixels_per_point(), 1.0f);
  const auto columns =
      static_cast<std::size_t>(std::max(std::ceil(static_cast<double>(l.strip_width) * k), 1.0));
  // The notes in view are estimated from the average density: 9000 notes over a duration of 300,
  // with 100 in view, make 3000. With 900 columns the limit is 2700, so that lane is dense.
  const bool dense = static_cast<double>(in.notes.size()) * view.view_span / view.duration >
                     3.0 * static_cast<double>(columns);
  // Lit stems get a painter of their own, so they can be laid over all the normal ones whatever
  // order the notes come in.
  StemPainter normal(dense, columns, strip.min.x, k, l.vt, l.vb);
  StemPainter highlight(dense, columns, strip.min.x, k, l.vt, l.vb);
  auto normal_colour = [&](std::uint8_t v) {
    return in.velocity_colors ? velocity_colour(v, theme.dark) : theme.text_muted;
  };
  const ui::Color32 highlight_colour = in.velocity_colors ? theme.text : theme.accent;
  const double view_end = view.view_start + view.view_span;
  in.notes.for_each_in({view.view_start, view_end, 0, 127}, [&](const RollNote& n) {
    // A note that overlaps the view but starts outside it has no stem here. The negated form also
    // drops a NaN start.
    if (!(n.start >= view.view_start && n.start <= view_end)) return;
    const bool dragged = drag.dragging && (n.id == state.velocity_anchor ||
                                           (drag.group && in.selection.contains(n.id)));
    // The sum is made as an int and clamped before it is narrowed, so it cannot wrap around in
    // eight bits.
    const std::uint8_t v =
        dragged ? clamp_velocity(static_cast<int>(n.velocity) + drag.delta) : n.velocity;
    const bool lit =
        in.selection.contains(n.id) || (hovered && hovered->note.id == n.id) || dragged;
    if (lit)
      highlight.add(l.x_of(n.start), v, highlight_colour);
    else
      normal.add(l.x_of(n.start), v, normal_colour(v));
  });
  // finish has to come before paint, since it is what fills the mesh of a dense lane.
  normal.finish(normal_colour);
  highlight.finish([&](std::uint8_t) { return highlight_colour; });
  // Clipping to the strip keeps caps near its left edge from spilling into the units cell.
  const ui::Painter stem_painter = ui.painter().with_clip_rect(strip);
  normal.paint(stem_painter);
  highlight.paint(stem_painter);
}

}  // namespace

void show_velocity_lane(ui::Ui& ui, const VelocityLaneInput& in, PianoRollState& state,
                        const RollViewport& view, float lane_height,
                        std::vector<RollEvent>& events) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  const base::Language language = active_language(ctx);
  const Theme theme = Theme::for_ui(ui);
  // The row takes at least 120 points of width, and a negative height counts as 0.
  const ui::Rect row =
      ui.allocate_space({std::max(ui.available_size().x, 120.0f), std::max(lane_height, 0.0f)});
  const LaneLayout l = lane_layout(row, in, view);
  // Both ids derive from the widget's id, so rolls with different ids keep separate drags and
  // stored selections.
  const ui::Id stems_id = in.widget_id.with("velocity-stems");
  const ui::Id group_id = stems_id.with("drag-group");

  if (in.velocity_collapsible) show_collapse_toggle(ui, in, state, l, language);
  const ui::Painter painter = ui.painter().with_clip_rect(row);
  if (paint_lane_header(ui, in, state, l, painter, theme, language, group_id)) return;

  // Stems: hover, drags, clicks.
  const ui::Response stems = ui.interact(l.strip, stems_id, ui::Sense{.click = true, .drag = true});
  // Dragging needs an editable, enabled lane in a focused window. A read-only lane still answers
  // clicks, because that test in finish_velocity_pointer does not ask for editable.
  const bool editing = in.editable && ui.is_enabled() && input.focused;
  const std::optional<ui::Vec2> pointer = stems.interact_pointer_pos;
  const std::optional<StemHover> hovered = pointer ? stem_at(in, l, *pointer) : std::nullopt;
  const ui::PointerButton primary = ui::PointerButton::primary;
  const ui::LayerTransform transform = ctx.layer_transform(ui.layer_id());

  // The order from here matters: a press starts the drag, the check may cancel it, the delta is
  // measured for what remains, and only then are events queued and the drag ended.
  if (editing && stems.pressed && input.pointer.button_pressed(primary) &&
      input.pointer.press_origin)
    begin_velocity_drag(ctx, in, state, l, transform, group_id);
  check_velocity_drag(ctx, in, state, editing, group_id);
  const int delta = velocity_drag_delta(input, state, l, transform, pointer);
  LaneDrag drag = finish_velocity_pointer(ui, in, state, stems, hovered, delta, events);
  // Whichever step ended the drag, its stored selection is removed here, so none is left for the
  // next one.
  if (state.velocity_drag == VelocityDrag::None) ctx.memory().remove<IdSetCopy>(group_id);
  if (editing && (state.velocity_drag != VelocityDrag::None || hovered))
    ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
  // During a drag the dragged value takes precedence over that of the stem under the pointer.
  if (!drag.shown_value && hovered) drag.shown_value = hovered->note.velocity;

  paint_lane_grid(in, state, l, painter, theme, lane_height, drag.shown_value);
  paint_stems(ui, in, state, l, theme, drag, hovered);
  const double view_end = view.view_start + view.view_span;
  // Painted last so that it lies over the stems, across the row's full height. A playhead outside
  // the view, or NaN, draws nothing.
  if (view.view_start <= in.playhead && in.playhead <= view_end) {
    const float x = l.x_of(in.playhead);
    painter.line_segment({x, l.y0}, {x, l.y1}, {1.0f, theme.accent});
  }
}

}  // namespace ostrel::studio
