#pragma once
// The lower two blocks of the meters panel, drawn by show_meters. [ui thread]

#include "meters.h"

namespace nattle::views {

// The Input and Output level meters on the brass faceplate.
void show_level_meters(ui::Ui& ui, ui::Rect plate, const FrameModel& model);
// The stereo block: phase display, correlation scale and the stage switch.
void show_stereo_block(ui::Ui& ui, ui::Rect block, const FrameModel& model, UiFlags& flags);

}  // namespace nattle::views
