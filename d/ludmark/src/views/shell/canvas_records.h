#pragma once
// The snapshot's analysis turned into the pitch canvas's records, fresh each frame,
// one output per input in input order, with the display transforms the stage shows
// (note amplitude and gain, overlay colours, span kinds) and the note-relative curve
// positions of the note-settings clipboard. Conversions never fail: a sample rate
// below 8000 divides by 8000, a negative length is 0.
//
// Stage note fields (the kit's CanvasNote <- NoteDisplay): levels <- curve; id, start,
// end; length_hint <- (end frame - start frame, at least 0) / rate; detected_pitch <-
// measured; target_pitch <- pitch; level <- clamp(level x 10^(base gain / 20), 0.08,
// 1); vibrato <- vibrato keep; drift <- drift fix; formant <- formant shown; gain <-
// clamp(gain override + base gain, -24, 12); fine <- fine cents. The zoom-key notes
// have no levels, length end - start, and level and gain copied untransformed.
//
// [any thread] Pure functions.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "state/editor_snapshot.h"
#include "ui/geometry.h"

namespace ludmark::editor {

struct CanvasOverlay {
  std::string label;
  std::vector<VoiceNoteSpan> points;
  ui::Color32 colour;
  std::uint8_t flag = 0;
};

struct CanvasSpan {
  double start = 0.0;
  double end = 0.0;
  float value = 0.0f;
  std::uint8_t kind = 0;  // 0, 1 or 2
};

std::vector<ostrel::pitch::CanvasNote> canvas_notes_for_stage(std::span<const NoteDisplay> notes,
                                                              std::uint32_t sample_rate);
std::vector<ostrel::pitch::CanvasNote> canvas_notes_for_zoom(std::span<const NoteDisplay> notes);

// The overlay palette entry of list position `position` (light or dark theme).
ui::Color32 overlay_colour(std::size_t position, bool dark);
std::vector<CanvasOverlay> overlay_records(std::span<const Overlay> overlays, std::size_t first,
                                           bool dark);

// Span kind 0 stays 0, 3 becomes 2, every other kind 1.
std::uint8_t canvas_span_kind(std::uint8_t kind);
std::vector<CanvasSpan> span_records(std::span<const VoiceNoteWindow> spans);

// A drawn-curve point of a note: a source frame and cents.
struct DrawnCurvePoint {
  std::uint64_t frame = 0;
  float cents = 0.0f;
};
// The divisor of curve_positions: the note's frame length, at least 1.
double curve_divisor(std::uint64_t start_frame, std::uint64_t end_frame);
// (position relative to the note in 0..0.999, cents) per point.
std::vector<std::pair<float, float>> curve_positions(std::span<const DrawnCurvePoint> points,
                                                     std::uint64_t start_frame, double divisor);

}  // namespace ludmark::editor
