/*
 * Builds the host's view in two steps: one overload makes a fresh bridge and a maker that looks up
 * the registered constructor, the other wraps any maker in the form the kit's view calls to get
 * its editor.
 */
#include "plugin/abi/plugin_view.h"

#include <string>

#include "ostrel/hosting/bridge_view.h"
#include "plugin/abi/editor_factory.h"
#include "shell/surface_editor.h"

namespace ludmark::plugin {

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<LockedProcessor> processor,
                                         std::shared_ptr<ComponentHandlerSlot> handler_slot) {
  auto bridge =
      std::make_shared<editor::EditorBridge>(std::move(processor), std::move(handler_slot));
  // The cell is read at each attach: a view made before the module registered its
  // editor opens one once it has.
  return create_plugin_view(std::move(bridge), [](std::shared_ptr<editor::EditorBridge> b) {
    const EditorConstructor construct = editor_app_factory();
    return construct != nullptr ? construct(std::move(b)) : nullptr;
  });
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<editor::EditorBridge> bridge,
                                         EditorMaker make) {
  return ostrel::create_bridge_view<editor::EditorBridge>(
      std::move(bridge),
      [make = std::move(make)](std::shared_ptr<editor::EditorBridge> b)
          -> std::unique_ptr<ostrel::FrameSurfaceApp> {
        // Calling an empty std::function would throw, so a missing maker answers null, just like
        // one that fails.
        if (!make) return nullptr;
        // A null editor stays null through make_runner_app, so it too makes the attach fail.
        return editor::make_runner_app(make(std::move(b)));
      },
      &editor::editor_thread_name, kViewSizes, editor::kSurfaceInputRules);
}

}  // namespace ludmark::plugin
