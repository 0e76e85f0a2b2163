#pragma once
// The faceplate behind each stage's dials: the stage style table, the plate painter
// with the three built-in instruments (the compressor's gain-reduction meter on the
// Dynamics plate, the limiter's gain-reduction bar on the Limit plate, the position
// ribbon on the Overview plate) and the stage emblem. The plate only paints.
//
// [ui thread] except the pure functions marked [any thread].

#include <cstdint>
#include <string_view>

#include "nattle/views/control_row.h"
#include "nattle/views/frame_model.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

// A stage's look: its title's font family, four colours and the designs of its knobs
// and of its power switch.
struct SectionStyle {
  std::string_view title_font;
  ui::Color32 plate, ink, accent, highlight;
  std::uint8_t knob_style = 0;
  std::uint8_t switch_style = 0;
};

// [any thread]
const SectionStyle& section_style(RowSection stage);

// The plate of the layout's stage over the layout's row rectangle (the plate), its
// picture rectangle (the instrument) and its side strip (the shaded header strip).
void paint_section_plate(ui::Ui& ui, const FrameModel& model, const ControlRowLayout& layout,
                         const SectionStyle& style);

// The emblem glyph of variant 1..3 in `rect`: bold ones centred at 96 % of the smaller
// side, the others 1.24 x the height (at most the width) from the left edge. Nothing
// for a rectangle without area or another variant.
void paint_stage_emblem(ui::Ui& ui, ui::Rect rect, unsigned variant, bool bold);

// The limiter bar's segments for a bar `width` points wide: floor(width / 5) within
// 8..29. [any thread]
unsigned limiter_segment_count(float width);
// Segment i of n at `reduction` dB (12 dB lights all): lit or not, and orange past 70 %.
// [any thread]
struct LimiterSegment {
  bool lit = false;
  bool orange = false;
};
LimiterSegment limiter_segment(unsigned i, unsigned n, float reduction);

// What the Overview's ribbon shows: the source's play position while a source plays
// from the editor, else the time processed so far. [any thread]
struct RibbonState {
  bool running = false;
  double duration = 0.0;  // seconds
  double position = 0.0;  // seconds
  bool levels = false;    // the ribbon's lamps follow the output levels
};
RibbonState overview_ribbon(const FrameModel& model);

}  // namespace nattle::views
