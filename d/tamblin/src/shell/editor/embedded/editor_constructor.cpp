/*
 * Keeps one function pointer in a process-wide cell, filled by the plug-in factory and read by
 * views at each attach.
 */
#include "shell/editor/embedded/editor_constructor.h"

#include "ostrel/hosting/editor_plumbing.h"
#include "state/editor/painter.h"

namespace tamblin::editor {

namespace {

std::unique_ptr<EditorApp> make_stem_player_editor(std::shared_ptr<EditorHost> host) {
  return std::make_unique<EditorState>(std::move(host));
}

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

}  // namespace

void install_editor_constructor() {
  g_cell.install(&make_stem_player_editor);
}

// Callers must test for null before calling the result, as the view's attach callback does.
EditorConstructor editor_constructor() noexcept {
  return g_cell.get();
}

}  // namespace tamblin::editor
