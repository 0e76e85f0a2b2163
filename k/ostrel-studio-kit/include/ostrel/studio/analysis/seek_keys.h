#pragma once
// Small interaction operations the studio views call around their own controls: the
// keyboard seeking of a seek bar or waveform, the grip test of a vertical scrub
// control, the value strip under a studio knob, and the level mapping and hit test of
// the fold view. None keeps state between frames.
//
// [ui thread]

#include <cstdint>
#include <optional>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// Keyboard control of a seek bar in whole milliseconds. Only for an enabled widget that
// senses clicks or drags: a primary click or drag gives it keyboard focus; while it has
// focus its rectangle gets a 1-point focus ring inside its edge (radius 9), Left and
// Right stay with it, and this frame's key presses move the position: Left/Right by
// 10 ms (Alt alone 1 ms, Shift alone 1000 ms), Home (no modifier) to 0, End (no
// modifier) to the duration. Presses with Ctrl or Command, with Alt and Shift together
// or with Alt on Home/End are left for other widgets. The position starts clamped to
// the duration; additions saturate. The final position when any press was taken (even
// unchanged), else nothing.
std::optional<std::uint64_t> seek_by_keys(const ui::Response& response, ui::Ui& ui,
                                          std::uint64_t position, std::uint64_t duration);

// A vertical scrub control's grip: orientation 1 is vertical (anything else never hits);
// value v places the grip centre at (track centre x, track bottom - v * track height).
struct ScrubGeometry {
  std::uint32_t orientation = 1;
  float grip_width = 0.0f;
  float grip_height = 0.0f;
  ui::Rect track;
};
struct GripHit {
  bool hit = false;
  float offset = 0.0f;  // pointer y - grip centre y (meaningless without geometry)
};
GripHit grip_hit(const std::optional<ScrubGeometry>& geometry, float x, float y, float value);

// The value line (or box) under a studio knob.
enum class ValueStripMode : std::uint32_t { Line = 0, Box = 1, None = 2 };
struct ValueStripHeader {
  std::uint32_t mode = 0;   // ValueStripMode; other words read as no strip
  float length = 0.0f;      // requested length; not a number: the span's
  std::uint32_t spare = 0;  // carried, not read here
  float hit_height = 0.0f;  // box mode: the vertical hit margin is max(this / 2, 8)
};
struct ValueStrip {
  ValueStripHeader header;
  ui::Rect rect = ui::Rect::nothing();  // where the strip is placed

  // Places the strip under a knob whose span runs left..right from `top`; `offset` and
  // `row_height` place it below the knob. A mode other than line or box places nothing.
  static ValueStrip layout(float left, float top, float right, float offset, float row_height,
                           ValueStripHeader header);
  // Inside the hit area: the strip grown by 5 points left and right and by 8 up and
  // down (box mode: max(hit_height / 2, 8)); edges count as inside.
  bool contains(float x, float y) const;
  // Line mode only: track, origin tick, fill from the origin (or 0) to the value and the
  // knob dot (a halo and a larger dot while active).
  void paint(ui::Ui& ui, float value, bool has_origin, float origin, ui::Color32 colour,
             bool active) const;
  // Whether the pointer is on the strip (the hover position, or the latest pointer while
  // the widget is dragged); sets the resize cursor while hovered or dragged.
  bool hover(ui::Ui& ui, const ui::Response& response) const;
};

// -84 dB at the rectangle's bottom, 0 dB at its top, linear in dB between.
float db_to_y_84(ui::Rect rect, float level_db);

// Inside a non-empty rectangle (edges included) while enabled.
bool rect_hit_if(ui::Rect rect, float x, float y, bool enabled);

}  // namespace ostrel::studio
