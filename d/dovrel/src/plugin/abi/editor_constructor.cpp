/*
 * Keeps one process-wide editor constructor, installed by create_plugin_factory and read by
 * create_plugin_view, which makes no view while the cell answers null.
 */
#include "plugin/abi/editor_constructor.h"

#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor_state.h"

namespace dovrel::plugin {
namespace {

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

}  // namespace

void install_editor_constructor(EditorConstructor make) noexcept {
  g_cell.install(make);
}

EditorConstructor editor_constructor() noexcept {
  return g_cell.get();
}

std::unique_ptr<EditorState> make_editor(std::shared_ptr<EditorBridge> bridge) {
  if (bridge == nullptr) return nullptr;
  // The editor gets a file dialog of its own, which answers its exports' save dialogs.
  return EditorState::create(std::move(bridge), std::make_shared<ostrel::ZenityFileDialog>());
}

}  // namespace dovrel::plugin
