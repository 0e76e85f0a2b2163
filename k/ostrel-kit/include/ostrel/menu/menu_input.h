#pragma once
// The small questions the menus ask of a pass's input: whether the pointer moved since
// the previous pass, and whether the pass carries nothing but pointer motion (a hover
// switch between top-level menus is made only then, never on a click or key press).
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
// Every input event of this pass is a pointer move, a raw mouse motion or the pointer
// leaving the window; true for a pass without events.
bool input_is_pointer_motion_only(const ui::Context& ctx);

}  // namespace ostrel
