#pragma once
// The piano roll's shared data: the notes it is handed (a borrowed list or an indexed
// `RollNotes`), the selection, the per-frame description (`PianoRoll`), the caller's view
// state (`PianoRollState`) with its zoom, scroll, follow and framing rules, the time and
// pitch mappings of a band (`RollGeometry`) and the events the roll returns.
//
// The roll never edits notes: every edit, selection change, seek and audition comes back
// as a `RollEvent` that the caller applies before the next frame.
//
// Units: times in seconds (double) from the song start, pitches and velocities 0..127,
// screen lengths in points (float).
//
// [ui thread] everything here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Ui;
struct Response;
}  // namespace ui

namespace ostrel::studio {

// One pitch-bend point drawn on a note: seconds from the note's start, semitones (up is
// positive). A note's points are sorted by time.
struct BendPoint {
  double time = 0.0;
  float value = 0.0f;
};

// One note as the roll sees it. `bend` borrows the caller's (or a RollNotes') points.
struct RollNote {
  std::span<const BendPoint> bend;
  std::uint64_t id = 0;
  double start = 0.0;  // s
  double end = 0.0;    // s
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
};

// A time range (inclusive, seconds) and a pitch range (inclusive).
struct NoteRegion {
  double from = 0.0;
  double to = 0.0;
  std::uint8_t low = 0;
  std::uint8_t high = 127;

  bool intersects(const RollNote& n) const {
    return n.end >= from && n.start <= to && low <= n.pitch && n.pitch <= high;
  }
};

// The notes of a song indexed for the roll: chunk summaries of 64 consecutive notes let a
// region walk skip 64 notes at a time, and an id index answers lookups. Built by the
// caller with `push`; the roll only reads it. Note ids are expected to be unique; when an
// id is pushed twice both notes are kept and walked, and the later one owns the id (it is
// what `get` and `find` return).
class RollNotes {
 public:
  static constexpr std::size_t kChunk = 64;

  struct StoredNote {
    std::uint64_t id = 0;
    double start = 0.0;
    double end = 0.0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint32_t bend_begin = 0;  // run of this note's points in bend_pool
    std::uint32_t bend_end = 0;
  };
  // Summary of one run of 64 notes; NaN times are left out of the extremes.
  struct Chunk {
    double min_start = std::numeric_limits<double>::quiet_NaN();
    double max_end = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t min_pitch = 127;
    std::uint8_t max_pitch = 0;

    bool intersects(const NoteRegion& r) const {
      return max_end >= r.from && min_start <= r.to && min_pitch <= r.high && max_pitch >= r.low;
    }
  };

  void push(const RollNote& note);
  void reserve(std::size_t notes);
  void clear();

  std::size_t size() const { return notes_.size(); }
  bool empty() const { return notes_.empty(); }
  std::optional<RollNote> get(std::uint64_t id) const;
  // The note at a position of push order; position must be below size().
  RollNote note_at(std::size_t position) const;
  double latest_end() const { return latest_end_; }

  const std::vector<StoredNote>& notes() const { return notes_; }
  const std::vector<BendPoint>& bend_pool() const { return bend_pool_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }

 private:
  std::vector<StoredNote> notes_;
  std::vector<BendPoint> bend_pool_;
  std::vector<Chunk> chunks_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  double latest_end_ = 0.0;
};

// The caller's ordered set of selected note ids.
using NoteIdSet = std::set<std::uint64_t>;

// The selection the caller passes every frame: none, one id, or a borrowed set (a caller
// that offers multiple selection passes a set even while it holds one id or none).
class NoteSelection {
 public:
  NoteSelection() = default;
  static NoteSelection none() { return {}; }
  static NoteSelection one(std::uint64_t id) {
    NoteSelection s;
    s.one_ = id;
    return s;
  }
  // The set must outlive the frame.
  static NoteSelection many(const NoteIdSet& ids) {
    NoteSelection s;
    s.many_ = &ids;
    return s;
  }

