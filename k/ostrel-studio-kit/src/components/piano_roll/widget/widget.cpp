// The piano roll's frame: lays out toolbar, ruler, the note grid in a vertical pitch
// viewport, the scroll bars and the velocity lane, and runs the wheel, framing and
// following rules.

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/studio/piano_roll/content.h"
#include "ostrel/studio/piano_roll/gestures.h"
#include "ostrel/studio/piano_roll/model.h"
#include "ostrel/studio/piano_roll/overview.h"
#include "ostrel/studio/piano_roll/ruler.h"
#include "ostrel/studio/piano_roll/scrollbar.h"
#include "ostrel/studio/piano_roll/toolbar.h"
#include "ostrel/studio/piano_roll/velocity.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

// Bands are stacked by plain addition of these heights, so size_bands must subtract the ruler and
// the bars from the room left before the grid gets its share.
constexpr float kRuler = 24.0f;
constexpr float kScrollbar = 13.0f;
constexpr float kMinWidth = 120.0f;
// Each grid rect ends at least this far right of the gutter, so a narrow roll can't give the time
// axis a zero or negative width.
constexpr float kMinNoteArea = 40.0f;

// The followed note of the last frame.
struct FollowRecord {
  // Kept in the context's memory between frames. frame_or_follow scrolls again only when one of
  // these three fields differs from the selected note, so an unchanged selection leaves the user
  // free to scroll away.
  std::uint64_t id = 0;
  double start = 0.0;
  std::uint8_t pitch = 0;
};

// The bounds start crossed (127 and 0), so an empty source is recognised by high staying below low
// and yields {60, 60}. An indexed source is read by its chunks' minima and maxima instead of note
// by note.
std::pair<std::uint8_t, std::uint8_t> pitch_extent(const NoteSource& notes) {
  int low = 127, high = 0;
  if (const RollNotes* rolled = notes.indexed()) {
    for (const RollNotes::Chunk& c : rolled->chunks()) {
      low = std::min<int>(low, c.min_pitch);
      high = std::max<int>(high, c.max_pitch);
    }
  } else {
    for (const RollNote& n : notes.list()) {
      low = std::min<int>(low, n.pitch);
      high = std::max<int>(high, n.pitch);
    }
  }
  if (high < low) return {60, 60};
  return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
}

// A selection can hold its one note directly or as a set of size one; both count. Zero or several
// notes give nullopt, which stops the following.
std::optional<std::uint64_t> single_selected(const NoteSelection& s) {
  if (auto one = s.single()) return one;
  if (s.set() && s.set()->size() == 1) return *s.set()->begin();
  return std::nullopt;
}

// The body of the pitch viewport: the grid, its gestures and its painters.
void show_note_grid(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state,
                    const RollViewport& view, float content_width, float content_height,
                    float gutter, std::vector<RollEvent>& events, float& scroll_delta) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect rect = ui.allocate_space({content_width, content_height});
  // PianoRoll::show builds the same id to test and surrender focus, so the salt must stay equal in
  // both places or the F shortcut stops working.
  const ui::Id grid_id = roll.id_salt.with("note-grid");
  const ui::Response grid = ui.interact(rect, grid_id, ui::Sense::click_and_drag());
  if (grid.clicked() || grid.drag_started) grid.request_focus();

  RollGeometry g;
  g.keys_rect = {rect.min, {rect.min.x + gutter, rect.max.y}};
  g.grid_rect = {{rect.min.x + gutter, rect.min.y},
                 {std::max(rect.min.x + gutter + kMinNoteArea, rect.max.x - 4.0f), rect.max.y}};
  g.view_start = view.view_start;
  g.view_span = view.view_span;
  g.duration = view.duration;
  g.beat_origin = roll.beat_origin;
  g.row_height = content_height / 128.0f;

  std::optional<std::uint8_t> hover;
  if (grid.hovered) {
    if (const auto& pos = ctx.input().pointer.pos) {
      // The pointer is brought into the layer's own coordinates before it is compared with rect.
      // Rows count up from the bottom: with 16-unit rows, a pointer 100 above the bottom gives
      // floor(6.25) = pitch 6. At the very top edge the division gives 128, which the clamp turns
      // into 127.
      const ui::Vec2 p = ctx.layer_transform(ui.layer_id()).invert(*pos);
      if (rect.contains(p))
        hover = static_cast<std::uint8_t>(
            std::clamp(static_cast<int>(std::floor((rect.max.y - p.y) / g.row_height)), 0, 127));
    }
  }
  const ui::Painter painter = ui.painter().with_clip_rect(rect);
  // Worked out once and handed to both the gestures and paint_notes, so that both rest on the same
  // plan.
  const std::optional<DensePlan> plan = overview_plan(roll.notes, g, painter);

  GestureInput in;
  in.geometry = &g;
  in.notes = roll.notes;
  in.selection = roll.selection;
  in.editable = roll.editable;
  in.keyboard = roll.keyboard;
  in.context_menu = roll.context_menu ? &roll.context_menu : nullptr;
  in.duration = roll.duration;
  in.plan = plan;
  // Gestures run before any painting because the background takes the guide, and paint_notes the
  // whole outcome, from this frame's result.
  const GestureOutcome outcome = show_gestures(ui, grid, in, state, events);
  scroll_delta = outcome.scroll_delta;

  const Theme theme = Theme::for_ui(ui);
  const ui::CornerRadius corners = ui::CornerRadius::same(roll.frameless ? 0.0f : 6.0f);
  painter.rect_filled(rect, corners,
                      theme.dark ? ui::Color32::from_rgb(0x09, 0x0B, 0x10)
                                 : ui::Color32::from_rgb(0xF6, 0xF8, 0xFC));
  paint_grid_background(painter.with_clip_rect(g.grid_rect), theme, g, hover, state, outcome.guide,
                        outcome.guide_time);
  NotesFrame frame;
  frame.notes = roll.notes;
  frame.selection = roll.selection;
  frame.playhead = roll.playhead;
  frame.editable = roll.editable;
  frame.bend_steps = roll.bend_steps;
  frame.velocity_colors = roll.velocity_colors;
  paint_notes(frame, painter, theme, g, plan, outcome);
  paint_keys(painter, theme, g, hover, roll.notes, roll.playhead);
  if (!roll.frameless)
    painter.rect_stroke(rect, corners, {1.0f, theme.border}, ui::StrokeKind::inside);
}

