#pragma once
// One note's body: a ribbon along its time span whose thickness follows its loudness
// envelope and gain and whose centre line follows the corrected pitch curve (scaled by
// its vibrato), tapered at both ends, textured with short strands and outlined.
//
// [ui thread] for the painter; the shape is pure.

#include <cstddef>
#include <span>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/painter.h"

namespace ostrel::pitch {

struct NoteBlobInput {
  ui::Rect rect;
  double start = 0.0;  // seconds, the stored times
  double end = 0.0;
  float pitch = 60.0f;  // display pitch
  float shift = 0.0f;   // display pitch minus the target pitch
  float gain = 0.0f;    // dB
  float vibrato = 1.0f;
  std::span<const float> levels;
  float level = 0.5f;                  // display level 0.04..1.55
  std::span<const PitchFrame> frames;  // the corrected curve
  ui::Color32 body_colour;
  ui::Color32 texture_colour;
  ui::Color32 outline_colour;
  bool selected = false;
  bool hovered = false;
  bool playing = false;
  bool dark = false;
};

// The first frame with time >= t - 0.015 s, and the count of frames with time <=
// t + 0.015 s.
std::size_t frames_from(std::span<const PitchFrame> frames, double t);
std::size_t frames_until(std::span<const PitchFrame> frames, double t);

// The body's point lists, N = clamp(round(width / 4), 10, 64) each.
struct NoteBlobShape {
  std::vector<ui::Vec2> centre;
  std::vector<ui::Vec2> upper;
  std::vector<ui::Vec2> lower;
  float base_y = 0.0f;  // the row centre of the display pitch
  float width = 0.0f;   // at least 8
};
NoteBlobShape note_blob_shape(const CanvasLayout& layout, const NoteBlobInput& in);

void paint_note_blob(const ui::Painter& painter, const CanvasLayout& layout,
                     const NoteBlobInput& in);

}  // namespace ostrel::pitch
