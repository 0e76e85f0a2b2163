#pragma once
// The drag rule of the editor's rotary knobs: a click beside the grip jumps the value,
// a drag moves it in absolute mode (the grip follows the pointer) or, while relative
// mode is on, by the pointer's travel; the fine modifier makes relative travel ten
// times finer.
//
// [ui thread]

#include <cstdint>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

enum class KnobOrientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

struct KnobDragInput {
  ui::Rect track;  // the extent the value spans
  ui::Rect grip;   // the part a click on changes nothing
  KnobOrientation orientation = KnobOrientation::Vertical;
  bool fine = false;      // the fine modifier is held
  bool relative = false;  // asks for relative mode when a drag starts
};

// Moves `value` (0..1) by the knob's response; true when it changed. A pointer
// position that is not a number changes nothing. The grip offset and the relative
// flag live in the ui memory under the response id with "scrub.grip" and
// "scrub.relative".
bool knob_drag(ui::Ui& ui, const KnobDragInput& input, const ui::Response& response, float& value);

}  // namespace ludmark::editor
