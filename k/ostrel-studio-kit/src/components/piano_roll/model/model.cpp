/*
 * Holds the piano roll's data model and the arithmetic of its view. RollNotes packs notes into
 * arrays with an id index and per-chunk summaries, and NoteSource answers queries from either that
 * store or a plain list. RollEvent's factories package edits as values, while RollGeometry
 * converts between time or pitch and points. PianoRollState keeps zoom and a scroll fraction from
 * 0 to 1; viewport derives the visible seconds from them, and set_view, zoom_about,
 * follow_playhead and frame_selection write them back. Lengths and spans are held to a small
 * minimum and NaN mostly falls back to a fixed value, so the divisions stay defined.
 */
#include "ostrel/studio/piano_roll/model.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "base/tempo_range.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr double kMinSpan = 0.1;  // s: the shortest visible span and the shortest song
constexpr double kMaxZoom = 65536.0;

// Clamps with NaN reading as `fallback` (std::clamp would pass a NaN through).
template <class T>
T clamp_or(T v, T lo, T hi, T fallback) {
  if (std::isnan(v)) return fallback;
  return std::clamp(v, lo, hi);
}

double song_length(double duration) {
  return duration > kMinSpan ? duration : kMinSpan;  // NaN too becomes the minimum
}

double at_least_min_span(double span) {
  return span > kMinSpan ? span : kMinSpan;
}

}  // namespace

// ---------------------------------------------------------------- RollNotes

void RollNotes::push(const RollNote& note) {
  StoredNote s;
  s.id = note.id;
  s.start = note.start;
  s.end = note.end;
  s.pitch = note.pitch;
  s.velocity = note.velocity;
  // Stored as offsets, not pointers, because appending later notes can move the pool. note.bend
  // must not view this same pool, since insert needs a range from outside the container.
  s.bend_begin = static_cast<std::uint32_t>(bend_pool_.size());
  bend_pool_.insert(bend_pool_.end(), note.bend.begin(), note.bend.end());
  s.bend_end = static_cast<std::uint32_t>(bend_pool_.size());
  const std::size_t position = notes_.size();
  notes_.push_back(s);
  // A repeated id: the later note owns it.
  index_[note.id] = position;
  // fmax ignores a NaN end, so one bad note cannot spoil the total.
  latest_end_ = std::fmax(latest_end_, note.end);
  // Chunk i summarises positions i * kChunk up to the next multiple, so notes may only be
  // appended; inserting or removing one would put the summaries out of step.
  if (position % kChunk == 0) chunks_.push_back(Chunk{});
  Chunk& c = chunks_.back();
  // fmin/fmax leave NaN times out, so a note with a NaN time never widens a summary.
  c.min_start = std::fmin(c.min_start, note.start);
  c.max_end = std::fmax(c.max_end, note.end);
  c.min_pitch = std::min(c.min_pitch, note.pitch);
  c.max_pitch = std::max(c.max_pitch, note.pitch);
}

// The extra chunk covers a partly filled last one. The bend pool is not reserved, because the note
// count says nothing about its size.
void RollNotes::reserve(std::size_t notes) {
  notes_.reserve(notes);
  chunks_.reserve(notes / kChunk + 1);
  index_.reserve(notes);
}

// The containers must be emptied together: push derives index positions and chunk boundaries from
// notes_.size().
void RollNotes::clear() {
  notes_.clear();
  bend_pool_.clear();
  chunks_.clear();
  index_.clear();
  latest_end_ = 0.0;
}

// The position is not checked. The returned bend span views the pool, so a later push or clear can
// leave it dangling.
RollNote RollNotes::note_at(std::size_t position) const {
  const StoredNote& s = notes_[position];
  RollNote n;
  n.bend = std::span<const BendPoint>(bend_pool_.data() + s.bend_begin, s.bend_end - s.bend_begin);
  n.id = s.id;
  n.start = s.start;
  n.end = s.end;
  n.pitch = s.pitch;
  n.velocity = s.velocity;
  return n;
}

