#pragma once
// The frame's side of the keyboard: what the command layer reads of one frame, and the
// frame's call of the editor's one keyboard handler through the view table's command
// layer. [ui thread]

#include "views/commands/command_frame.h"
#include "views/frame/view_table.h"

namespace ui {
class Context;
}

namespace nattle::views {

// What the command layer reads of one frame.
CommandFrame command_frame_of(const ViewFrame& frame);

// Once per frame, after the dialogs: handle_shortcuts over this frame, its rows run
// through the table's command_enabled and run_command (without run_command only
// Escape leaves Dod Ederez and the rows stay in the input).
void run_frame_keyboard(ui::Context& ctx, ViewFrame& frame);

}  // namespace nattle::views