// One frame of the roll: the sizes of its bands and the viewport, worked out step by
// step.
struct RollFrame {
  float spacing = 0.0f;  // the item gap between bands
  ui::Vec2 available;
  float lane = 0.0f;        // the velocity lane's height, 0 without one
  float lane_total = 0.0f;  // with its gap
  float bars = 0.0f;        // the scroll bars' thickness, 0 without them
  float grid_height = 0.0f;
  std::optional<float> follow_pitch;  // a framed or followed note's pitch
  // Set when framing found a pitch; pitch_offset then scrolls to it even if its row is already in
  // view.
  bool framed = false;
  ui::Vec2 origin;
  float width = 0.0f;
  float bottom = 0.0f;
  float gutter = 0.0f;
  float right_inset = 0.0f;
  float content_height = 0.0f;
  // Read after the wheel was handled; the ruler, grid and velocity lane all draw from this copy,
  // so they can't drift apart within a frame.
  RollViewport view;
};

// The toolbar's framing request, or F on the focused grid.
bool frame_requested(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state, ui::Id grid_id) {
  ui::Context& ctx = ui.ctx();
  bool frame_request = false;
  // Drawing the toolbar here uses up height, so this must run before size_bands measures the room
  // that is left.
  if (roll.show_toolbar) {
    frame_request = studio::show_toolbar(ui, roll.id_salt, state, roll.duration, roll.editable,
                                         roll.selection, roll.velocity_colors);
    ui.add_space(4.0f);
  }
  // consume_key comes last in the chain: the key is taken from the input only when every other
  // condition holds, so F stays available to other handlers while a popup is open, a gesture is
  // running or nothing is selected.
  if (roll.keyboard && ui.is_enabled() && roll.selection.non_empty() && !state.is_interacting() &&
      !ctx.any_popup_open() && ctx.has_focus(grid_id) && ctx.input().focused &&
      ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::f))
    frame_request = true;
  return frame_request;
}