  bool is_none() const { return !one_ && !many_; }
  bool is_set() const { return many_ != nullptr; }
  std::optional<std::uint64_t> single() const { return one_; }
  const NoteIdSet* set() const { return many_; }
  // One id, or a set with at least one id.
  bool non_empty() const { return one_ || (many_ && !many_->empty()); }
  bool contains(std::uint64_t id) const {
    return one_ ? *one_ == id : (many_ && many_->count(id) != 0);
  }
  // A set of more than one id that holds `id`: the group of a group drag.
  bool is_group_with(std::uint64_t id) const {
    return many_ && many_->size() > 1 && many_->count(id) != 0;
  }

 private:
  std::optional<std::uint64_t> one_;
  const NoteIdSet* many_ = nullptr;
};

// The notes of a frame: a borrowed plain list or a borrowed RollNotes. Every query gives
// the same results on both; the container only makes them faster.
class NoteSource {
 public:
  NoteSource() = default;
  NoteSource(std::span<const RollNote> list) : list_(list) {}  // NOLINT: borrowed form
  NoteSource(const RollNotes& notes) : indexed_(&notes) {}     // NOLINT: borrowed form

  std::size_t size() const { return indexed_ ? indexed_->size() : list_.size(); }
  bool empty() const { return size() == 0; }
  const RollNotes* indexed() const { return indexed_; }
  std::span<const RollNote> list() const { return list_; }

  // The note with this id; with a repeated id, the later one.
  std::optional<RollNote> find(std::uint64_t id) const;

  // Calls fn(const RollNote&) for every note intersecting the region, in list order.
  template <class F>
  void for_each_in(const NoteRegion& region, F&& fn) const {
    if (indexed_) {
      const auto& notes = indexed_->notes();
      const auto& chunks = indexed_->chunks();
      for (std::size_t c = 0; c < chunks.size(); ++c) {
        if (!chunks[c].intersects(region)) continue;
        const std::size_t end = std::min(notes.size(), (c + 1) * RollNotes::kChunk);
        for (std::size_t i = c * RollNotes::kChunk; i < end; ++i) {
          const auto& s = notes[i];
          if (s.end >= region.from && s.start <= region.to && region.low <= s.pitch &&
              s.pitch <= region.high)
            fn(indexed_->note_at(i));
        }
      }
      return;
    }
    for (const RollNote& n : list_)
      if (region.intersects(n)) fn(n);
  }

  // Calls fn(const RollNote&) for every selected note: one id looked up; a set walked in
  // list order over a plain list, by ascending id over a RollNotes.
  template <class F>
  void for_each_selected(const NoteSelection& selection, F&& fn) const {
    if (auto id = selection.single()) {
      if (auto n = find(*id)) fn(*n);
      return;
    }
    const NoteIdSet* set = selection.set();
    if (!set || set->empty()) return;
    if (indexed_) {
      for (std::uint64_t id : *set)
        if (auto n = indexed_->get(id)) fn(*n);
      return;
    }
    for (const RollNote& n : list_)
      if (set->count(n.id) != 0) fn(n);
  }

  // Whether more than about three notes per column meet the region: with k = 3 × count
  // (saturating), false when the source holds k notes or fewer; a plain list counts the
  // notes (more than k), a RollNotes the chunks (more than floor(k / 64)).
  bool exceeds(const NoteRegion& region, std::uint64_t count) const;

