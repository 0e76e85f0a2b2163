// The timeline's gestures.

#include "views/timeline/interact.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "grumbolt/domain/harmony/chord_lane.h"
#include "ui/context.h"
#include "ui/platform_output.h"
#include "views/timeline/notes.h"

namespace grumbolt {
namespace {

using namespace timeline_drag;

constexpr float kHitSlack = 2.0f;
constexpr float kResizeHandleWidth = 8.0f;
// Blocks are drawn at least 22 points wide, so a very short note stays below this width and can be
// grabbed anywhere for a move.
constexpr float kMinResizableWidth = 26.0f;
constexpr float kClickMarquee = 4.0f;
constexpr std::uint8_t kAuditionVelocity = 108;
constexpr std::uint64_t kMinAddedNoteMs = 180;

float distance_to_rect(ui::Rect r, ui::Vec2 p) {
  const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
  const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
  return std::hypot(dx, dy);
}

bool is_primary_modifier_set(ui::Modifiers m) {
  return m.shift || m.command_held();
}

const EditorNote* find_note(const std::vector<EditorNote>& notes, const std::string& id) {
  const auto it =
      std::find_if(notes.begin(), notes.end(), [&](const EditorNote& n) { return n.id == id; });
  return it == notes.end() ? nullptr : &*it;
}

std::int64_t signed_ms(std::uint64_t ms) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

double grid_step(const TimelineInput& input) {
  return grid_step_ms(input.grid, input.tempo.has_value(), input.tempo.value_or(0.0f)).step_ms;
}

std::uint64_t snapped(const TimelineInput& input, std::uint64_t t, double step) {
  return input.snap ? snap_to_grid(t, step) : t;
}

// Measured from the press, not from the last frame, so rounding does not build up. Dragging 100
// points left over a 4000 ms span on 800 points moves the start 500 ms later.
std::uint64_t pan_start(const TimelineLayout& l, const Pan& pan, float x) {
  const double moved =
      std::round(static_cast<double>(pan.press_x - x) * static_cast<double>(l.view_span_ms) /
                 std::max(l.content.width(), 1.0f));
  const double start = std::clamp(static_cast<double>(pan.scroll_at_press_ms) + moved, 0.0,
                                  static_cast<double>(l.total_ms - l.view_span_ms));
  return base::saturating_cast<std::uint64_t>(start);
}

void set_cursor(ui::Context* ctx, ui::CursorIcon icon) {
  if (ctx != nullptr) ctx->set_cursor_icon(icon);
}

// Narrows one shared offset note by note so that the moved notes stay on the axis and on the
// string rows while the group keeps its shape. Notes starting at 300 and 2000 ms dragged by -500
// both move by -300.
void limit_move(const GestureContext& g, MoveNotes& move) {
  const std::int64_t total = signed_ms(g.layout.total_ms);
  const auto last_row = static_cast<std::int32_t>(g.layout.string_count - 1);
  for (const std::string& id : move.ids) {
    const EditorNote* n = find_note(g.frame.input.notes, id);
    if (n == nullptr) continue;
    const std::int64_t lo = -signed_ms(n->startMs);
    // A note longer than the axis would put hi below lo; the maximum keeps the clamp bounds in
    // order.
    const std::int64_t hi = std::max(lo, total - signed_ms(n->endMs));
    move.dt_ms = std::clamp(move.dt_ms, lo, hi);
    const auto s =
        static_cast<std::int32_t>(std::min<std::size_t>(n->string, g.layout.string_count - 1));
    move.ds_strings = std::clamp(move.ds_strings, -s, last_row - s);
  }
}

// Recomputes the whole offset from the press point on each update, so nothing accumulates between
// frames. The limits apply after the snap, so a note stopped at the edge of the axis may end off
// the grid.
void update_move(const GestureContext& g, MoveNotes& move, ui::Vec2 p, double step) {
  double dt = static_cast<double>(signed_ms(g.layout.x_to_ms(p.x))) -
              static_cast<double>(signed_ms(move.press_ms));
  // The offset is snapped, not the note's start, so an off-grid note keeps its distance from the
  // grid: with a 125 ms step, 180 becomes 125 and 190 becomes 250. The outer rounding gives whole
  // milliseconds for fractional steps.
  if (g.frame.input.snap && step > 0.0) dt = std::round(std::round(dt / step) * step);
  move.dt_ms = base::saturating_cast<std::int64_t>(dt);
  move.ds_strings =
      static_cast<std::int32_t>(g.layout.row_at(p.y)) - static_cast<std::int32_t>(move.press_row);
  limit_move(g, move);
}

void finish_marquee(const GestureContext& g, const Marquee& m) {
  const ui::Rect r{{std::min(m.first.x, m.second.x), std::min(m.first.y, m.second.y)},
                   {std::max(m.first.x, m.second.x), std::max(m.first.y, m.second.y)}};
  // A drag of at most 4 points both ways counts as a click on empty strings: it seeks, and clears
  // the selection unless a modifier was held at the press.
  if (r.width() <= kClickMarquee && r.height() <= kClickMarquee) {
    if (!m.additive) g.commands.push_back(edit::ClearSelection{});
    g.commands.push_back(edit::Seek{g.layout.x_to_ms(m.second.x)});
    return;
  }
  EditorSelection chosen = m.additive ? g.frame.selection : EditorSelection{};
  for (const EditorNote& n : g.frame.input.notes)
    if (g.layout.note_rect(n).intersects(r)) chosen.insert(n.id);
  g.commands.push_back(edit::SetSelection{std::move(chosen)});
}

void hover(ui::Context& ctx, const TimelineLayout& l, const TimelineFrame& frame,
           TimelineInteraction& interaction, ui::Vec2 p) {
  if (const auto hit = hit_test_note(l, p, frame.input.notes)) {
    interaction.hovered_note = hit->note->id;
    ctx.set_cursor_icon(hit->on_resize_handle ? ui::CursorIcon::resize_horizontal
                                              : ui::CursorIcon::grab);
  } else if (l.nav_lane.contains(p)) {
    ctx.set_cursor_icon(ui::CursorIcon::grab);
  } else if (l.bar_lane.contains(p) || l.wave_lane.contains(p) || l.chord_lane.contains(p) ||
             (l.gutter.contains(p) && p.y >= l.strings.min.y)) {
    ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  }
}

// A right click (or a long touch): the note's menu, selecting the note alone unless
// it already belongs to the selection.
bool secondary_click(const GestureContext& g, ui::Vec2 p) {
  if (const auto hit = hit_test_note(g.layout, p, g.frame.input.notes)) {
    if (!g.frame.selection.contains(hit->note->id))
      g.commands.push_back(edit::SetSelection{{hit->note->id}});
    g.interaction.menu_note = hit->note->id;
    g.interaction.menu_anchor = p;
    return true;
  }
  g.interaction.menu_note.reset();
  return false;
}

bool add_note_at(const GestureContext& g, ui::Vec2 p) {
  const TimelineLayout& l = g.layout;
  // On a note this returns false, and the double click goes on through the rest of
  // timeline_gestures.
  if (!l.strings.contains(p) || hit_test_note(l, p, g.frame.input.notes)) return false;
  const double step = grid_step(g.frame.input);
  const std::uint64_t start = snapped(g.frame.input, l.x_to_ms(p.x), step);
  // A 125 ms step gives a 180 ms note; a 500 ms step gives 500.
  const std::uint64_t duration =
      std::max(base::saturating_round<std::uint64_t>(step), kMinAddedNoteMs);
  g.commands.push_back(edit::AddNote{0, l.row_at(p.y), start, duration});
  return true;
}

void primary_click(const GestureContext& g, ui::Vec2 p) {
  const TimelineLayout& l = g.layout;
  const TimelineInput& in = g.frame.input;
  g.interaction.menu_note.reset();
  if (l.gutter.contains(p) && p.y >= l.strings.min.y) {
    g.commands.push_back(
        edit::AuditionPitch{kAuditionVelocity, in.tuning.fret_pitch(l.row_at(p.y), 0)});
  } else if (l.nav_lane.contains(p)) {
    g.commands.push_back(
        edit::SetScroll{l.nav_x_to_start(p.x - l.nav_thumb_rect().width() / 2.0f)});
  } else if (l.bar_lane.contains(p) || l.wave_lane.contains(p)) {
    g.commands.push_back(edit::Seek{l.x_to_ms(p.x)});
  } else if (l.chord_lane.contains(p)) {
    const std::uint64_t t = l.x_to_ms(p.x);
    // Both ends count, so at a border shared by two chords the earlier one in the list is chosen.
    for (const ChordLaneItem& item : chord_lane_items(l, in))
      if (item.startMs <= t && t <= item.endMs) {
        g.commands.push_back(edit::Seek{item.startMs});
        break;
      }
  } else if (const auto hit = hit_test_note(l, p, in.notes)) {
    EditorSelection chosen{hit->note->id};
    // With a modifier the click toggles: erase reports whether the note was selected, and if it
    // was not, it is added.
    if (is_primary_modifier_set(g.modifiers)) {
      chosen = g.frame.selection;
      if (!chosen.erase(hit->note->id)) chosen.insert(hit->note->id);
    }
    g.commands.push_back(edit::SetSelection{std::move(chosen)});
    g.commands.push_back(edit::AuditionPitch{hit->note->velocity, hit->note->pitch});
  } else if (l.strings.contains(p)) {
    g.commands.push_back(edit::ClearSelection{});
    g.commands.push_back(edit::Seek{l.x_to_ms(p.x)});
  }
}

}  // namespace

// Looks for a block that holds the point first, then for the nearest one within 2 points. Both
// passes run from the end of the list, so of overlapping notes the later one wins; the strict
// comparison keeps that rule for equal distances. The returned pointer refers into notes.
std::optional<NoteHit> hit_test_note(const TimelineLayout& l, ui::Vec2 p,
                                     const std::vector<EditorNote>& notes) {
  if (!l.strings.contains(p)) return std::nullopt;
  const EditorNote* hit = nullptr;
  for (auto it = notes.rbegin(); it != notes.rend() && hit == nullptr; ++it)
    if (l.overlaps_view(*it) && l.note_rect(*it).contains(p)) hit = &*it;
  if (hit == nullptr) {
    float best = std::numeric_limits<float>::infinity();
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
      if (!l.overlaps_view(*it)) continue;
      const ui::Rect r = l.note_rect(*it);
      if (!r.expand(kHitSlack).contains(p)) continue;
      const float d = distance_to_rect(r, p);
      if (d < best) best = d, hit = &*it;
    }
  }
  if (hit == nullptr) return std::nullopt;
  const ui::Rect r = l.note_rect(*hit);
  // The handle is the last 8 points of the block and includes the slack past its right edge.
  return NoteHit{hit, p.x >= r.max.x - kResizeHandleWidth && r.width() >= kMinResizableWidth};
}

