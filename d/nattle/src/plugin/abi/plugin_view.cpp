/*
 * Builds an editor view by pairing a new bridge over the shared engine with the process-wide
 * constructor, which must be installed first.
 */
#include "plugin/abi/plugin_view.h"

#include "ostrel/hosting/bridge_view.h"
#include "shell/editor/frame_editor.h"

namespace nattle::plugin {

ostrel::EditorConstructorCell<EditorConstructor>& editor_constructor() noexcept {
  // Built on the first call, thread-safely, so callers need no static initialisation order.
  static ostrel::EditorConstructorCell<EditorConstructor> cell;
  return cell;
}

vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedEngine> engine,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot,
    const std::shared_ptr<HostBridges>& host) {
  const EditorConstructor construct = editor_constructor().get();
  // Leaves before a bridge exists, so the host's collection gains no entry for a view that cannot
  // open.
  if (construct == nullptr) return nullptr;
  auto bridge = std::make_shared<EditorBridge>(std::move(engine), std::move(handler_slot), host);
  // Must precede the move below, which empties `bridge`.
  host->add(bridge);
  return create_plugin_view(std::move(bridge), construct);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make) {
  return ostrel::create_bridge_view<EditorBridge>(std::move(bridge), std::move(make),
                                                  &editor::editor_thread_name, kViewSizes,
                                                  editor::kSurfaceInputRules);
}

}  // namespace nattle::plugin
