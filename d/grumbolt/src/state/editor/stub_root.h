#pragma once
// The editor root until the real views exist: the engine's host status and the frame's
// status and tempo lines, the session's title and the error banner's text, one a row from the top.
//
// [ui thread]

#include "state/editor/editor_state.h"
#include "ui/ui.h"

namespace grumbolt {

void show_stub_root(ui::Ui& ui, const EditorState::Frame& frame);

}  // namespace grumbolt
