#pragma once
// The stem player's timeline: the song on a time axis in milliseconds — a ruler on top,
// a chord lane under it when chords are known, then six stem lanes or one mix lane —
// with seeking by click or drag, A/B loops by Shift-drag, handle drags or a
// double-clicked chord, zoom about the pointer (wheel with Ctrl or a pinch), panning
// of a zoomed view, and following the playhead. With no song the region is the empty
// canvas with the tape deck that invites a drop or a click to open.
//
// The timeline never changes the session: every change is appended to the frame's
// command list (JumpTo, SetLoop, OpenAudio, ToggleSolo), which the editor carries out
// after drawing.
//
// [ui thread] Everything here runs on the thread that owns the editor's context.

#include <cstdint>
#include <optional>
#include <span>

#include "base/language.h"
#include "state/editor/app_command.h"
#include "state/editor/painter.h"
#include "tamblin/harmony_guide.h"
#include "tamblin/loop_region.h"
#include "tamblin/practice_session.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace tamblin::views {

// What the current pointer drag does; Scrub is also the idle value between drags.
enum class LoopDrag : std::uint8_t {
  MoveStart = 0,
  MoveEnd = 1,
  NewRange = 2,
  Cancelled = 3,
  Scrub = 4
};

// Kept by the editor between frames and changed by the canvas.
struct TimelineViewState {
  float zoom = 1.0f;    // visible fraction of the song is 1/zoom; 1..24
  float scroll = 0.0f;  // window start as a fraction of the song; 0..max(1 - 1/zoom, 0)
  LoopDrag drag = LoopDrag::Scrub;
  std::uint64_t drag_anchor_ms = 0;        // where a new range was started
  std::optional<LoopRegion> loop_preview;  // the loop being dragged, until the drag ends
  bool show_stem_lanes = true;             // stem lanes (when stems exist) or the mix lane
  bool export_open = false;                // while a dialog is open the empty canvas is inert
  bool settings_open = false;
  bool about_open = false;
};

// What the canvas reads of the editor each frame.
struct TimelineFacts {
  const PracticeSession* session = nullptr;  // null: no song
  bool follow_playhead = true;
  bool job_running = false;
  bool plugin = true;  // inside a plug-in host (the tape deck runs at a lower frame rate)
  base::Language language = base::Language::English;
};

// The editor's one entry: draws the whole timeline region into `rect` for this pass and
// appends its commands. Zoom, scroll, the stem-lane choice, the dialog flags and the chord
// cells (`chord_guide`) come from (and go back to) `workspace`; the drag in progress lives
// in the context's memory under the region's id.
void show_timeline(ui::Ui& ui, ui::Rect rect, const editor::WorkspaceModel& model,
                   editor::WorkspaceState& workspace, editor::CommandList& commands);

// The canvas itself, filling the ui's available rectangle; `chords` ordered by time and
// non-overlapping (an empty slice hides the chord lane).
void show_timeline_canvas(ui::Ui& ui, const TimelineFacts& facts, std::span<const GuideItem> chords,
                          TimelineViewState& view, editor::CommandList& commands);

// ---- the canvas's arithmetic, for its callers and tests ----

// The visible window of a song of `duration_ms` (0 counts as 1 ms) over `lanes`.
struct TimeWindow {
  std::uint64_t start_ms = 0;
  std::uint64_t span_ms = 1;  // at least 1
  std::uint64_t duration_ms = 1;
  ui::Rect lanes = ui::Rect::nothing();

  static TimeWindow of(const TimelineViewState& view, std::uint64_t duration_ms, ui::Rect lanes);
  std::uint64_t end_ms() const;
  // lanes.left + (t - start) / span * lanes.width, in double precision.
  float x_of_ms(std::uint64_t t) const;
  // The time under x, limited to the lanes and then to 0..duration.
  std::uint64_t ms_of_x(float x) const;
};

// Zooms by `factor` about `anchor` (0..1 of the lanes' width), keeping the time under
// the anchor where it was; zoom stays within 1..24 and scroll within its range.
void zoom_timeline_about(TimelineViewState& view, float factor, float anchor);

// Moves the window so that the playhead sits 15 % into it when it left the window
// (playing, zoomed beyond 1.01, no drag and no button held).
void follow_playhead(TimelineViewState& view, std::uint64_t position_ms, std::uint64_t duration_ms);

// The loop handle a press at `pos` takes, if any: MoveStart, MoveEnd or nothing.
std::optional<LoopDrag> loop_handle_at(const std::optional<LoopRegion>& loop,
                                       const TimeWindow& window, ui::Vec2 pos);

}  // namespace tamblin::views