 private:
  std::span<const RollNote> list_;
  const RollNotes* indexed_ = nullptr;
};

enum class Tool : std::uint8_t { Select = 0, Draw = 1, Pan = 2 };

enum class SnapGrid : std::uint8_t {
  Off = 0,
  Quarter = 1,
  Eighth = 2,
  Sixteenth = 3,
  ThirtySecond = 4,
  QuarterTriplet = 5,
  EighthTriplet = 6,
  SixteenthTriplet = 7,
};

// Which part of a note a point is over; also the zone of a note drag.
enum class HitZone : std::uint8_t { StartEdge = 0, EndEdge = 1, Body = 2, None = 3 };

// Marquee mode: Replace swaps the selection, Add adds to it.
enum class MarqueeMode : std::uint8_t { Replace = 0, Add = 1, None = 2 };

// Which notes a velocity drag moves: the one under the press, or the selected group.
enum class VelocityDrag : std::uint8_t { Single = 0, Group = 1, None = 2 };

// What the roll returns, one record per intention. Kind numbers are fixed; 11 to 16 are
// never emitted by the roll, only appended by a caller's context-menu operation.
struct RollEvent {
  enum class Kind : std::uint8_t {
    Select = 0,            // id
    ToggleSelect = 1,      // id
    SelectMany = 2,        // ids, additive
    ClearSelection = 3,    //
    Seek = 4,              // time
    MoveNote = 5,          // id, start (new), pitch (new); the length is kept
    MoveSelection = 6,     // time_delta, pitch_delta
    ResizeSelection = 7,   // time_delta, edge (set: end edge)
    SetNoteStart = 8,      // id, start
    SetNoteEnd = 9,        // id, end
    AddNote = 10,          // start, end, pitch
    Copy = 11,             //
    Cut = 12,              //
    Duplicate = 13,        //
    Split = 14,            // id, time
    MergeWithNext = 15,    // id
    MergeSelection = 16,   //
    DeleteNote = 17,       // id
    DeleteSelection = 18,  //
    AuditionPitch = 19,    // pitch
    AuditionNote = 20,     // pitch, velocity
    ChangeVelocity = 21,   // id, velocity_delta (a selected note: the whole selection)
  };

  Kind kind = Kind::ClearSelection;
  std::uint64_t id = 0;
  double time = 0.0;   // Seek, Split
  double start = 0.0;  // MoveNote, SetNoteStart, AddNote
  double end = 0.0;    // SetNoteEnd, AddNote
  double time_delta = 0.0;
  std::int32_t pitch_delta = 0;
  std::int16_t velocity_delta = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  bool edge = false;      // ResizeSelection: the end edge
  bool additive = false;  // SelectMany
  std::vector<std::uint64_t> ids;

  static RollEvent select(std::uint64_t id);
  static RollEvent toggle_select(std::uint64_t id);
  static RollEvent select_many(std::vector<std::uint64_t> ids, bool additive);
  static RollEvent clear_selection();
  static RollEvent seek(double time);
  static RollEvent move_note(std::uint64_t id, double start, std::uint8_t pitch);
  static RollEvent move_selection(double time_delta, std::int32_t pitch_delta);
  static RollEvent resize_selection(double time_delta, bool end_edge);
  static RollEvent set_note_start(std::uint64_t id, double start);
  static RollEvent set_note_end(std::uint64_t id, double end);
  static RollEvent add_note(double start, double end, std::uint8_t pitch);
  static RollEvent of(Kind kind);  // the payload-free kinds
  static RollEvent split(std::uint64_t id, double time);
  static RollEvent merge_with_next(std::uint64_t id);
  static RollEvent delete_note(std::uint64_t id);
  static RollEvent delete_selection();
  static RollEvent audition_pitch(std::uint8_t pitch);
  static RollEvent audition_note(std::uint8_t pitch, std::uint8_t velocity);
  static RollEvent change_velocity(std::uint64_t id, std::int16_t delta);

  bool operator==(const RollEvent&) const = default;
};

struct PianoRollState;

// What a shown roll returns: the frame's events in the order they arose, the time range the
// grid was drawn with (view_end = view_start + view_span) and the key gutter's width, so
// that a caller can align other views with the note area.
struct PianoRollOutput {
  std::vector<RollEvent> events;
  double view_start = 0.0;
  double view_end = 0.0;
  float gutter_width = 0.0f;
};

// The right-clicked note and the selection around it, for the caller's menu items.
struct NoteContext {
  RollNote note;
  std::uint64_t selected_count = 0;  // 0 unselected, 1 the one id, else the set's size
  double time = 0.0;                 // s under the right click (the note's start if unknown)
  bool later_on_pitch = false;       // another note of this pitch starts at or after its end
  bool mergeable = false;            // a same-pitch selected set with no stranger in between
  bool editable = false;
};

// Draws the note's menu items inside the grid's context menu; may append events.
using NoteContextMenu =
    std::function<void(ui::Ui&, const ui::Response&, const NoteContext&, std::vector<RollEvent>&)>;

// What one frame of the roll shows; rebuilt every frame.
struct PianoRoll {
  PianoRoll(ui::Id id_salt, NoteSource notes, double duration);

