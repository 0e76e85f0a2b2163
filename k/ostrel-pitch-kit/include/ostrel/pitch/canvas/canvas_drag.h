#pragma once
// Which gesture a drag on the note area starts (pan, time-and-row zoom, warp marker,
// marquee, draw stroke, edge or retime drag, pitch drag, property drag), and its
// advance on every following frame with the live events it produces.
//
// Vertical drag rates, points per unit (moving up increases the value), normal / with
// Shift: pitch a row / four rows per semitone; gain 7.5 / 30 per dB; formant 16 / 64
// per semitone; vibrato 90 / 360 per unit; drift 100 / 400 per unit; fine 1.5 / 6 per
// cent.
//
// [ui thread] (the view)

#include <span>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/input.h"

namespace ostrel::pitch {

// The canvas tools, the view's `tool`.
enum class CanvasTool : std::uint8_t {
  Select = 0,
  Draw = 1,
  Formant = 2,
  Gain = 3,
  Vibrato = 4,
  Split = 5,
  Glue = 6,
  Warp = 7,
  Pan = 8,
};

// The modifier keys as the canvas reads them; Command is the platform's command key
// (Ctrl here, so "Alt and Command without Ctrl" never occurs).
struct CanvasModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;
  static CanvasModifiers from(const ui::Modifiers& m);
};

// What a drag reads besides the view.
struct DragContext {
  std::span<const CanvasNote> notes;
  std::span<const CanvasWarpMarker> warp_markers;
  const NoteSelection* selection = nullptr;
  ScaleMask scale = ScaleMask::chromatic();
  double take_length = 0.0;
  CanvasModifiers modifiers;
};

// Starts the gesture of a press at (x, y); may push SelectNotes for an unselected note.
void begin_canvas_drag(float x, float y, float marker_line_y, float viewport_top,
                       const CanvasLayout& layout, const DragContext& context, CanvasView& view,
                       CanvasEvents& events);
// A property drag of the selection (when the anchor is selected) or the anchor alone.
DragPreview::Property begin_property_drag(std::span<const CanvasNote> notes,
                                          const NoteSelection& selection, NoteId anchor,
                                          PropertyKind kind, float press_y, bool ctrl);
// Advances the live gesture to (x, y); returns this frame's vertical pointer movement
// during a pan, 0 otherwise.
float update_canvas_drag(float x, float y, const CanvasLayout& layout, const DragContext& context,
                         CanvasView& view, CanvasEvents& events);

}  // namespace ostrel::pitch
