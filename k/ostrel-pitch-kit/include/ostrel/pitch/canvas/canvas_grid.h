#pragma once
// The canvas layers that edit nothing: the background grid (rows shaded by the scale,
// the pointer's row, the spectral overlay, the range band and the time lines), the
// playhead, the warp markers and the hint shown while there are no notes. Each paints
// through a painter clipped to the visible part of the content.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"

namespace ostrel::pitch {

// The time step of the grid's lines and the ruler's ticks: the first of 0.05 … 60 s
// that keeps about one line per 90 points (3 to 16 lines) over the note area; 60 s when
// even that is too dense.
double time_grid_step(double span, float note_width);

struct GridInput {
  ScaleMask scale = ScaleMask::chromatic();
  const SpectrumGrid* spectrum = nullptr;
  bool show_spectrum = true;
  std::optional<float> pointer_pitch;
  std::optional<TimeRange> range;
};
void paint_canvas_grid(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                       const GridInput& input);

void paint_playhead(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                    double playhead);

// Markers stay at the top of the visible part while the content scrolls; the warp tool
// (or a marker's own drag) draws them large.
void paint_warp_markers(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                        std::span<const CanvasWarpMarker> markers,
                        const std::optional<DragPreview>& drag, std::uint8_t tool);

void paint_empty_hint(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                      std::string_view text);

}  // namespace ostrel::pitch