// With a repeated id this returns the later note; the earlier one stays in notes_ and is reachable
// by position only.
std::optional<RollNote> RollNotes::get(std::uint64_t id) const {
  const auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return note_at(it->second);
}

// ---------------------------------------------------------------- NoteSource

std::optional<RollNote> NoteSource::find(std::uint64_t id) const {
  if (indexed_) return indexed_->get(id);
  // From the back, so that a repeated id finds the later note, as RollNotes does.
  for (auto it = list_.rbegin(); it != list_.rend(); ++it)
    if (it->id == id) return *it;
  return std::nullopt;
}

// Tells whether the region holds more than about three times `count` notes. A plain list is
// counted exactly, while an indexed store is estimated from its chunks. Both stop as soon as the
// answer is known.
bool NoteSource::exceeds(const NoteRegion& region, std::uint64_t count) const {
  // Saturates so that a huge count cannot wrap round to a small limit.
  const std::uint64_t k = base::saturating_mul<std::uint64_t>(3, count);
  if (size() <= k) return false;
  std::uint64_t met = 0;
  if (indexed_) {
    // Counts whole chunks as if they were full and inside the region, so the answer can be true
    // with fewer notes. For example, if kChunk were 256, a count of 1000 would give k = 3000 and a
    // limit of 11, and the twelfth intersecting chunk would return true.
    const std::uint64_t limit = k / RollNotes::kChunk;
    for (const RollNotes::Chunk& c : indexed_->chunks())
      if (c.intersects(region) && ++met > limit) return true;
    return false;
  }
  for (const RollNote& n : list_)
    if (region.intersects(n) && ++met > k) return true;
  return false;
}

// ---------------------------------------------------------------- events

namespace {
// Sets the kind only; fields that a factory does not fill keep the defaults of RollEvent.
RollEvent make(RollEvent::Kind kind) {
  RollEvent e;
  e.kind = kind;
  return e;
}
}  // namespace

RollEvent RollEvent::of(Kind kind) {
  return make(kind);
}
RollEvent RollEvent::select(std::uint64_t id) {
  RollEvent e = make(Kind::Select);
  e.id = id;
  return e;
}
RollEvent RollEvent::toggle_select(std::uint64_t id) {
  RollEvent e = make(Kind::ToggleSelect);
  e.id = id;
  return e;
}
// Takes the ids by value and moves them into the event, so a caller passing a temporary pays for
// no copy.
RollEvent RollEvent::select_many(std::vector<std::uint64_t> ids, bool additive) {
  RollEvent e = make(Kind::SelectMany);
  e.ids = std::move(ids);
  e.additive = additive;
  return e;
}
RollEvent RollEvent::clear_selection() {
  return make(Kind::ClearSelection);
}
RollEvent RollEvent::seek(double time) {
  RollEvent e = make(Kind::Seek);
  e.time = time;
  return e;
}
// Carries an absolute start and pitch, unlike move_selection, which carries offsets. The factories
// store what they are given without range checks, so whoever applies the event must do them.
RollEvent RollEvent::move_note(std::uint64_t id, double start, std::uint8_t pitch) {
  RollEvent e = make(Kind::MoveNote);
  e.id = id;
  e.start = start;
  e.pitch = pitch;
  return e;
}
RollEvent RollEvent::move_selection(double time_delta, std::int32_t pitch_delta) {
  RollEvent e = make(Kind::MoveSelection);
  e.time_delta = time_delta;
  e.pitch_delta = pitch_delta;
  return e;
}
RollEvent RollEvent::resize_selection(double time_delta, bool end_edge) {
  RollEvent e = make(Kind::ResizeSelection);
  e.time_delta = time_delta;
  // True stands for the end edge, false for the start edge.
  e.edge = end_edge;
  return e;
}
RollEvent RollEvent::set_note_start(std::uint64_t id, double start) {
  RollEvent e = make(Kind::SetNoteStart);
  e.id = id;
  e.start = start;
  return e;
}
RollEvent RollEvent::set_note_end(std::uint64_t id, double end) {
  RollEvent e = make(Kind::SetNoteEnd);
  e.id = id;
  e.end = end;
  return e;
}
RollEvent RollEvent::add_note(double start, double end, std::uint8_t pitch) {
  RollEvent e = make(Kind::AddNote);
  e.start = start;
  e.end = end;
  e.pitch = pitch;
  return e;
}
RollEvent RollEvent::split(std::uint64_t id, double time) {
  RollEvent e = make(Kind::Split);
  e.id = id;
  e.time = time;
  return e;
}
RollEvent RollEvent::merge_with_next(std::uint64_t id) {
  RollEvent e = make(Kind::MergeWithNext);
  e.id = id;
  return e;
}
RollEvent RollEvent::delete_note(std::uint64_t id) {
  RollEvent e = make(Kind::DeleteNote);
  e.id = id;
  return e;
}
RollEvent RollEvent::delete_selection() {
  return make(Kind::DeleteSelection);
}
RollEvent RollEvent::audition_pitch(std::uint8_t pitch) {
  RollEvent e = make(Kind::AuditionPitch);
  e.pitch = pitch;
  return e;
}
RollEvent RollEvent::audition_note(std::uint8_t pitch, std::uint8_t velocity) {
  RollEvent e = make(Kind::AuditionNote);
  e.pitch = pitch;
  e.velocity = velocity;
  return e;
}
RollEvent RollEvent::change_velocity(std::uint64_t id, std::int16_t delta) {
  RollEvent e = make(Kind::ChangeVelocity);
  e.id = id;
  e.velocity_delta = delta;
  return e;
}

