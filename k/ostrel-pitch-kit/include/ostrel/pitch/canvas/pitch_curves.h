#pragma once
// The two pitch curves over the notes: the detected contour of the take (thin, only with
// the view's contour option) and the corrected curve the resynthesis will produce, with
// an outline under it and smooth bridges over short gaps. During a pitch or fine drag the
// frames under the dragged notes are drawn shifted by the pending change.
//
// [ui thread]

#include <optional>
#include <span>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"

namespace ostrel::pitch {

// A pending shift of the frames from start to end (seconds), semitones.
struct PreviewOffset {
  double start = 0.0;
  double end = 0.0;
  float offset = 0.0f;
};
// The shifts a live pitch drag or fine drag stands for; none for other drags.
std::vector<PreviewOffset> curve_preview_offsets(std::span<const CanvasNote> notes,
                                                 const std::optional<DragPreview>& drag,
                                                 const ScaleMask& scale);

// A stroke with a width of 0 or less, or a fully transparent colour, draws nothing.
struct CurveStyle {
  ui::Stroke main;
  std::optional<ui::Stroke> outline;  // under each segment
  std::optional<ui::Stroke> bridge;   // between segments less than 0.18 s apart
};
CurveStyle detected_curve_style(bool dark);
CurveStyle corrected_curve_style(bool dark);

// The end of the last segment drawn, for the next segment's bridge.
struct SegmentEnd {
  double time = 0.0;
  ui::Vec2 point;
};

// Draws the pending points as one segment (outline, then main stroke) when there are at
// least two, records its end when asked, and empties the list.
void flush_curve_segment(std::vector<ui::Vec2>& pending, bool record_end, double end_time,
                         std::optional<SegmentEnd>& end, const ui::Painter& painter,
                         const CurveStyle& style);

// One curve: a jump above 2.2 semitones or a gap above 0.085 s starts a new segment;
// frames left of the view cost no shapes and the walk stops right of it.
void paint_pitch_curve(const ui::Painter& painter, const CanvasLayout& layout,
                       std::span<const PitchFrame> frames, std::span<const PreviewOffset> offsets,
                       const std::optional<DragPreview>& drag, const CurveStyle& style);

struct CurvesInput {
  std::span<const CanvasNote> notes;
  std::span<const PitchFrame> frames;  // detected
  std::span<const PitchFrame> corrected_frames;
  const std::optional<DragPreview>* drag = nullptr;
  ScaleMask scale = ScaleMask::chromatic();
  bool show_contour = true;
};
void paint_pitch_curves(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                        const CurvesInput& input);

}  // namespace ostrel::pitch
