#pragma once
// The piano roll's view controls at the right end of the stage bar: row height up and
// down with its value, zoom in, reset and out, the follow-playhead toggle and, with
// velocity colours on, the velocity legend. They change only the roll's view and the
// follow flag.
//
// [ui thread] The show functions; the steps are pure.

#include "ostrel/studio/piano_roll/model.h"
#include "ostrel/theme/theme.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace brisquel::views {

// Row height after a step of `delta` points, within 10..30.
float stepped_row_height(float height, float delta);
// The zoom one button step gives: max(zoom, 1) × 1.5 in, ÷ 1.5 out.
double stepped_zoom(float zoom, bool in);
// Reset shows selected while max(zoom, 1) <= 1.02.
bool zoom_is_reset(float zoom);
// The four legend colours, soft to loud.
ui::Color32 velocity_legend_colour(std::size_t step, bool dark);

struct VelocityLegend {
  static void show(ui::Ui& ui, const ostrel::Theme& palette);
};

struct RollViewControls {
  static void show(ui::Ui& ui, float available, bool velocity_colors, bool& follow,
                   ostrel::studio::PianoRollState& roll, const ostrel::Theme& palette,
                   double timeline_s);
};

}  // namespace brisquel::views