// ---------------------------------------------------------------- PianoRoll

PianoRoll::PianoRoll(ui::Id id, NoteSource source, double length)
    : id_salt(id), notes(source), duration(song_length(length)) {}

// A NaN or infinite tempo is ignored and the previous one stays; finite values are clamped to the
// score range.
PianoRoll& PianoRoll::set_tempo(double bpm) {
  if (std::isfinite(bpm)) tempo = base::kScoreTempoRange.clamp(bpm);
  return *this;
}

PianoRoll& PianoRoll::set_beat_origin(double t) {
  // duration went through song_length in the constructor, so the bounds are in order as std::clamp
  // requires.
  if (std::isfinite(t)) beat_origin = std::clamp(t, 0.0, duration);
  return *this;
}

PianoRoll& PianoRoll::set_min_height(float h) {
  // Written as a comparison so that a NaN height becomes 80 as well.
  min_height = h > 80.0f ? h : 80.0f;
  return *this;
}

// ---------------------------------------------------------------- geometry

float RollGeometry::x_of(double t) const {
  // Divides in double and narrows last, to keep precision deep into a long song. The result is not
  // clamped: times out of view land outside grid_rect.
  const double q = (t - view_start) / view_span;
  return grid_rect.min.x + static_cast<float>(q) * grid_rect.width();
}

// Exact inverse of x_of without clamping, which region_of needs to reach past the grid's sides.
// Use time_at for a time that must stay in view.
double RollGeometry::time_of(float x) const {
  return view_start + static_cast<double>(x - grid_rect.min.x) /
                          static_cast<double>(grid_rect.width()) * view_span;
}

double RollGeometry::time_at(float x) const {
  // A zero-width grid can give 0 / 0 here; the fallback then yields view_start.
  const double f =
      clamp_or(static_cast<double>(x - grid_rect.min.x) / static_cast<double>(grid_rect.width()),
               0.0, 1.0, 0.0);
  return view_start + f * view_span;
}

// Rows count up from pitch_low at the bottom. With the bottom at 500, rows of 10 and pitch_low 36,
// pitch 40 has its top at 500 - 5 * 10 = 450.
float RollGeometry::row_top(std::uint8_t pitch) const {
  return grid_rect.max.y -
         static_cast<float>(static_cast<int>(pitch) + 1 - static_cast<int>(pitch_low)) * row_height;
}