void size_bands(const ui::Ui& ui, const PianoRoll& roll, PianoRollState& state, RollFrame& f) {
  f.spacing = ui.item_spacing().y;
  f.available = ui.available_size();
  if (roll.show_velocity) {
    // An open lane takes 15% of the height, held between 42 and 82: 400 gives 60, 200 gives 42.
    // Collapsed, it is a fixed 20.
    f.lane = roll.velocity_collapsible && state.velocity_collapsed
                 ? 20.0f
                 : std::clamp(0.15f * f.available.y, 42.0f, 82.0f);
    f.lane_total = f.spacing + f.lane;
  } else {
    // A hidden lane runs no input code, so a drag in progress is ended here instead of lingering
    // in the state.
    state.velocity_drag = VelocityDrag::None;
  }
  f.bars = roll.show_scrollbars ? kScrollbar : 0.0f;
  const float rows = std::isnan(state.row_height) ? kDefaultRowHeight : state.row_height;
  // The grid takes the room left by the other bands, but at least three rows and at least its
  // share of min_height. With 500 available, a gap of 8, a lane of 75 and bars of 13, the
  // remainder is 500 - 24 - 83 - 13 = 380.
  f.grid_height = std::max(std::max(3.0f * rows, roll.min_height - f.lane_total - f.bars),
                           std::floor(f.available.y - kRuler - f.lane_total - f.bars));
}

// Framing, else following the one selected note.
void frame_or_follow(ui::Context& ctx, const PianoRoll& roll, PianoRollState& state,
                     bool frame_request, RollFrame& f) {
  const ui::Id follow_id = roll.id_salt.with("follow-selection");
  if (frame_request) {
    f.follow_pitch =
        state.frame_selection(roll.notes, roll.selection, roll.duration, f.grid_height);
    f.framed = f.follow_pitch.has_value();
    return;
  }
  // The record isn't touched during a gesture, so a dragged note isn't chased under the pointer;
  // once the gesture ends, its new start or pitch differs from the record and the view follows
  // then.
  if (!roll.follow_selection || state.is_interacting()) return;
  const auto id = single_selected(roll.selection);
  const std::optional<RollNote> n = id ? roll.notes.find(*id) : std::nullopt;
  if (!n) {
    // Forgetting the note means that selecting it again counts as new and brings it back into
    // view.
    ctx.memory().remove<FollowRecord>(follow_id);
    return;
  }
  const auto record = ctx.memory().read<FollowRecord>(follow_id);
  if (!record || record->id != n->id || record->start != n->start || record->pitch != n->pitch) {
    state.follow_playhead(roll.duration, n->start);
    f.follow_pitch = static_cast<float>(n->pitch);
  }
  ctx.memory().write(follow_id, FollowRecord{n->id, n->start, n->pitch});
}

// The roll's outline, then the wheel over all of it moves the viewport.
void place_and_wheel(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state, RollFrame& f) {
  f.origin = ui.cursor();
  f.width = std::max(f.available.x, kMinWidth);
  f.bottom = f.origin.y + kRuler + f.grid_height + f.lane_total;
  f.gutter = PianoRoll::gutter_width(ui, roll.show_velocity);
  // The note grid ends 4 units short of a content area that is already narrower by the bars, so
  // this inset puts the ruler's right edge on the same x: at width 800 with bars of 13, both end
  // at 783.
  f.right_inset = f.bars + 4.0f;
  RollGeometry wheel;
  wheel.keys_rect = {f.origin, {f.origin.x + f.gutter, f.bottom}};
  wheel.grid_rect = {
      {f.origin.x + f.gutter, f.origin.y},
      {std::max(f.origin.x + f.gutter + kMinNoteArea, f.origin.x + f.width - f.right_inset),
       f.bottom}};
  const RollViewport v = state.viewport(roll.duration);
  wheel.view_start = v.view_start;
  wheel.view_span = v.view_span;
  wheel.duration = v.duration;
  // The wheel works on the view as it stood before; the second viewport call below picks up the
  // result, so this frame already draws the moved view.
  state.handle_wheel(ui, {f.origin, {f.origin.x + f.width, f.bottom}}, wheel);
  f.view = state.viewport(roll.duration);
  // 128 rows at the clamped row height, but never shorter than the grid. Rows of 16, if the limits
  // allow them, give 2048; in a grid 2560 tall the content grows to 2560 and the rows to 20.
  f.content_height = std::max(
      f.grid_height, std::clamp(std::isnan(state.row_height) ? kDefaultRowHeight : state.row_height,
                                kMinRowHeight, kMaxRowHeight) *
                         128.0f);
}

void show_ruler_band(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state, const RollFrame& f,
                     PianoRollOutput& out) {
  const Theme theme = Theme::for_ui(ui);
  const ui::Rect band = ui.allocate_space({f.width, kRuler});
  RollGeometry g;
  g.keys_rect = {band.min, {band.min.x + f.gutter, band.max.y}};
  g.grid_rect = {
      {band.min.x + f.gutter, band.min.y},
      {std::max(band.min.x + f.gutter + kMinNoteArea, band.max.x - f.right_inset), band.max.y}};
  g.row_height = kRuler / 128.0f;
  g.view_start = f.view.view_start;
  g.view_span = f.view.view_span;
  g.duration = f.view.duration;
  g.beat_origin = roll.beat_origin;
  const RulerSeek seek = show_time_ruler(ui, roll.id_salt, theme, g, roll.playhead, state);
  if (seek.requested) out.events.push_back(RollEvent::seek(seek.time));
  // Negative space cancels the item gap, rounded to 1/32, so the grid band starts right under the
  // ruler.
  ui.add_space(-std::round(f.spacing * 32.0f) / 32.0f);
}

