#pragma once
// The stage view: the tab strip and the open stage, its plate with the stage's dials
// drawn on top in the stage's theme, and for a section stage its header strip.
//
// [ui thread]

#include "nattle/views/frame_model.h"
#include "views/controls/stage_tabs.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

EditorActions show_stage_view(ui::Ui& ui, const FrameModel& model, UiFlags& flags);

}  // namespace nattle::views