std::uint8_t RollGeometry::pitch_at(float y) const {
  // Inverse of row_top: in that layout y = 455 gives floor(4.5) + 36 = 40. The floor saturates
  // because casting an out-of-range float to int is undefined.
  const int p =
      base::saturating_floor<int>((grid_rect.max.y - y) / row_height) + static_cast<int>(pitch_low);
  return static_cast<std::uint8_t>(std::clamp(p, 0, 127));
}

// Expects y0 above y1, so the low pitch comes from y1 and the high one from y0. With bottom 500,
// rows of 10 and pitch_low 36, y from 441 to 458 gives pitches 40 to 41.
std::optional<std::pair<std::uint8_t, std::uint8_t>> RollGeometry::pitch_rows(float y0,
                                                                              float y1) const {
  const float bottom = grid_rect.max.y;
  const float top = grid_rect.min.y;
  const int base_row = static_cast<int>(pitch_low);
  int low = std::clamp(
      base::saturating_floor<int>((bottom - std::min(y1, bottom)) / row_height) + base_row, 0, 127);
  low = std::max(low, base_row);
  int high = std::clamp(
      base::saturating_floor<int>((bottom - std::max(y0, top)) / row_height) + base_row, 0, 127);
  // At the very top of the grid the floor lands one row past the last, which this limit takes
  // back.
  high = std::min(high, static_cast<int>(pitch_high));
  // The span lies wholly above or below the visible rows.
  if (high < low) return std::nullopt;
  return std::pair{static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
}

NoteRegion RollGeometry::region_of(ui::Rect r) const {
  const double seconds_per_point = view_span / static_cast<double>(grid_rect.width());
  NoteRegion region;
  // note_rect draws short notes at least 3 points wide, past their real end. The padding keeps
  // such a note in the query: at 0.01 s per point, a note from 1.000 to 1.001 s is drawn up to
  // 1.03, and a point at 1.025 searches from 0.98.
  region.from = time_of(r.min.x) - 4.5 * seconds_per_point;
  region.to = time_of(r.max.x) + 4.5 * seconds_per_point;
  if (auto rows = pitch_rows(r.min.y - 1.5f, r.max.y + 1.5f)) {
    region.low = rows->first;
    region.high = rows->second;
  } else {
    region.low = 127;  // an empty pitch range: nothing intersects it
    region.high = 0;
  }
  return region;
}

// Both borders count as inside, and a NaN coordinate fails the test.
bool RollGeometry::in_grid(ui::Vec2 p) const {
  return grid_rect.min.x <= p.x && p.x <= grid_rect.max.x && grid_rect.min.y <= p.y &&
         p.y <= grid_rect.max.y;
}

bool RollGeometry::in_keys(ui::Vec2 p) const {
  return keys_rect.min.x <= p.x && p.x <= keys_rect.max.x && keys_rect.min.y <= p.y &&
         p.y <= keys_rect.max.y;
}

ui::Rect note_rect(const RollGeometry& g, std::uint8_t pitch, double start, double end) {
  const float x0 = g.x_of(start);
  const float xe = g.x_of(end);
  const float x1 = xe > x0 + 3.0f ? xe : x0 + 3.0f;  // a NaN end gives the minimum too
  const float top = g.row_top(pitch);
  // Leaves a one point gap above and below: a row of 10 with its top at 450 gives 451 to 459. The
  // floor of 2 keeps a note visible in very thin rows.
  return {{x0, top + 1.0f}, {x1, top + std::max(g.row_height - 1.0f, 2.0f)}};
}

// ---------------------------------------------------------------- state

RollViewport PianoRollState::viewport(double duration) const {
  // Scroll is a fraction of the hidden part, not of the song: 120 s at zoom 4 and scroll 0.5 shows
  // 30 s, hides 90 s and starts at 45 s.
  const double d = song_length(duration);
  const double z = clamp_or<double>(zoom, 1.0, kMaxZoom, 1.0);
  // A short song reaches the minimum span before the zoom limit, so the effective zoom is duration
  // / view_span and can be lower than `zoom`.
  const double span = at_least_min_span(d / z);
  RollViewport v;
  v.view_span = span;
  v.view_start = clamp_or<double>(scroll, 0.0, 1.0, 0.0) * std::max(d - span, 0.0);
  v.duration = d;
  return v;
}

void PianoRollState::follow_playhead(double duration, double time) {
  if (!std::isfinite(time)) return;
  const RollViewport v = viewport(duration);
  const double u = v.duration - v.view_span;
  if (u <= 0.0) return;
  if (v.view_start <= time && time < v.view_start + v.view_span) return;
  // Places the playhead 15 % in from the left, leaving most of the view ahead of it. With 120 s, a
  // 30 s span and time 60, scroll is 55.5 / 90 and the view starts at 55.5 s.
  scroll = static_cast<float>(std::clamp((time - 0.15 * v.view_span) / u, 0.0, 1.0));
}

bool PianoRollState::is_interacting() const {
  return !(drag_kind == HitZone::None && marquee == MarqueeMode::None && !drawing &&
           velocity_drag == VelocityDrag::None);
}

// Inverse of viewport: start 45 and span 30 in a 120 s song store zoom 4 and scroll 0.5.
void PianoRollState::set_view(double duration, double start, double span) {
  const double d = song_length(duration);
  const double z = std::clamp(d / at_least_min_span(span), 1.0, kMaxZoom);
  // Recomputed from the clamped zoom, so that scroll is measured against the span that will really
  // be shown.
  const double shown = at_least_min_span(d / z);
  zoom = static_cast<float>(d / shown);
  const double room = d - shown;
  scroll = room > 0.0 ? static_cast<float>(clamp_or(start, 0.0, room, 0.0) / room) : 0.0f;
}

// Zooms while the time at `anchor`, a fraction of the view's width, stays in place. From a view of
// 45 to 75 s in a 120 s song, zoom 8 about 0.5 shows 15 s from 52.5, and 60 s stays in the middle.
// Near the song's ends the clamp wins over the anchor.
void zoom_about(PianoRollState& state, double duration, double new_zoom, double anchor) {
  if (std::isnan(new_zoom)) return;
  const double d = song_length(duration);
  // Must be read before state.zoom is overwritten below.
  const RollViewport before = state.viewport(d);
  const double s1 = at_least_min_span(d / std::clamp(new_zoom, 1.0, kMaxZoom));
  state.zoom = static_cast<float>(d / s1);
  const double room = d - s1;
  if (room > 0.0) {
    const double a = clamp_or(anchor, 0.0, 1.0, 0.5);
    state.scroll = static_cast<float>(
        std::clamp(((before.view_span - s1) * a + before.view_start) / room, 0.0, 1.0));
  } else {
    state.scroll = 0.0f;
  }
}

// Applies at most one change per call, in this order: pinch, command with wheel, horizontal
// scroll, then alt with wheel for row height. Deltas that were used are cleared from the input; an
// unmodified vertical wheel is left there.
void PianoRollState::handle_wheel(ui::Ui& ui, ui::Rect area, const RollGeometry& geometry) {
  ui::Context& ctx = ui.ctx();
  const std::optional<ui::Vec2> screen_pos = ctx.pointer_hover_pos();
  if (!screen_pos) return;
  if (ctx.layer_at(*screen_pos) != ui.layer_id()) return;  // a popup or window covers it
  // The rectangles are in layer coordinates, while the hover position is in screen coordinates.
  const ui::Vec2 pos = ctx.layer_transform(ui.layer_id()).invert(*screen_pos);
  if (!area.contains(pos) || !ui.clip_rect().contains(pos)) return;

  ui::InputState& input = ctx.input_mut();
  const ui::PointerState& pointer = input.pointer;
  const bool button_down =
      std::any_of(pointer.down.begin(), pointer.down.end(), [](bool d) { return d; });
  // Discards scrolling during a press or gesture, so the view does not shift under a drag.
  if (button_down || is_interacting()) {
    input.scroll_delta = {};
    return;
  }

  const ui::Modifiers mods = input.modifiers;
  const double duration = geometry.duration;
  const float grid_width = std::max(geometry.grid_rect.width(), 1.0f);
  const double anchor =
      clamp_or<double>((pos.x - geometry.grid_rect.min.x) / grid_width, 0.0, 1.0, 0.5);
  const RollViewport v = viewport(duration);
  // Copies, so the tests further down still see the original deltas after the input has been
  // cleared.
  const float dx = input.scroll_delta.x;
  const float dy = input.scroll_delta.y;
  const float zoom_before = zoom;
  const float scroll_before = scroll;

  const float pinch = input.zoom_delta();
  if (std::abs(pinch - 1.0f) > 0.0001f) {
    // The exponent speeds up pinching and the clamp limits one step: a pinch of 2 gives about
    // 2.55, held to 2.5.
    const double factor = std::clamp(std::pow(static_cast<double>(pinch), 1.35), 0.4, 2.5);
    // Starts from the effective zoom, not the raw field, which may be NaN or beyond what the
    // minimum span allows.
    zoom_about(*this, duration, (v.duration / v.view_span) * factor, anchor);
    input.consume_zoom();
    // Stops the same wheel turn from scrolling vertically as well.
    if (mods.command_held()) input.scroll_delta.y = 0.0f;
  } else if (std::abs(dy) > 0.1f && mods.command_held()) {
    const double factor = std::clamp(1.0 + 0.006 * static_cast<double>(dy), 0.4, 2.5);
    zoom_about(*this, duration, (v.duration / v.view_span) * factor, anchor);
    input.scroll_delta.y = 0.0f;
  } else if (v.duration > v.view_span) {
    std::optional<float> delta;
    if (std::abs(dx) > 0.1f)
      delta = dx;
    else if (std::abs(dy) > 0.1f && mods.shift)
      delta = dy;
    if (delta) {
      // Turns points into a share of the hidden part: 90 points in a 900 point grid showing 30 of
      // 120 s are 3 s, or 3 / 90 of scroll. A positive delta moves the view towards the start.
      const double s = clamp_or<double>(scroll, 0.0, 1.0, 0.0) -
                       static_cast<double>(*delta) * v.view_span /
                           ((v.duration - v.view_span) * static_cast<double>(grid_width));
      scroll = static_cast<float>(std::clamp(s, 0.0, 1.0));
      if (std::abs(dx) > 0.1f)
        input.scroll_delta.x = 0.0f;
      else
        input.scroll_delta.y = 0.0f;
    }
  }
  // The time axis has already reacted, so the row height must not change too.
  if (zoom != zoom_before || scroll != scroll_before) return;
  if (std::abs(dy) > 0.1f && mods.alt) {
    row_height = std::clamp(
        clamp_or(row_height, kMinRowHeight, kMaxRowHeight, kDefaultRowHeight) + 0.05f * dy,
        kMinRowHeight, kMaxRowHeight);
    input.scroll_delta.y = 0.0f;
  }
}

// Fits zoom, scroll and row height to the selected notes and returns their middle pitch for the
// caller to scroll to. On nullopt the state is unchanged.
std::optional<float> PianoRollState::frame_selection(const NoteSource& notes,
                                                     const NoteSelection& selection,
                                                     double duration, float grid_height) {
  // Non-finite times are left out of the fold; a selection without a finite start and end
  // frames nothing.
  std::optional<double> start, end;
  // Inverted start values, so an empty selection leaves high below low.
  int low = 128, high = -1;
  notes.for_each_selected(selection, [&](const RollNote& n) {
    if (std::isfinite(n.start)) start = start ? std::min(*start, n.start) : n.start;
    if (std::isfinite(n.end)) end = end ? std::max(*end, n.end) : n.end;
    low = std::min(low, static_cast<int>(n.pitch));
    high = std::max(high, static_cast<int>(n.pitch));
  });
  if (!start || !end || high < low) return std::nullopt;
  const double d = song_length(duration);
  // Four beats in seconds, 2 s at 120 bpm; it keeps a very short selection from being magnified
  // further than one bar.
  const double bar = 240.0 / roll_tempo(tempo_bpm);
  const double wanted = std::max((*end - *start) * 1.25, bar);
  const double z = std::clamp(d / wanted, 1.0, kMaxZoom);
  const double span = at_least_min_span(d / z);
  zoom = static_cast<float>(d / span);
  // Centres the selection: notes from 10 to 18 s want 8 * 1.25 = 10 s, so the view starts at (28 -
  // 10) / 2 = 9 s.
  scroll =
      d > span
          ? static_cast<float>(std::clamp(((*start + *end - span) * 0.5) / (d - span), 0.0, 1.0))
          : 0.0f;
  // The selected rows plus one spare above and below: pitches 60 to 67 make 10 rows, 30 points
  // high in a 300 point grid.
  const float fit = grid_height / static_cast<float>((high - low) + 3);
  const float rows = clamp_or(row_height, kMinRowHeight, kMaxRowHeight, kDefaultRowHeight);
  // Rows only shrink to fit and are not enlarged for a narrow selection; a NaN fit keeps the
  // current height.
  row_height = std::clamp(fit < rows ? fit : rows, kMinRowHeight, kMaxRowHeight);
  return static_cast<float>(low + high) * 0.5f;
}

void PianoRollState::reset_view() {
  zoom = 1.0f;
  scroll = 0.0f;
  row_height = kDefaultRowHeight;
  pitch_centred = false;
  pending_pitch_offset.reset();
}

// Copies the gesture fields from a fresh state, so their defaults live in one place and the view
// survives. A new gesture field has to be added here too.
void PianoRollState::reset_gestures() {
  const PianoRollState idle;
  menu_note = idle.menu_note;
  drawing = idle.drawing;
  draw_start = idle.draw_start;
  draw_pitch = idle.draw_pitch;
  marquee_anchor_time = idle.marquee_anchor_time;
  marquee_anchor_row = idle.marquee_anchor_row;
  marquee = idle.marquee;
  drag_note = idle.drag_note;
  drag_origin = idle.drag_origin;
  drag_kind = idle.drag_kind;
  velocity_drag = idle.velocity_drag;
}

// Works out the vertical offset in points, or nullopt when the present scroll should stay. `c` is
// the row position to centre, counted from the top, where pitch 127 is centred at 0.5.
std::optional<float> pitch_scroll_target(const PitchScrollInput& in) {
  double c = 0.0;
  if (in.target_pitch) {
    c = 127.5 - static_cast<double>(*in.target_pitch);
  } else if (!in.previous || !in.pitch_centred || (!in.previous->had_notes && in.has_notes)) {
    // Centres on the middle of the notes' range, or on pitch 60 when there are none.
    const double m =
        in.has_notes ? (static_cast<double>(in.lowest_pitch) + in.highest_pitch) / 2.0 : 60.0;
    c = 127.5 - m;
  } else if (in.previous->viewport_height == in.viewport_height &&
             in.previous->row_height == in.row_height) {
    return std::nullopt;
  } else {
    const PitchViewportRecord& p = *in.previous;
    // After a resize the same row stays centred: offset 525 in a 300 point view with rows of 10 is
    // row 67.5, which rows of 20 place at 1350 - 150 = 1200.
    c = (static_cast<double>(p.offset) + p.viewport_height / 2.0) / p.row_height;
  }
  const double r = in.row_height;
  const double h = in.viewport_height;
  // The upper limit drops to 0 when all 128 rows fit in the viewport.
  const double offset = std::min(std::max(c * r - h / 2.0, 0.0), std::max(128.0 * r - h, 0.0));
  if (std::isnan(offset)) return 0.0f;
  return static_cast<float>(offset);
}

// ---------------------------------------------------------------- snapping, colours

double roll_tempo(double tempo_bpm) noexcept {
  // Infinite tempos go to the ends of the range, and only NaN takes the default.
  return clamp_or(tempo_bpm, base::kScoreTempoRange.lowest, base::kScoreTempoRange.highest,
                  base::kDefaultTempoBpm);
}

std::optional<double> snap_step(SnapGrid snap, double tempo_bpm) {
  double beats = 0.0;
  switch (snap) {
    case SnapGrid::Off:
      return std::nullopt;
    case SnapGrid::Quarter:
      beats = 1.0;
      break;
    case SnapGrid::Eighth:
      beats = 0.5;
      break;
    case SnapGrid::Sixteenth:
      beats = 0.25;
      break;
    case SnapGrid::ThirtySecond:
      beats = 0.125;
      break;
    case SnapGrid::QuarterTriplet:
      // Triplets fit three notes into the time of two, so three of these last two beats.
      beats = 2.0 / 3.0;
      break;
    case SnapGrid::EighthTriplet:
      beats = 1.0 / 3.0;
      break;
    case SnapGrid::SixteenthTriplet:
      beats = 1.0 / 6.0;
      break;
    default:
      return std::nullopt;  // a byte outside the grid values snaps nothing
  }
  // A beat is a quarter note: at 120 bpm an eighth is 0.25 s.
  return 60.0 / roll_tempo(tempo_bpm) * beats;
}

std::string snap_label(const ui::Ui& ui, SnapGrid snap) {
  const base::Language language = active_language(ui.ctx());
  switch (snap) {
    case SnapGrid::Quarter:
      return "1/4";
    case SnapGrid::Eighth:
      return "1/8";
    case SnapGrid::Sixteenth:
      return "1/16";
    case SnapGrid::ThirtySecond:
      return "1/32";
    case SnapGrid::QuarterTriplet:
      return std::string(kit_text(language, "roll.qtrip"));
    case SnapGrid::EighthTriplet:
      return std::string(kit_text(language, "roll.etrip"));
    case SnapGrid::SixteenthTriplet:
      return std::string(kit_text(language, "roll.strip"));
    default:
      // Covers Off as well as values outside the enumeration.
      return std::string(kit_text(language, "roll.off"));
  }
}

ui::Color32 velocity_colour(std::uint8_t velocity, bool dark) {
  static constexpr ui::Color32 kLight[4] = {
      ui::Color32::from_rgb(0x38, 0x5E, 0xCE), ui::Color32::from_rgb(0x0A, 0x9C, 0x80),
      ui::Color32::from_rgb(0xD0, 0x8C, 0x06), ui::Color32::from_rgb(0xD6, 0x20, 0x48)};
  static constexpr ui::Color32 kDark[4] = {
      ui::Color32::from_rgb(0x56, 0x84, 0xF8), ui::Color32::from_rgb(0x12, 0xDA, 0xAE),
      ui::Color32::from_rgb(0xF8, 0xC2, 0x22), ui::Color32::from_rgb(0xF6, 0x3A, 0x60)};
  const ui::Color32* stops = dark ? kDark : kLight;
  const int v = velocity == 0 ? 1 : std::min<int>(velocity, 127);
  // Spreads velocities 34 to 124 over the three gaps between four stops, with flat ends. Velocity
  // 79 gives 1.5, halfway between the second and third stop.
  const float p = std::clamp((static_cast<float>(v) - 34.0f) / 90.0f, 0.0f, 1.0f) * 3.0f;
  // Capped at 2 so that p = 3 blends fully into the last stop instead of reading past the array.
  const int i = std::min(static_cast<int>(std::floor(p)), 2);
  return mix_colors(stops[i], stops[i + 1], p - static_cast<float>(i));
}

}  // namespace ostrel::studio
