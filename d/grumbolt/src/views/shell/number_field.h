#pragma once
// The stepped numeric input of the note inspector: a decrease button, the value in the
// middle (the toolkit's drag value: dragged sideways, or typed into after a click) and
// an increase button; where a row is short of room, the value alone. The caller owns the value and
// fills the description every frame; the field keeps only what the toolkit stores under its ids
// (the value area's id of the last frame, its typing state, the focus animation).
//
// This is the bass editor's own wrapper until the suite's one stepper lives in the kit.
//
// [ui thread] show; number_field_width is pure.

#include <cstdint>
#include <string>

#include "ui/response.h"

namespace ui {
class Ui;
}

namespace grumbolt {

struct NumberField {
  unsigned decimals = 0;  // shown and typed
  double min = 0.0;       // both ends included; min > max disables the field's edits
  double max = 1.0;
  std::string id_source;
  double* value = nullptr;  // read at the start of the frame and written in place
  double step = 1.0;        // per button press; the drag moves step x 0.2 per point
  float width = 88.0f;      // points requested
  std::uint8_t size = 0;    // 0 default, 1 small, 2 medium, 3 large
  // With the decrease and increase buttons; without them the field is the value
  // alone, the buttons' room narrower (a row short of room).
  bool stepped = true;

  // Draws the field and answers the value area's response, marked changed when the
  // value at the end of the frame differs from its start.
  ui::Response show(ui::Ui& ui) const;
};

// max(wanted, 88), then at most the available width, then at least 84 (points); less
// the two buttons' 48 when not stepped.
float number_field_width(float wanted, float available, bool stepped = true);

}  // namespace grumbolt