// Where the pitch viewport stands this frame: a pending offset, else the scroll
// target of a followed note or of the notes' extent.
std::optional<float> pitch_offset(ui::Context& ctx, const PianoRoll& roll, PianoRollState& state,
                                  const RollFrame& f,
                                  const std::optional<PitchViewportRecord>& record) {
  std::optional<float> offset;
  // A pending offset wins over every other target and is used once. show_grid_band leaves one here
  // after a gesture scrolled, or after the scroll area cut a forced offset short.
  if (state.pending_pitch_offset) {
    offset = state.pending_pitch_offset;
    state.pending_pitch_offset.reset();
    return offset;
  }
  PitchScrollInput in;
  in.viewport_height = f.grid_height;
  in.row_height = f.content_height / 128.0f;
  in.has_notes = !roll.notes.empty();
  in.previous = record;
  in.pitch_centred = state.pitch_centred;
  if (f.follow_pitch) {
    // A followed note scrolls the view only when its row is partly outside last frame's viewport;
    // a framed one, or one met without a record, always does. Pitch 60 at 16 units spans 1072 to
    // 1088: a view of 800 to 1100 stays, one of 780 to 1080 scrolls. Offset and row height both
    // come from the record, so they share one scale.
    bool counts = f.framed || !record;
    if (!counts) {
      const float top = (127.0f - *f.follow_pitch) * record->row_height;
      const float bottom_edge = (128.0f - *f.follow_pitch) * record->row_height;
      counts = top < record->offset || bottom_edge > record->offset + record->viewport_height;
    }
    if (counts) in.target_pitch = f.follow_pitch;
  }
  // The extent is gathered only without a record, for an uncentred view or when notes arrive in an
  // empty roll, so a steady roll doesn't walk its notes every frame.
  if (!in.target_pitch &&
      (!record || !state.pitch_centred || (!record->had_notes && in.has_notes))) {
    const auto [low, high] = pitch_extent(roll.notes);
    in.lowest_pitch = low;
    in.highest_pitch = high;
  }
  offset = pitch_scroll_target(in);
  if (in.target_pitch) ctx.request_repaint();
  return offset;
}

// The grid band: a vertical scroll area that takes no wheel input. Returns the band.
ui::Rect show_grid_band(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state,
                        const RollFrame& f, std::optional<float> offset, ui::Id viewport_id,
                        PianoRollOutput& out) {
  ui::Context& ctx = ui.ctx();
  const float content_width = std::max(f.width - f.bars, kMinWidth);
  const ui::Rect band = ui.allocate_space({f.width, f.grid_height});
  float scroll_delta = 0.0f;
  ui::Ui holder = ui.child_with_id({band.min, {band.min.x + content_width, band.max.y}},
                                   ui::Layout::top_down(), roll.id_salt);
  holder.set_clip_rect(holder.max_rect().intersect(ui.clip_rect()));
  ui::ScrollArea area = ui::ScrollArea::vertical();
  // place_and_wheel has already offered the wheel to the viewport; an area that scrolled as well
  // could move the rows a second time.
  area.id_salt("scroll").max_height(f.grid_height).auto_shrink(false).wheel_scrolling(false);
  if (offset) area.scroll_offset({0.0f, *offset});
  const ui::ScrollAreaOutput shown = area.show(holder, [&](ui::Ui& content) {
    show_note_grid(content, roll, state, f.view, content_width, f.content_height, f.gutter,
                   out.events, scroll_delta);
  });
  state.pitch_offset = shown.offset.y;
  const float max_offset = std::max(f.content_height - f.grid_height, 0.0f);
  if (scroll_delta != 0.0f) {
    // The gesture's scroll is known only after the area's offset was fixed, so it takes effect as
    // the next pending offset. A delta of 40 at offset 300 asks for 260.
    state.pending_pitch_offset = std::clamp(shown.offset.y - scroll_delta, 0.0f, max_offset);
  } else if (offset && std::abs(shown.offset.y - std::min(*offset, max_offset)) > 0.5f) {
    // The area limits a forced offset by the contents it measured before; on the first
    // frame (or after the rows grew) that is too little: ask again next frame.
    state.pending_pitch_offset = std::min(*offset, max_offset);
    ctx.request_repaint();
  }
  // Overwrites the record that pitch_offset compares against, so show must read it before this
  // band runs. The row height is stored with the offset because the offset means nothing without
  // its scale.
  ctx.memory().write(
      viewport_id, PitchViewportRecord{state.pitch_offset, f.grid_height, f.content_height / 128.0f,
                                       !roll.notes.empty()});
  return band;
}

