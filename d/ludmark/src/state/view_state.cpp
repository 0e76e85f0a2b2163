// The initial editor state.

#include "state/view_state.h"

namespace ludmark::editor {

// Builds a new editor's starting state from the member defaults, with only the view's language
// taken from the caller.
WorkspaceViewState WorkspaceViewState::initial(base::Language language) {
  WorkspaceViewState state;
  state.language = language;
  return state;
}

EditorState EditorState::initial(base::Language language) {
  EditorState state;
  state.view = WorkspaceViewState::initial(language);
  return state;
}

}  // namespace ludmark::editor