// Chooses the drag kind by what lies under the press and stores it in interaction.drag, where
// update_timeline_drag and finish_timeline_drag pick it up. Clearing it first means a press that
// matches nothing leaves no earlier drag running.
void begin_timeline_drag(const GestureContext& g, ui::Vec2 p) {
  const TimelineLayout& l = g.layout;
  g.interaction.drag = std::monostate{};
  g.interaction.menu_note.reset();
  if (l.nav_lane.contains(p)) {
    const ui::Rect thumb = l.nav_thumb_rect();
    const bool on_thumb = thumb.contains(p);
    // Pressing beside the thumb centres it under the pointer; from then on both cases keep the
    // same point of the thumb under the pointer.
    const float offset = on_thumb ? p.x - thumb.min.x : thumb.width() / 2.0f;
    if (!on_thumb) g.commands.push_back(edit::SetScroll{l.nav_x_to_start(p.x - offset)});
    g.interaction.drag = NavThumb{offset};
  } else if (g.modifiers.alt && l.content.contains(p)) {
    // Tested before ruler and notes, so Alt pans from anywhere in the content except the
    // navigation lane.
    g.interaction.drag = Pan{p.x, l.view_start_ms};
  } else if (l.bar_lane.contains(p) || l.wave_lane.contains(p)) {
    g.interaction.drag = Scrub{};
    g.commands.push_back(edit::Seek{l.x_to_ms(p.x)});
  } else if (const auto hit = hit_test_note(l, p, g.frame.input.notes)) {
    const std::string& id = hit->note->id;
    if (hit->on_resize_handle) {
      g.commands.push_back(edit::SetSelection{{id}});
      g.interaction.drag = ResizeNote{id, hit->note->endMs, hit->note->endMs};
      return;
    }
    MoveNotes move{l.x_to_ms(p.x), l.row_at(p.y), 0, 0, {}};
    // The final MoveNotesByString carries no ids, so the selection has to match move.ids: dragging
    // a selected note takes the whole selection, and an unselected one first becomes the
    // selection.
    if (g.frame.selection.contains(id)) {
      move.ids.assign(g.frame.selection.begin(), g.frame.selection.end());
    } else {
      g.commands.push_back(edit::SetSelection{{id}});
      move.ids = {id};
    }
    g.interaction.drag = std::move(move);
  } else if (l.strings.contains(p)) {
    g.interaction.drag = Marquee{is_primary_modifier_set(g.modifiers), p, p};
  }
}