void show_scrollbars_of(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state,
                        const RollFrame& f, ui::Rect band) {
  const float content_width = std::max(f.width - f.bars, kMinWidth);
  show_pitch_scrollbar(ui, roll.id_salt,
                       {{band.min.x + content_width, band.min.y},
                        {band.min.x + content_width + kScrollbar, band.min.y + f.grid_height}},
                       f.grid_height, f.content_height, state);
  ui.add_space(-f.spacing);
  show_time_scrollbar(ui, roll.id_salt, f.width, f.gutter, f.right_inset, roll.duration, state);
}

void show_velocity_band(ui::Ui& ui, const PianoRoll& roll, PianoRollState& state,
                        const RollFrame& f, PianoRollOutput& out) {
  VelocityLaneInput in;
  in.selection = roll.selection;
  in.widget_id = roll.id_salt;
  in.notes = roll.notes;
  in.playhead = roll.playhead;
  in.beat_origin = roll.beat_origin;
  in.gutter_width = f.gutter;
  in.right_inset = f.right_inset;
  in.editable = roll.editable;
  in.velocity_colors = roll.velocity_colors;
  in.velocity_collapsible = roll.velocity_collapsible;
  show_velocity_lane(ui, in, state, f.view, f.lane, out.events);
}

}  // namespace

float PianoRoll::gutter_width(const ui::Ui& ui, bool velocity_shown) {
  ui::Context& ctx = ui.ctx();
  const base::Language language = active_language(ctx);
  const ui::FontId font{10.0f, std::string(ui::kProportionalFamily)};
  auto width = [&](std::string_view key) {
    const ui::GalleyPtr g = ctx.layout_text(kit_text(language, key), font, ui::Color32::white(),
                                            std::numeric_limits<float>::infinity());
    return g ? std::ceil(g->size.x) : 0.0f;
  };
  float w = std::max({48.0f, width("roll.time") + 16.0f, width("roll.beats") + 16.0f});
  // The velocity label gets 8 more units of margin than the others; a label 35 wide gives 59. The
  // result depends on this flag, so a caller lining something up with the roll must pass the
  // roll's own setting.
  if (velocity_shown) w = std::max(w, width("roll.velocity") + 24.0f);
  return w;
}

PianoRollOutput PianoRoll::show(ui::Ui& ui, PianoRollState& state) const {
  ui::Context& ctx = ui.ctx();
  PianoRollOutput out;
  if (tempo) state.tempo_bpm = *tempo;
  const ui::Id grid_id = id_salt.with("note-grid");
  if (!keyboard && ctx.has_focus(grid_id)) ctx.surrender_focus(grid_id);

  // The steps depend on each other: the toolbar uses up height before size_bands measures it,
  // framing needs the grid height, and the wheel must see the view that framing or following has
  // left.
  const bool frame_request = frame_requested(ui, *this, state, grid_id);
  RollFrame f;
  size_bands(ui, *this, state, f);
  frame_or_follow(ctx, *this, state, frame_request, f);
  place_and_wheel(ui, *this, state, f);
  show_ruler_band(ui, *this, state, f, out);

  const ui::Id viewport_id = id_salt.with("pitch-viewport");
  const std::optional<PitchViewportRecord> record =
      ctx.memory().read<PitchViewportRecord>(viewport_id);
  const std::optional<float> offset = pitch_offset(ctx, *this, state, f, record);
  // Set only after pitch_offset has read it, since a false value is what makes that function look
  // up the notes' extent.
  state.pitch_centred = true;
  const ui::Rect band = show_grid_band(ui, *this, state, f, offset, viewport_id, out);
  if (show_scrollbars) show_scrollbars_of(ui, *this, state, f, band);
  if (show_velocity) show_velocity_band(ui, *this, state, f, out);
  out.view_start = f.view.view_start;
  out.view_end = f.view.view_start + f.view.view_span;
  out.gutter_width = f.gutter;
  return out;
}

}  // namespace ostrel::studio
