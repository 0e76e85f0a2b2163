#pragma once
// The Dod Ederez report card as the detail split's report entry: the card's frame is
// built from this frame's snapshot of the running comparison. [ui thread]

#include "views/commands/report_card.h"
#include "views/frame/view_table.h"

namespace nattle::views {

// The card's figures this frame; `dark` is the resolved theme.
ReportFrame report_frame_of(const ViewFrame& frame, bool dark);

// Draws the card when a comparison runs and the report is shown; true when it took the
// area under the detail bar.
bool show_report_entry(ui::Ui& ui, ViewFrame& frame);

}  // namespace nattle::views