// Scrolling and seeking push a command at each update, whereas moves, resizes and marquees change
// only the drag state until finish_timeline_drag.
void update_timeline_drag(const GestureContext& g, ui::Vec2 p, double step_ms,
                          ui::Context* cursor_ctx) {
  const TimelineLayout& l = g.layout;
  TimelineDrag& drag = g.interaction.drag;
  if (std::holds_alternative<Scrub>(drag)) {
    g.commands.push_back(edit::Seek{l.x_to_ms(p.x)});
  } else if (const auto* pan = std::get_if<Pan>(&drag)) {
    set_cursor(cursor_ctx, ui::CursorIcon::grabbing);
    g.commands.push_back(edit::SetScroll{pan_start(l, *pan, p.x)});
  } else if (const auto* nav = std::get_if<NavThumb>(&drag)) {
    set_cursor(cursor_ctx, ui::CursorIcon::grabbing);
    g.commands.push_back(edit::SetScroll{l.nav_x_to_start(p.x - nav->grab_offset_x)});
  } else if (auto* move = std::get_if<MoveNotes>(&drag)) {
    set_cursor(cursor_ctx, ui::CursorIcon::grabbing);
    update_move(g, *move, p, step_ms);
  } else if (auto* resize = std::get_if<ResizeNote>(&drag)) {
    set_cursor(cursor_ctx, ui::CursorIcon::resize_horizontal);
    const EditorNote* n = find_note(g.frame.input.notes, resize->id);
    if (n == nullptr) return;
    const std::uint64_t t = snapped(g.frame.input, l.x_to_ms(p.x), step_ms);
    // The end stays at least kMinEditedNoteMs after the start, but the end of the axis has the
    // last word for a start close to it.
    resize->new_end_ms =
        std::min(std::max(t, base::saturating_add(n->startMs, kMinEditedNoteMs)), l.total_ms);
  } else if (auto* marquee = std::get_if<Marquee>(&drag)) {
    marquee->second = p;
  }
}

