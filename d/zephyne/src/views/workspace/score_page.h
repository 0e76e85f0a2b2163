#pragma once
// The score region of the editor page: the hit bar over the score view. Its view
// state (zoom, layout cache, scroll, gestures, pen) lives in the context's memory for
// as long as the window does. [ui thread]

#include <vector>

#include "ostrel/theme/theme.h"
#include "state/editor/editor_command.h"
#include "state/editor/editor_state.h"
#include "ui/ui.h"
#include "views/score/paint/score_paint.h"

namespace zephyne::workspace {

// The sheet's colours: the theme's background, or ivory paper with dark ink.
score::ScorePalette score_palette(const ostrel::Theme& theme, std::uint8_t paper);

// One frame of the score region.
void show_score_region(ui::Ui& ui, editor::EditorState& state,
                       std::vector<editor::EditorCommand>& commands);

}  // namespace zephyne::workspace
