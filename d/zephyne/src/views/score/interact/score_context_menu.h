#pragma once
// The score canvas's context menu at the stored pointer position: for a hit, the
// articulation and piece lists, Duplicate and Delete for the selection; for an empty
// spot, Add Hit Here; always Clear Measure. The two lists open in place. [ui thread]

#include <vector>

#include "base/language.h"
#include "state/editor/editor_command.h"
#include "ui/ui.h"
#include "views/score/interact/score_gestures.h"
#include "zephyne/domain/session.h"

namespace zephyne::score {

// Shows the menu while its target is open; choosing an entry or pressing outside it
// closes it.
void score_context_menu(ui::Ui& ui, const DrumSession& session, CanvasEdit& edit,
                        base::Language language, std::vector<editor::EditorCommand>& commands);

}  // namespace zephyne::score