  // Finite values are clamped to 20..300 quarter notes per minute; others are ignored.
  PianoRoll& set_tempo(double bpm);
  // Finite values are clamped to 0..duration; others are ignored.
  PianoRoll& set_beat_origin(double t);
  // At least 80 points (a NaN reads as 80).
  PianoRoll& set_min_height(float h);

  // One frame of the whole roll: toolbar, time ruler, the note grid in its pitch viewport,
  // the scroll bars and the velocity lane, as configured.
  PianoRollOutput show(ui::Ui& ui, PianoRollState& state) const;
  // The key gutter's width: room for the ruler's units (and the lane's title).
  static float gutter_width(const ui::Ui& ui, bool velocity_shown);

  ui::Id id_salt;
  NoteSource notes;
  double duration = 0.1;  // s, at least 0.1
  std::optional<double> tempo;
  NoteSelection selection;
  double playhead = 0.0;
  NoteContextMenu context_menu;  // empty: no note menu
  double beat_origin = 0.0;
  float min_height = 120.0f;
  bool editable = true;
  bool keyboard = true;
  bool show_toolbar = true;
  bool show_scrollbars = false;
  bool frameless = false;
  bool show_velocity = false;
  bool velocity_collapsible = true;
  bool velocity_colors = false;
  bool bend_steps = false;
  bool follow_selection = false;
};

// The time range the grid shows: seconds.
struct RollViewport {
  double view_start = 0.0;
  double view_span = 0.1;
  double duration = 0.1;

  // The time at a fraction of a window's width: start + fraction × span.
  static double time_at_fraction(double start, double span, float fraction) {
    return start + static_cast<double>(fraction) * span;
  }
};

// A pitch row's height in points: what a new roll starts at and the range the roll's
// zoom and the callers' row-height steps keep it in.
inline constexpr float kDefaultRowHeight = 16.0f;
inline constexpr float kMinRowHeight = 10.0f;
inline constexpr float kMaxRowHeight = 30.0f;

// The mappings of one band of the roll (a grid with its key gutter). Time → x is taken as
// a 64-bit quotient times a 32-bit width; pitch 127 is the top row.
struct RollGeometry {
  ui::Rect keys_rect;
  ui::Rect grid_rect;
  double view_start = 0.0;
  double view_span = 0.1;
  double duration = 0.1;
  double beat_origin = 0.0;
  float row_height = kDefaultRowHeight;
  std::uint8_t pitch_low = 0;
  std::uint8_t pitch_high = 127;