void finish_timeline_drag(const GestureContext& g) {
  // Takes the drag out and leaves none behind, so one gesture cannot be finished twice.
  const TimelineDrag drag = std::exchange(g.interaction.drag, std::monostate{});
  if (const auto* move = std::get_if<MoveNotes>(&drag)) {
    // A drag that came back to its origin pushes no edit.
    if (move->dt_ms != 0 || move->ds_strings != 0)
      g.commands.push_back(edit::MoveNotesByString{move->ds_strings, move->dt_ms});
  } else if (const auto* resize = std::get_if<ResizeNote>(&drag)) {
    if (resize->new_end_ms != resize->end_at_press_ms)
      g.commands.push_back(edit::ResizeNote{resize->id, resize->new_end_ms});
  } else if (const auto* marquee = std::get_if<Marquee>(&drag)) {
    finish_marquee(g, *marquee);
  }
}

// Turns one frame's response into gesture steps. Opening the note menu, a quick drag or an added
// note ends the frame's handling; otherwise begin, update and finish are tried in that order, so a
// drag may start, move and stop within one frame.
void timeline_gestures(ui::Ui& ui, const ui::Response& response, const TimelineLayout& layout,
                       const TimelineFrame& frame, TimelineInteraction& interaction,
                       std::vector<EditorCommand>& commands) {
  ui::Context& ctx = ui.ctx();
  // Cleared before the input check, so no note stays marked as hovered while input is refused.
  interaction.hovered_note.reset();
  if (!frame.accepts_input) return;
  const GestureContext g{layout, frame, interaction, commands, ctx.input().modifiers};
  const ui::LayerTransform to_layer = ctx.layer_transform(response.layer);
  const std::optional<ui::Vec2> pos = response.interact_pointer_pos;
  // A drag can be reported after the pointer has already moved, so the press origin, when known,
  // decides what was grabbed.
  const auto press_point = [&]() -> std::optional<ui::Vec2> {
    if (const auto origin = ctx.input().pointer.press_origin) return to_layer.invert(*origin);
    return pos;
  };
  if (response.hovered && pos) hover(ctx, layout, frame, interaction, *pos);
  if ((response.clicked_secondary || response.long_touched) && pos && secondary_click(g, *pos)) {
    ctx.open_popup(ui::Id::from(kNoteContextMenuId));
    return;
  }
  // Middle and secondary drags pan from anywhere on the canvas, whatever lies under the press.
  if (response.drag_started && (response.drag_button == ui::PointerButton::middle ||
                                response.drag_button == ui::PointerButton::secondary)) {
    interaction.menu_note.reset();
    if (const auto at = press_point())
      interaction.drag = timeline_drag::Pan{at->x, layout.view_start_ms};
  }
  const double step = grid_step(frame.input);
  // Both ends of a quick drag are handed over in one frame, so all three stages run here with the
  // press and release points.
  if (const auto quick = ostrel::detect_quick_drag(ctx, response, interaction.quick_drag)) {
    begin_timeline_drag(g, to_layer.invert(quick->press));
    update_timeline_drag(g, to_layer.invert(quick->release), step, &ctx);
    finish_timeline_drag(g);
    return;
  }
  // Adding a note ends the frame here, so the click part does not also clear the selection and
  // seek.
  if (response.double_clicked && pos && add_note_at(g, *pos)) return;
  if (response.drag_started_by(ui::PointerButton::primary)) {
    if (const auto at = press_point()) begin_timeline_drag(g, *at);
  }
  if ((response.dragged || response.drag_stopped) && pos) update_timeline_drag(g, *pos, step, &ctx);
  if (response.drag_stopped) finish_timeline_drag(g);
  // A key activation is left out, because what a click does depends on the point it lands on.
  if (response.clicked_primary && !response.key_activated && pos) primary_click(g, *pos);
}

}  // namespace grumbolt
