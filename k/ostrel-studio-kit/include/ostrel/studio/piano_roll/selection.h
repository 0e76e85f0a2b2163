#pragma once
// The note grid's selection rules: the marquee, and the arithmetic that keeps a dragged
// note (or a dragged group of selected notes) inside the song and on the snap grid.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "ostrel/studio/piano_roll/overview.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
struct Response;
}  // namespace ui

namespace ostrel::studio {

// One frame's snapping: off while Alt is held or for SnapGrid::Off.
struct SnapSpec {
  bool enabled = false;
  double origin = 0.0;  // s: the beat origin
  double step = 0.0;    // s
};

struct DragRequest {
  bool resize = false;  // an edge is dragged; else the body moves
  bool edge = false;    // resize: set for the end edge
  std::int32_t pitch_delta = 0;  // rows up (move only)
  double time_delta = 0.0;       // s, raw from the pointer
};

struct DragResult {
  bool resize = false;
  bool edge = false;
  std::int32_t pitch_delta = 0;  // clamped (move only)
  double time_delta = 0.0;       // snapped and clamped
  bool group = false;            // limits taken over a selected set of more than one id
};

// The deltas a note drag may apply: the group (a selected set of more than one id holding
// the note, else the note alone) stays within 0..duration, pitches 0..127, and no note
// shrinks below 0.02 s; only the dragged note lands on the snap grid. Selected ids missing
// from the notes are left out; NaN times never become a bound.
DragResult group_drag_limits(const NoteSource& notes, const NoteSelection& selection,
                             const RollNote& dragged, const DragRequest& request, double duration,
                             const SnapSpec& snap);

// A delta limited to lo..hi (lo <= 0 <= hi), snapped when enabled so that anchor + delta
// lies on a snap line; exactly 0 stays 0.
double snap_delta(double anchor, double delta, double lo, double hi, const SnapSpec& snap);
// The reachable snap line nearest to anchor + delta, as a delta (0 when none is reachable).
double snap_delta_to_grid(double origin, double step, double anchor, double delta, double lo,
                          double hi);
// The snap line nearest to t, limited to 0..limit.
double snap_time(double origin, double step, double t, double limit);
// The same ids (both sets are ordered).
bool sets_equal(const NoteIdSet& a, const NoteIdSet& b);

struct MarqueeFrame {
  std::optional<ui::Rect> rect;  // points, within the visible grid
  MarqueeMode mode = MarqueeMode::None;
};

// Starts, extends or cancels the marquee of the grid (the state's marquee fields). It
// starts on a primary drag start over empty grid while allowed; its anchor corner keeps
// its time and row while the view scrolls.
MarqueeFrame update_marquee(ui::Ui& ui, const ui::Response& grid, const RollGeometry& geometry,
                            bool marquee_allowed, bool pressed_on_note, PianoRollState& state);

// The ids of the notes touching the marquee, in region-walk order.
std::vector<std::uint64_t> marquee_selection(const NoteSource& notes,
                                             const RollGeometry& geometry,
                                             const std::optional<DensePlan>& plan, ui::Rect rect);

}  // namespace ostrel::studio
