/*
 * Makes the bass plug-in's view from a processor and a handler slot. One create_plugin_view
 * overload reads the registered constructor and wraps both in a new ViewBridge, then calls the
 * other, which hands the bridge and a maker to the kit. The constructor therefore has to be
 * installed before a view is asked for.
 */
#include "plugin/abi/plugin_view.h"

#include "ostrel/hosting/bridge_view.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "shell/editor/embedded.h"
#include "state/editor/editor_app.h"

namespace grumbolt::plugin {
namespace {

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

}  // namespace

void install_editor_constructor(EditorConstructor make) noexcept {
  g_cell.install(make);
}

EditorConstructor editor_constructor() noexcept {
  return g_cell.get();
}

std::unique_ptr<EditorApp> make_editor(std::shared_ptr<ViewBridge> bridge) {
  return create_editor_app(std::move(bridge), std::make_shared<ostrel::ZenityFileDialog>());
}

vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedProcessor> processor,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot) {
  const EditorConstructor construct = editor_constructor();
  if (construct == nullptr) return nullptr;
  return create_plugin_view(
      std::make_shared<ViewBridge>(std::move(processor), std::move(handler_slot)), construct);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<ViewBridge> bridge, EditorMaker make) {
  return ostrel::create_bridge_view<ViewBridge>(
      std::move(bridge),
      [make = std::move(make)](
          std::shared_ptr<ViewBridge> b) -> std::unique_ptr<ostrel::FrameSurfaceApp> {
        // Calling an empty std::function would throw, so an empty maker answers null, which fails
        // the attach.
        if (!make) return nullptr;
        return editor::make_runner_app(make(std::move(b)));
      },
      &editor::editor_thread_name, kViewSizes, editor::kSurfaceInputRules);
}

}  // namespace grumbolt::plugin
