#pragma once
// The timeline canvas of the bass editor: a label gutter on the left and, sharing one
// time axis to its right, the bar ruler, the wave lane, the chord lane, the tablature
// strings and the navigation overview. Its geometry is rebuilt every frame from the
// frame's session copy; zoom and scroll live in the editor state and change only
// through the commands the canvas pushes.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <vector>

#include "base/language.h"
#include "grumbolt/domain/harmony/chord_lane.h"
#include "grumbolt/domain/harmony/chord_region.h"
#include "grumbolt/domain/history/editor_selection.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "state/editor/edits.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace grumbolt {

struct TimelineInteraction;

// What the timeline reads of one frame. Times are milliseconds.
struct TimelineInput {
  std::vector<EditorNote> notes;
  std::vector<ChordRegion> chords;
  std::optional<KeySignature> key;
  std::optional<float> tempo;  // BPM; none when unknown
  BassGrid grid = BassGrid::Sixteenth;
  bool snap = true;
  Tuning tuning = Tuning::Standard4;
  float zoom = 1.0f;
  std::uint64_t scroll_ms = 0;
  std::uint64_t playhead_ms = 0;
  ChordDisplay chord_display = ChordDisplay::Absolute;
  std::uint64_t content_end_ms = 0;  // the session's timeline end for these notes and chords
  // A new session's notes arrived: the canvas picks this frame's zoom and start from them
  // (`readable_zoom`, `first_view_start`) and hands them to the editor state.
  bool first_view = false;
};

// The timeline's inputs from the frame's snapshot and the editor's view state.
TimelineInput timeline_input(const EditorSnapshot& snapshot, const EditSession& session,
                             const EditorState& state);

inline constexpr float kGutterWidth = 54.0f;
inline constexpr float kMinNoteWidth = 22.0f;
inline constexpr float kMinRowHeight = 11.0f;
inline constexpr std::uint64_t kMinSpanMs = 400;
inline constexpr std::uint64_t kMinTotalMs = 1000;
inline constexpr float kMinThumbWidth = 32.0f;
// A note's fret box sits this far inside its block on the left, and keeps this much of
// the block to its right.
inline constexpr float kFretBoxInset = 2.0f;

// Points: the fret box of a fret below 10, of one from 10 up.
float fret_box_width(const EditorNote& note);

// The smallest zoom, rounded up to a tenth, at which every note's block on its string
// row is wide enough for its whole fret box before the next note on that row starts
// (onset spacing >= box + both insets), for a time area `content_width` points wide.
// At least 1 (a sparse line keeps the whole axis in view); at most the zoom where a
// sixteenth at 200 BPM holds a two-digit box, and 48. Notes sharing an onset on one row
// never fit and are left out.
float readable_zoom(const TimelineInput& input, float content_width);
// Where a new session's first view starts: the bar line at or before the first note.
std::uint64_t first_view_start(const TimelineInput& input);

// One frame's geometry of the canvas; rectangles in points.
struct TimelineLayout {
  ui::Rect full;
  ui::Rect gutter;
  ui::Rect content;
  ui::Rect bar_lane;
  ui::Rect wave_lane;   // may be 0 high
  ui::Rect chord_lane;  // may be 0 high
  ui::Rect strings;
  ui::Rect nav_lane;
  std::size_t string_count = 4;
  std::uint64_t total_ms = kMinTotalMs;
  std::uint64_t view_start_ms = 0;
  std::uint64_t view_span_ms = kMinTotalMs;

  // The x of a time; not clamped to the content (callers clip).
  float ms_to_x(double t) const;
  // The time under x, clamped to the visible span and the axis.
  std::uint64_t x_to_ms(float x) const;
  // The view start that puts the navigation thumb's left edge at x.
  std::uint64_t nav_x_to_start(float x) const;
  ui::Rect nav_thumb_rect() const;
  // The navigation lane less its margins, where the thumb moves.
  ui::Rect nav_inner() const;
  float row_height() const;
  // The string row under y: 0 at or above the strings, the last row below them.
  std::size_t row_at(float y) const;
  float row_center(std::size_t row) const;
  // Drawn and hit at least 22 points wide; a string past the last row sits on it.
  ui::Rect note_rect(const EditorNote& note) const;
  bool overlaps_view(const EditorNote& note) const;
};

TimelineLayout timeline_layout(ui::Rect canvas, const TimelineInput& input);

// The chord lane's blocks as the lane shows them (no playback transpose in the editor;
// the key is the one estimated from the chords when the session's is unusable).
std::vector<ChordLaneItem> chord_lane_items(const TimelineLayout& layout,
                                            const TimelineInput& input);

// What the wheel, zoom and pinch input of a frame asks of a view.
struct WheelIntent {
  enum class Kind : std::uint8_t { Zoom, Pan };
  Kind kind = Kind::Zoom;
  float value = 1.0f;  // Zoom: the factor; Pan: the distance in points
};

// The frame's wheel reading over the view of `response` (shared with the piano roll):
// nothing unless the pointer is over it and no button is held or just released.
std::optional<WheelIntent> read_wheel_intent(const ui::Response& response);

// The SetZoom and SetScroll commands an intent makes; `anchor_x` is the pointer's x
// when it is over the canvas (the content centre otherwise).
void apply_wheel_intent(const WheelIntent& intent, const TimelineLayout& layout,
                        const TimelineInput& input, std::optional<float> anchor_x,
                        std::vector<EditorCommand>& commands);

// Everything a frame hands the canvas besides the interaction and the commands.
struct TimelineFrame {
  const TimelineInput& input;
  const EditorSelection& selection;
  Locale locale = Locale{};
  bool accepts_input = true;
};

// Sizes, navigates, runs the gestures, paints and shows the note context menu.
void timeline_canvas(ui::Ui& ui, const TimelineFrame& frame, TimelineInteraction& interaction,
                     std::vector<EditorCommand>& commands, float height);

}  // namespace grumbolt
