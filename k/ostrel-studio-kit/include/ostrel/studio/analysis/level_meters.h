#pragma once
// The mix-bus meters' level displays: a vertical bar of lamp segments (average and peak
// of one channel on a -60..0 dBFS scale) and an analogue needle meter for a reading of
// 0..20. Both only paint; ballistics, peak hold and smoothing are the caller's.
//
// [ui thread]

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// The segment meter's scale: ((v + 60) / 60 clamped to 0..1) to the power 1.42, so the
// top 20 dB take most of the height; 0 for a non-finite level.
float meter_law(float level_db);
// The height of a level in the rectangle: max y - H meter_law(level).
float meter_level_y(ui::Rect rect, float level_db);

struct SegmentMeter {
  ui::Rect rect;
  ui::Color32 off;   // an unlit segment
  ui::Color32 safe;  // top of the lower zone, and the peak line below -5 dB
  ui::Color32 warn;  // -5 .. -1 dB
  ui::Color32 over;  // above -1 dB

  // Segments up to the average glow fully, those between the average and the peak
  // dimly, and a glowing line marks the peak; `base` colours the bottom of the lower
  // zone. A non-finite or -60 dB peak switches every segment off (the background stays);
  // nothing for a non-finite rectangle or one under 4 x 12 points.
  static void paint(const SegmentMeter& meter, const ui::Painter& painter, float average_db,
                    float peak_db, ui::Color32 base);
};

// A moving-coil meter face (at most 206 points wide, 0.6 of the rectangle's width high)
// with a scale of 20 at the left to 0 at the right and a red needle; the numbers only
// on a face at least 49 points high. Values outside 0..20 pin the needle at an end (a
// value that is not a number rests at 0). Nothing for a non-finite rectangle.
void paint_needle_meter(const ui::Painter& painter, ui::Rect rect, float value, bool lit);

}  // namespace ostrel::studio
