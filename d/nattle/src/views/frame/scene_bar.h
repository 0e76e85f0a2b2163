#pragma once
// The detail bar in A/B scene mode: the A/B blend slider across the bar. [ui thread]

#include "views/frame/view_table.h"

namespace nattle::views {

// Points between the bar's ends and the slider.
inline constexpr float kSceneBarMargin = 12.0f;

// The blend of this frame's program as a slider from A (0) to B (1); a drag start, each
// change and the drag stop are pushed as begin gesture, set morph and end gesture of
// parameter 39, a click or a key as a lone set morph.
void show_scene_bar(ui::Ui& ui, ViewFrame& frame);

}  // namespace nattle::views
