#include "shell/editor/embedded/editor_constructor.h"

#include <atomic>
#include <mutex>

#include "state/editor/painter.h"

namespace tamblin::editor {

namespace {

std::unique_ptr<EditorApp> make_stem_player_editor(std::shared_ptr<EditorHost> host) {
  return std::make_unique<EditorState>(std::move(host));
}

std::once_flag g_installed;
std::atomic<EditorConstructor> g_constructor{nullptr};

}  // namespace

void install_editor_constructor() {
  std::call_once(g_installed, [] { g_constructor.store(&make_stem_player_editor); });
}

EditorConstructor editor_constructor() noexcept {
  return g_constructor.load();
}

}  // namespace tamblin::editor
