#pragma once
// The meters panel and the stage view as entries of the editor's view table, over the
// frame model built from the frame's view model and its live analysis. [ui thread]

#include "nattle/views/frame_model.h"
#include "views/frame/view_table.h"

namespace nattle::views {

// What the meters and stage views read, from the frame's snapshot: the live meter
// readings, the loudness history, the scope frames and the processed-frame count of the
// analysis (when there is one), the heard patch and the preview state.
FrameModel frame_model_of(const ViewModel& model);

void show_meters_entry(ui::Ui& ui, ViewFrame& frame);
void show_stage_entry(ui::Ui& ui, ViewFrame& frame);

}  // namespace nattle::views