  float x_of(double t) const;
  // The time under x, not clamped to the grid.
  double time_of(float x) const;
  // The time under x with x limited to the grid's width.
  double time_at(float x) const;
  float row_top(std::uint8_t pitch) const;
  std::uint8_t pitch_at(float y) const;
  // Pitch rows a vertical extent touches: empty (nullopt) when none.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> pitch_rows(float y0, float y1) const;
  // The notes a rectangle can touch: its x extent widened by 4.5 points each side, its y
  // extent by 1.5 points. An extent that touches no row gives an empty pitch range
  // (low > high).
  NoteRegion region_of(ui::Rect r) const;
  bool in_grid(ui::Vec2 p) const;  // inclusive
  bool in_keys(ui::Vec2 p) const;  // inclusive
};

// The rectangle of a note in a band: at least 3 points wide (a NaN end too), one point
// inset at the top of its row, at least 2 points high.
ui::Rect note_rect(const RollGeometry& g, std::uint8_t pitch, double start, double end);

// The caller's view and gesture state of one roll, kept between frames.
struct PianoRollState {
  float zoom = 1.0f;                     // 1..65536 wherever used
  float scroll = 0.0f;                   // 0..1 of the scrollable time wherever used
  float row_height = kDefaultRowHeight;  // points, kMinRowHeight..kMaxRowHeight
  double tempo_bpm = 120.0;
  bool show_beats = false;
  Tool tool = Tool::Select;
  SnapGrid snap = SnapGrid::Sixteenth;
  bool velocity_collapsed = false;
  float pitch_offset = 0.0f;
  std::optional<float> pending_pitch_offset;
  bool pitch_centred = false;
  std::optional<std::uint64_t> menu_note;
  bool drawing = false;
  double draw_start = 0.0;
  std::uint8_t draw_pitch = 0;
  double marquee_anchor_time = 0.0;
  float marquee_anchor_row = 0.0f;
  MarqueeMode marquee = MarqueeMode::None;
  std::uint64_t drag_note = 0;
  ui::Vec2 drag_origin;
  HitZone drag_kind = HitZone::None;
  VelocityDrag velocity_drag = VelocityDrag::None;
  std::uint64_t velocity_anchor = 0;
  float velocity_press_y = 0.0f;
  std::uint8_t velocity_anchor_value = 0;
  std::uint8_t velocity_group_min = 0;
  std::uint8_t velocity_group_max = 0;

  // The time range shown for a song of this length.
  RollViewport viewport(double duration) const;
  // Scrolls so that `time` is in view, 15 % of the span from the left edge; nothing when
  // it already is or the song cannot scroll. Call only while not interacting.
  void follow_playhead(double duration, double time);
  // False only while no gesture runs (note drag, marquee, drawing, velocity drag).
  bool is_interacting() const;
  // Shows `span` seconds from `start`.
  void set_view(double duration, double start, double span);
  // Wheel and pinch over the whole widget area (rows under the pointer zoom, pan or change
  // the row height); consumes what it takes.
  void handle_wheel(ui::Ui& ui, ui::Rect area, const RollGeometry& geometry);
  // Zooms and scrolls onto the selected notes (the rows only shrink to fit them); the
  // centre pitch for the pitch viewport, or nothing when no selected note is found.
  std::optional<float> frame_selection(const NoteSource& notes, const NoteSelection& selection,
                                       double duration, float grid_height);
  // Back to the whole song: zoom 1, scroll 0, rows 16 points, pitch viewport re-centred.
  void reset_view();
  // Idles every gesture field (the velocity lane's too).
  void reset_gestures();
};

// Zooms keeping the time under `anchor` (0..1 of the grid width) where it was.
void zoom_about(PianoRollState& state, double duration, double new_zoom, double anchor);

// What the pitch viewport kept from the previous frame.
struct PitchViewportRecord {
  float offset = 0.0f;
  float viewport_height = 0.0f;
  float row_height = 0.0f;
  bool had_notes = false;
};

struct PitchScrollInput {
  float viewport_height = 0.0f;
  float row_height = 0.0f;  // content height / 128
  bool has_notes = false;
  std::uint8_t lowest_pitch = 60;  // of all notes (used only with has_notes)
  std::uint8_t highest_pitch = 60;
  std::optional<PitchViewportRecord> previous;
  bool pitch_centred = false;
  // A pitch to centre on (a followed or framed note).
  std::optional<float> target_pitch;
};

// The vertical offset the pitch viewport should take this frame, or none (the user's
// scrolling stands).
std::optional<float> pitch_scroll_target(const PitchScrollInput& in);

// The tempo the roll lays beats out at, in BPM: NaN reads as the default tempo, any
// other value (an infinity too) is clamped into the score range.
double roll_tempo(double tempo_bpm) noexcept;
// Seconds between snap lines (the beat is a quarter note), or none for Off.
std::optional<double> snap_step(SnapGrid snap, double tempo_bpm);
// "Off", "1/4", … in the current language (the straight grids are literals).
std::string snap_label(const ui::Ui& ui, SnapGrid snap);

// The velocity ramp colour of a note (blue, green, amber, red).
ui::Color32 velocity_colour(std::uint8_t velocity, bool dark);

}  // namespace ostrel::studio
