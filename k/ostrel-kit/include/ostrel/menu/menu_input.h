#pragma once
// The small questions the menus ask of a pass's input: whether the pointer moved since
// the previous pass. (Whether the pass carries nothing but pointer motion, which a hover
// switch between top-level menus needs, is only_pointer_motion_events in
// ostrel/input/editor_input.h.)
//
// [ui thread]

namespace ui {
class Context;
}

namespace ostrel {

// The pointer did not move since the previous pass (a pass run again never moves it).
bool pointer_still(const ui::Context& ctx);
// The pointer moved since the previous pass.
bool pointer_moved(const ui::Context& ctx);
// Drops the toolkit's own arrow-key focus move of this pass.
void cancel_focus_move(ui::Context& ctx);

}  // namespace ostrel
