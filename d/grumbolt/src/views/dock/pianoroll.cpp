// The piano-roll dock: layout, hit tests, wheel and pointer gestures.

#include "views/dock/pianoroll.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "grumbolt/domain/note/note_edits.h"
#include "ui/context.h"
#include "views/dock/rollpaint.h"

namespace grumbolt {
namespace {

// At a height of 200 the lane gets 54 points. The limits below take over under about 156 and above
// about 222.
constexpr float kGridShare = 0.27f;  // of the dock's height for the velocity lane
constexpr float kMinVelocityLane = 42.0f;
constexpr float kMaxVelocityLane = 60.0f;
constexpr std::int32_t kEmptyRows = 16;
constexpr std::int32_t kMinRowSpan = 13;  // high - low: 14 rows
constexpr float kMaxNoteHeight = 15.0f;
constexpr float kHitSlackX = 3.0f;
constexpr float kHitSlackY = 2.0f;
constexpr double kWheelPanSpeed = 1.6;
constexpr float kMarqueeClick = 4.0f;  // a marquee no larger than this is a click
constexpr std::uint16_t kMinNoteMs = 160;
// The velocity a lane position gives: 16 at the bottom margin, 127 at the top.
constexpr double kMinVelocity = 16.0;
// Added to the minimum of 16, this reaches 127, the highest MIDI velocity.
constexpr double kVelocityRange = 111.0;
constexpr float kLaneBottomMargin = 4.0f;
constexpr float kLaneHeightLess = 10.0f;
constexpr float kMinLaneTravel = 8.0f;

float clamped_zoom(float zoom) {
  // A zoom that is not a number acts as 1, like any value below it.
  return zoom >= kMaxZoom ? kMaxZoom : zoom >= kMinZoom ? zoom : kMinZoom;
}

float clamp01(float v) {
  return v >= 1.0f ? 1.0f : v > 0.0f ? v : 0.0f;  // NaN: 0
}

// Any one of the three keys means that a click or marquee adds to the selection instead of
// replacing it.
bool shift_or_ctrl(const ui::Modifiers& m) {
  return m.shift || m.ctrl || m.command;
}

// The latest start at which the visible span still ends at the end of the axis: 8000 ms with a
// span of 2000 allows 6000. If the span covers everything, the result is 0.
std::uint64_t last_scroll(const RollLayout& l) {
  return base::saturating_sub(l.end_ms, l.span_ms);
}

std::uint64_t scroll_by(const RollLayout& l, double moved_ms) {
  // The sum is made in floating point so that it may go below zero before the clamp, where
  // unsigned arithmetic would wrap: 500 moved by -800 gives 0.
  const double start = std::clamp(static_cast<double>(l.scroll_ms) + std::round(moved_ms), 0.0,
                                  static_cast<double>(last_scroll(l)));
  return base::saturating_cast<std::uint64_t>(start);
}

double grid_step(const TimelineInput& in) {
  return grid_step_ms(in.grid, in.tempo.has_value(), in.tempo.value_or(0.0f)).step_ms;
}

// A drag may run up or to the left, so the corners are sorted to give a rectangle with positive
// sides.
ui::Rect spanned(ui::Vec2 a, ui::Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

ui::Vec2 clamp_into(ui::Vec2 p, const ui::Rect& r) {
  return {std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
}

// The distance is zero inside the rectangle. A point 3 to the right and 4 below its corner is 5
// away.
float distance_to(const ui::Rect& r, ui::Vec2 p) {
  const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
  const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
  return std::hypot(dx, dy);
}

std::pair<std::int32_t, std::int32_t> pitch_rows(const TimelineInput& in, std::int32_t range_low,
                                                 std::int32_t range_high) {
  // Without notes the view shows 16 rows from the bottom of the tuning's range.
  std::int32_t low = range_low, high = range_low + kEmptyRows - 1;
  if (!in.notes.empty()) {
    const auto [lo, hi] = std::minmax_element(
        in.notes.begin(), in.notes.end(),
        [](const EditorNote& a, const EditorNote& b) { return a.pitch < b.pitch; });
    // One spare row is left beyond the lowest and highest note, as far as the range allows.
    low = std::max(lo->pitch - 1, range_low);
    high = std::min(hi->pitch + 1, range_high);
  }
  // At least 14 rows where the range allows: upward first, then downward.
  while (high - low < kMinRowSpan) {
    // Notes from 40 to 45 in a range of 28 to 67 start as rows 39 to 46, and the top then rises to
    // 52 to give 14 rows. The loop ends early once both ends have reached the range.
    if (high < range_high)
      ++high;
    else if (low > range_low)
      --low;
    else
      break;
  }
  return {low, high};
}

}  // namespace

RollLayout RollLayout::compute(ui::Rect r, const TimelineInput& in) {
  RollLayout l;
  l.rect = r;
  const float top = r.min.y, bottom = r.max.y, left = r.min.x, right = r.max.x;
  float grid_bottom =
      bottom - std::clamp(kGridShare * (bottom - top), kMinVelocityLane, kMaxVelocityLane);
  const float min_grid_bottom = top + kRollRulerHeight + kRollMinGridHeight;
  // A low dock takes the room from the velocity lane, not from the grid. The negated comparison
  // also replaces a value that is not a number.
  if (!(grid_bottom >= min_grid_bottom)) grid_bottom = min_grid_bottom;
  const float keys_right = left + kRollKeyboardWidth;
  // The keyboard rectangle runs the full height, past the ruler and the velocity lane, so key hits
  // need the narrower test in on_keys.
  l.keyboard = {{left, top}, {keys_right, bottom}};
  l.ruler = {{keys_right, top}, {right, top + kRollRulerHeight}};
  l.grid = {{keys_right, top + kRollRulerHeight}, {right, grid_bottom}};
  l.velocity = {{keys_right, grid_bottom}, {right, bottom}};

  // A short or empty session still gets an axis of the minimum length.
  l.end_ms = std::max(in.content_end_ms, kMinTotalMs);
  l.zoom = clamped_zoom(in.zoom);
  // An axis of 60000 ms at zoom 4 asks for a span of 15000 ms, subject to the limits on the next
  // line.
  const auto span = base::saturating_round<std::uint64_t>(static_cast<double>(l.end_ms) / l.zoom);
  l.span_ms = span < kMinSpanMs ? kMinSpanMs : std::min(span, l.end_ms);
  // last_scroll reads end_ms and span_ms, so both must be set before this line. A scroll position
  // past the end is pulled back in the layout, while the input keeps its value.
  l.scroll_ms = std::min(in.scroll_ms, last_scroll(l));
  std::tie(l.range_low, l.range_high) = in.tuning.pitch_range();
  std::tie(l.low_pitch, l.high_pitch) = pitch_rows(in, l.range_low, l.range_high);
  return l;
}

std::int32_t RollLayout::rows() const {
  // The result is at least 1, which keeps row_height from dividing by zero.
  return high_pitch > low_pitch ? high_pitch - low_pitch + 1 : 1;
}

float RollLayout::row_height() const {
  return grid.height() / static_cast<float>(rows());
}

std::int32_t RollLayout::row_of(std::int32_t pitch) const {
  // Row 0 is the highest pitch. A pitch outside the view lands on the nearest edge row.
  return std::clamp(high_pitch - pitch, 0, rows() - 1);
}

std::int32_t RollLayout::pitch_at_y(float y) const {
  const float rows_down = (y - grid.min.y) / row_height();
  const auto row = std::isnan(rows_down) ? 0 : base::saturating_floor<std::int32_t>(rows_down);
  // The row may be a saturated 32-bit value, so the subtraction is done in 64 bits to avoid
  // overflow. With 52 at the top, a point 2.5 rows down is in row 2 and gives pitch 50.
  const std::int64_t pitch = static_cast<std::int64_t>(high_pitch) - row;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(pitch, low_pitch, high_pitch));
}

std::uint64_t RollLayout::time_at_x(float x) const {
  // A position left or right of the grid acts as its edge, and the width is held to at least 1 to
  // avoid dividing by zero. With scroll 2000 and span 4000, a quarter of the way across is 3000
  // ms.
  const float f = clamp01((x - grid.min.x) / std::max(grid.width(), 1.0f));
  const auto offset =
      base::saturating_round<std::uint64_t>(static_cast<double>(span_ms) * static_cast<double>(f));
  return std::min(base::saturating_add(scroll_ms, offset), end_ms);
}

float RollLayout::x_of(double ms) const {
  const double span = static_cast<double>(std::max<std::uint64_t>(span_ms, 1));
  // Unlike time_at_x this does not clamp, so a time outside the view gives a position outside the
  // grid.
  return grid.min.x +
         static_cast<float>((ms - static_cast<double>(scroll_ms)) / span * grid.width());
}

ui::Rect RollLayout::note_rect(const EditorNote& note) const {
  const float x0 = x_of(static_cast<double>(note.startMs));
  float x1 = x_of(static_cast<double>(note.endMs));
  // Very short notes are widened so that they can still be seen and grabbed. As the hit tests use
  // this rectangle, they see the widened shape too.
  if (!(x1 >= x0 + kRollMinNoteWidth)) x1 = x0 + kRollMinNoteWidth;
  const float h = row_height();
  const float cy = grid.min.y + (static_cast<float>(row_of(note.pitch)) + 0.5f) * h;
  // A note is one point lower than its row but at most 15 high: a row of 10 gives 9, a row of 20
  // gives 15. It stays centred in the row.
  const float half = std::clamp(h - 1.0f, 1.0f, kMaxNoteHeight) * 0.5f;
  return {{x0, cy - half}, {x1, cy + half}};
}

bool RollLayout::visible(const EditorNote& note) const {
  // Both ends are inclusive, so a note that just touches the edge of the view counts as visible.
  return note.endMs >= scroll_ms &&
         note.startMs <= std::min(end_ms, base::saturating_add(scroll_ms, span_ms));
}

const EditorNote* hit_test_roll_note(const RollLayout& l, ui::Vec2 p,
                                     const std::vector<EditorNote>& notes) {
  // Exact hits come first, searched from the back of the list, so the later of two overlapping
  // notes wins. The slack below applies only when no note contains the point, so it cannot take a
  // click from a note that was hit directly.
  for (auto it = notes.rbegin(); it != notes.rend(); ++it)
    if (l.visible(*it) && l.note_rect(*it).contains(p)) return &*it;
  const EditorNote* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (const EditorNote& n : notes) {
    if (!l.visible(n)) continue;
    const ui::Rect r = l.note_rect(n);
    const ui::Rect grown{{r.min.x - kHitSlackX, r.min.y - kHitSlackY},
                         {r.max.x + kHitSlackX, r.max.y + kHitSlackY}};
    if (!grown.contains(p)) continue;
    const float d = distance_to(r, p);
    if (d <= best) best = d, nearest = &n;  // a later note wins a tie
  }
  return nearest;
}

const EditorNote* find_velocity_stem(const RollLayout& l, float x,
                                     const std::vector<EditorNote>& notes) {
  const EditorNote* found = nullptr;
  float best = kStemReach;
  for (const EditorNote& n : notes) {
    if (!l.visible(n)) continue;
    const float d = std::abs(l.x_of(static_cast<double>(n.startMs)) - x);
    // The first candidate may lie exactly at the reach, and later ones must be strictly nearer. On
    // a tie the earlier note is kept, the opposite of the note hit test.
    if (found == nullptr ? d <= best : d < best) best = d, found = &n;
  }
  return found;
}

EditorSelection collect_marquee_notes(const RollLayout& l, ui::Rect r,
                                      const std::vector<EditorNote>& notes) {
  EditorSelection ids;
  for (const EditorNote& n : notes) {
    const ui::Rect nr = l.note_rect(n);
    // Touching edges count as overlap, so a marquee that just reaches a note selects it.
    if (nr.min.x <= r.max.x && r.min.x <= nr.max.x && nr.min.y <= r.max.y && r.min.y <= nr.max.y)
      ids.insert(n.id);
  }
  return ids;
}

void handle_roll_wheel(const RollLayout& l, const WheelIntent& intent,
                       std::vector<EditorCommand>& commands) {
  if (intent.kind == WheelIntent::Kind::Pan) {
    const double per_point =
        static_cast<double>(l.span_ms) / std::max(static_cast<double>(l.grid.width()), 1.0);
    // With a span of 8000 ms over 800 points, one point is 10 ms, and a wheel value of 30 moves
    // the view by -480 ms. The minus sign makes positive values go towards the start.
    commands.push_back(edit::SetScroll{scroll_by(l, intent.value * per_point * -kWheelPanSpeed)});
    return;
  }
  // The intent's value is a factor on the zoom already limited by the layout, and the product is
  // limited again.
  commands.push_back(edit::SetZoom{clamped_zoom(intent.value * l.zoom)});
}

namespace {

// Everything one frame's handlers need. The gesture g is the part that carries state from frame to
// frame; the modifiers are a copy taken when the frame is handled.
struct PointerContext {
  ui::Context& ctx;
  const RollLayout& l;
  const RollFrame& f;
  RollGesture& g;
  std::vector<EditorCommand>& commands;
  ui::Modifiers modifiers;
};

bool on_keys(const RollLayout& l, ui::Vec2 p) {
  // This leaves out the corners beside the ruler and the velocity lane. The lower bound is
  // exclusive, so the lane's first line is not a key.
  return l.keyboard.contains(p) && p.y >= l.grid.min.y && p.y < l.velocity.min.y;
}

void hover(const PointerContext& c, ui::Vec2 p) {
  ui::CursorIcon icon = ui::CursorIcon::default_;
  // The areas are tested in turn and the first match decides. Outside them the cursor is left as
  // it was.
  if (c.l.ruler.contains(p)) {
    icon = ui::CursorIcon::pointing_hand;
  } else if (on_keys(c.l, p)) {
    icon = ui::CursorIcon::pointing_hand;
    c.g.hovered_key = c.l.pitch_at_y(p.y);
  } else if (c.l.velocity.contains(p)) {
    icon = ui::CursorIcon::resize_vertical;
  } else if (c.l.grid.contains(p)) {
    icon = hit_test_roll_note(c.l, p, c.f.input.notes) ? ui::CursorIcon::grab
                                                       : ui::CursorIcon::crosshair;
  } else {
    return;
  }
  c.ctx.set_cursor_icon(icon);
}

void begin_gesture(const PointerContext& c, ui::Vec2 p) {
  RollGesture& g = c.g;
  g.press = g.current = p;
  g.delta_ms = 0;
  g.delta_pitch = 0;
  if (const EditorNote* hit = hit_test_roll_note(c.l, p, c.f.input.notes)) {
    g.drag = RollGesture::Drag::Move;
    // Grabbing a selected note moves the whole selection, while grabbing another note selects and
    // moves that one alone. The selection command is merely queued at this point, so moving_ids
    // records what the drag applies to.
    if (c.f.selection.contains(hit->id)) {
      g.moving_ids = c.f.selection;
    } else {
      g.moving_ids = {hit->id};
      c.commands.push_back(edit::SetSelection{{hit->id}});
    }
    return;
  }
  g.drag = RollGesture::Drag::Marquee;
  // The modifier is remembered from the press, so letting go of the key during the drag does not
  // change the outcome.
  g.modifier_held = shift_or_ctrl(c.modifiers);
  g.moving_ids.clear();
}

void update_move(const PointerContext& c, ui::Vec2 at) {
  const RollLayout& l = c.l;
  RollGesture& g = c.g;
  // The shift is measured from the press point every time, not summed over frames, so rounding
  // errors do not build up. The signed casts allow a drag to the left.
  auto dt = static_cast<std::int64_t>(l.time_at_x(at.x)) -
            static_cast<std::int64_t>(l.time_at_x(g.press.x));
  if (c.f.input.snap) {
    const double step = grid_step(c.f.input);
    // Snapping rounds the shift and not the note's position, so an off-grid note keeps its offset.
    // With a step of 125, a shift of 300 becomes 250.
    dt = base::saturating_round<std::int64_t>(std::round(static_cast<double>(dt) / step) * step);
  }
  std::int32_t dp = l.pitch_at_y(at.y) - l.pitch_at_y(g.press.y);
  // Every moved note stays on the axis and within the tuning's pitch range.
  for (const EditorNote& n : c.f.input.notes) {
    if (!g.moving_ids.contains(n.id)) continue;
    const auto room = static_cast<std::int64_t>(base::saturating_sub(l.end_ms, n.endMs));
    // Clamping note by note leaves the tightest limit for the group, so its spacing is kept: notes
    // starting at 100 and 400 moved by -250 both move by -100. This limit takes precedence over
    // the snap.
    dt = std::clamp(dt, -static_cast<std::int64_t>(n.startMs), room);
    // Including 0 in both bounds keeps a note that already lies outside the range from forcing a
    // move, and keeps the bounds in order.
    dp = std::clamp(dp, std::min(l.range_low - n.pitch, 0), std::max(l.range_high - n.pitch, 0));
  }
  g.delta_ms = dt;
  g.delta_pitch = dp;
}

void finish_gesture(const PointerContext& c) {
  RollGesture& g = c.g;
  if (g.drag == RollGesture::Drag::Marquee) {
    const ui::Rect r = spanned(g.press, g.current);
    // One side longer than 4 points is enough, so 3 by 5 is a marquee and 3 by 3 is a click.
    if (r.width() > kMarqueeClick || r.height() > kMarqueeClick) {
      // With a modifier the caught notes join the current selection; without one they replace it,
      // even when none were caught.
      EditorSelection ids = g.modifier_held ? c.f.selection : EditorSelection{};
      ids.merge(collect_marquee_notes(c.l, r, c.f.input.notes));
      c.commands.push_back(edit::SetSelection{std::move(ids)});
    } else {
      if (!g.modifier_held) c.commands.push_back(edit::ClearSelection{});
      // A click in empty grid moves the playhead whether or not a modifier was held.
      c.commands.push_back(edit::Seek{c.l.time_at_x(g.current.x)});
    }
  } else if (g.delta_pitch != 0 || g.delta_ms != 0) {
    // The command carries just the two shifts, not the ids, which is why begin_gesture queues a
    // selection for an unselected note. A drag back to its starting point sends nothing.
    c.commands.push_back(edit::MoveNotesByPitch{g.delta_pitch, g.delta_ms});
  }
  g.drag = RollGesture::Drag::None;
  g.moving_ids.clear();
}

// A press and a release in the note grid that reached one frame together, as a whole
// gesture; false when the press was elsewhere.
bool quick_gesture(const PointerContext& c, ui::Vec2 press, ui::Vec2 release) {
  if (!c.l.grid.contains(press)) return false;
  begin_gesture(c, press);
  const ui::Vec2 at = clamp_into(release, c.l.grid);
  // The shifts must be worked out before finish_gesture reads them, as no frame in between has
  // done so.
  if (c.g.drag == RollGesture::Drag::Move) update_move(c, at);
  c.g.current = at;
  finish_gesture(c);
  return true;
}

// The gesture of a frame while a drag is in progress.
void run_gesture(const PointerContext& c, const ui::Response& response,
                 std::optional<ui::Vec2> pos) {
  RollGesture& g = c.g;
  if (g.drag == RollGesture::Drag::Move) c.ctx.set_cursor_icon(ui::CursorIcon::grabbing);
  // Without a pointer position the gesture keeps where it got to.
  if (pos) {
    // A pointer that leaves the grid keeps working from the nearest edge.
    const ui::Vec2 at = clamp_into(*pos, c.l.grid);
    if (g.drag == RollGesture::Drag::Move) update_move(c, at);
    g.current = at;
  }
  // The release is handled after the position update, so the last movement is part of the result.
  if (response.drag_stopped) {
    finish_gesture(c);
  } else if (!c.ctx.input().pointer.down[static_cast<int>(ui::PointerButton::primary)]) {
    g.drag = RollGesture::Drag::None;  // the button went up without a drag end
    g.moving_ids.clear();
  }
}

void set_velocity(const PointerContext& c, float y) {
  const RollLayout& l = c.l;
  // The caller must have set velocity_target, since it is dereferenced without a test.
  const std::string& id = *c.g.velocity_target;
  if (!c.f.selection.contains(id)) c.commands.push_back(edit::SetSelection{{id}});
  const float travel = std::max(l.velocity.height() - kLaneHeightLess, kMinLaneTravel);
  // In a lane 54 high the travel is 44 points. A pointer 26 above the lane's bottom gives (26 - 4)
  // / 44 = 0.5, so 71.5, which rounds to velocity 72.
  const float t = clamp01((l.velocity.max.y - kLaneBottomMargin - y) / travel);
  const double v = std::clamp(std::round(kMinVelocity + kVelocityRange * t), kMinVelocity, 127.0);
  c.commands.push_back(edit::SetNoteVelocity{static_cast<std::uint8_t>(v), id});
}

void click(const PointerContext& c, const ui::Response& response, ui::Vec2 p) {
  const RollLayout& l = c.l;
  const TimelineInput& in = c.f.input;
  // The hit slack reaches slightly beyond the grid, so the point itself must be inside before
  // notes are tested.
  const EditorNote* hit = l.grid.contains(p) ? hit_test_roll_note(l, p, in.notes) : nullptr;
  if (response.double_clicked && l.grid.contains(p)) {
    // A double click on an existing note adds nothing on top of it.
    if (hit != nullptr) return;
    const double step = grid_step(in);
    const std::uint64_t at = l.time_at_x(p.x);
    const std::uint64_t start = in.snap ? snap_to_grid(at, step) : at;
    // The new note is one grid step long but at least 160 ms: a step of 125 gives 160, a step of
    // 250 gives 250.
    const auto length = std::max(base::saturating_round<std::uint64_t>(step),
                                 static_cast<std::uint64_t>(kMinNoteMs));
    c.commands.push_back(edit::AddNoteAtPitch{l.pitch_at_y(p.y), start, length});
  } else if (on_keys(l, p)) {
    c.commands.push_back(edit::AuditionPitch{kKeyAuditionVelocity, l.pitch_at_y(p.y)});
  } else if (hit != nullptr) {
    // With a modifier the note is added. Clicking a note that is already selected keeps it
    // selected, as this does not toggle.
    EditorSelection ids = shift_or_ctrl(c.modifiers) ? c.f.selection : EditorSelection{};
    ids.insert(hit->id);
    c.commands.push_back(edit::SetSelection{std::move(ids)});
    c.commands.push_back(edit::AuditionPitch{hit->velocity, hit->pitch});
  } else if (l.grid.contains(p)) {
    c.commands.push_back(edit::ClearSelection{});
    c.commands.push_back(edit::Seek{l.time_at_x(p.x)});
  }
}

}  // namespace

void handle_roll_pointer(ui::Ui& ui, const RollLayout& l, const ui::Response& response,
                         const RollFrame& f, RollGesture& g, std::vector<EditorCommand>& commands) {
  ui::Context& ctx = ui.ctx();
  const PointerContext c{ctx, l, f, g, commands, ctx.input().modifiers};
  // Raw pointer positions go through the inverse of this transform before they are compared with
  // the layout, whose rectangles are in the layer's coordinates.
  const ui::LayerTransform to_layer = ctx.layer_transform(response.layer);
  std::optional<ui::Vec2> pos = response.interact_pointer_pos;
  if (!pos && response.hovered) {
    if (const auto at = ctx.input().pointer.pos) pos = to_layer.invert(*at);
  }
  // Cleared every frame, so the key highlight disappears once the pointer leaves the keys.
  g.hovered_key.reset();
  if (response.hovered && pos) hover(c, *pos);
  if (response.dragged && (response.drag_button == ui::PointerButton::secondary ||
                           response.drag_button == ui::PointerButton::middle)) {
    ctx.set_cursor_icon(ui::CursorIcon::grabbing);
    const double per_point =
        static_cast<double>(l.span_ms) / std::max(static_cast<double>(l.grid.width()), 1.0);
    // The view moves with the pointer: over 800 points showing 8000 ms, dragging 20 to the right
    // scrolls by -200 ms. The return keeps a panning drag out of the editing code below.
    commands.push_back(edit::SetScroll{scroll_by(l, -response.drag_delta.x * per_point)});
    return;
  }
  const auto press_point = [&]() -> std::optional<ui::Vec2> {
    // A drag may be recognised after the pointer has moved, so the place of the press decides what
    // was grabbed.
    if (const auto origin = ctx.input().pointer.press_origin) return to_layer.invert(*origin);
    return pos;
  };
  // The toolkit reports such a flick as a click; in the grid it is the drag it was.
  if (const auto quick = ostrel::detect_quick_drag(ctx, response, g.quick_drag)) {
    // Returning here keeps the same flick from also being handled as a click. A press outside the
    // grid carries on below.
    if (quick_gesture(c, to_layer.invert(quick->press), to_layer.invert(quick->release))) return;
  }
  if (response.drag_started_by(ui::PointerButton::primary)) {
    if (const auto p = press_point(); p && l.grid.contains(*p)) begin_gesture(c, *p);
  }
  // A gesture begun just above runs in this same frame, so movement since the press counts at
  // once. While it lasts, the ruler, the lane and clicks are ignored.
  if (g.drag != RollGesture::Drag::None) {
    run_gesture(c, response, pos);
    return;
  }
  const bool primary_down = ctx.input().pointer.down[static_cast<int>(ui::PointerButton::primary)];
  // The target lasts while the button is held and no dialog is open. The reset precedes the lane
  // test, so a plain click can still set a target for its own frame, and the next frame clears it.
  if (!primary_down || f.dialog_open) g.velocity_target.reset();
  if (!pos) return;
  const bool primary_click = response.clicked_primary && !response.key_activated;
  // Holding the button on the ruler seeks again in each frame of the drag.
  if (l.ruler.contains(*pos) &&
      (primary_click || response.dragged_by(ui::PointerButton::primary))) {
    commands.push_back(edit::Seek{l.time_at_x(pos->x)});
    return;
  }
  const std::optional<ui::Vec2> lane_point = response.drag_started_by(ui::PointerButton::primary)
                                                 ? press_point()
                                             : primary_click ? pos
                                                             : std::nullopt;
  if (lane_point && l.velocity.contains(*lane_point)) {
    // A press in the lane with no stem in reach drops the target, so a drag from there changes no
    // velocity.
    if (const EditorNote* stem = find_velocity_stem(l, lane_point->x, f.input.notes))
      g.velocity_target = stem->id;
    else
      g.velocity_target.reset();
  }
  if (!g.velocity_target) {
    if (primary_click) click(c, response, *pos);
    return;
  }
  // Only the height is used after the press, so moving sideways or out of the lane keeps editing
  // the same note.
  set_velocity(c, pos->y);
}

void show_piano_roll_dock(ui::Ui& ui, const RollFrame& frame, RollGesture& gesture,
                          std::vector<EditorCommand>& commands) {
  const ui::Vec2 avail = ui.available_size();
  // Room that is not a number, or too little, keeps the minimum (and is clipped).
  const ui::Vec2 size{avail.x >= kRollMinWidth ? avail.x : kRollMinWidth,
                      avail.y >= kRollMinHeight ? avail.y : kRollMinHeight};
  const ui::Response response = ui.allocate_response(size, ui::Sense::click_and_drag());
  const RollLayout layout = RollLayout::compute(response.rect, frame.input);
  // An open dialog blocks the wheel here, while the pointer handler is still called and tests the
  // flag itself.
  if (response.hovered && !frame.dialog_open) {
    if (const auto intent = read_wheel_intent(response))
      handle_roll_wheel(layout, *intent, commands);
  }
  handle_roll_pointer(ui, layout, response, frame, gesture, commands);
  // Painting follows the input handling, so the gesture's new shifts and hovered key show in the
  // same frame.
  if (ui.is_visible() && ui.clip_rect().intersects(response.rect))
    paint_piano_roll(ui.painter(), layout, frame, gesture, ostrel::Theme::for_ui(ui));
}

}  // namespace grumbolt
