#pragma once
// The score region of the editor page: a header row (the hit bar while hits are
// selected, else the tools row with the zoom and the paper switch), a divider and the
// score view. Its view state (layout cache, scroll, gestures, pen) lives in the
// context's memory for as long as the window does; the grid shares its pen. [ui thread]

#include <vector>

#include "ostrel/theme/theme.h"
#include "state/editor/editor_command.h"
#include "state/editor/editor_state.h"
#include "ui/ui.h"
#include "views/score/paint/score_paint.h"
#include "views/score/score_view.h"
#include "zephyne/domain/session.h"

namespace zephyne::workspace {

// The sheet's colours: the theme's background, or ivory paper with dark ink.
score::ScorePalette score_palette(const ostrel::Theme& theme, std::uint8_t paper);

struct ScoreRegionState {
  score::ScoreViewState view;
};
// The window's one score region state.
ScoreRegionState& score_region_state(ui::Context& ctx);

// The view model the page's views draw, from the editor's snapshot.
DrumSession session_of(const editor::EditorState& state);

// One frame of the score region.
void show_score_region(ui::Ui& ui, editor::EditorState& state, const DrumSession& session,
                       std::vector<editor::EditorCommand>& commands);

}  // namespace zephyne::workspace
