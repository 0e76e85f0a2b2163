/*
 * Builds a view in two steps: one overload finds the registered constructor and makes the bridge,
 * the other hands both to the kit's view.
 */
#include "plugin/abi/plugin_view.h"

#include "ostrel/hosting/bridge_view.h"
#include "plugin/abi/editor_constructor.h"
#include "shell/editor/frame_editor.h"
#include "state/editor_state.h"

namespace dovrel::plugin {

vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedProcessor> processor,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot) {
  // Read once per view, before the bridge is made: a constructor installed later does not reach a
  // view that already exists.
  const EditorConstructor construct = editor_constructor();
  if (construct == nullptr) return nullptr;
  return create_plugin_view(
      std::make_shared<EditorBridge>(std::move(processor), std::move(handler_slot)), construct);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make) {
  return ostrel::create_kit_app_view<EditorBridge, EditorState>(
      std::move(bridge), std::move(make), &editor::editor_thread_name, kViewSizes,
      editor::kSurfaceInputRules);
}

}  // namespace dovrel::plugin
