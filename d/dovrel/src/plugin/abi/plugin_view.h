#pragma once
// The transcription editor's view: the kit's plug-in view at 860 x 480 points (at least
// 720 x 340) over an editor bridge of its own, its editor made by the registered editor
// constructor, its editor thread "dovrel-editor-{n}". createView answers null while no
// constructor is registered; the module registers one when a host first asks for the
// factory.

#include <cstdint>
#include <functional>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/editor_bridge.h"

namespace dovrel {
struct EditorState;
}

namespace dovrel::plugin {

inline constexpr ostrel::PluginViewSizes kViewSizes{860, 480, 720, 340};

// Makes a new attachment's editor; null: the attach fails.
using EditorMaker = std::function<std::unique_ptr<EditorState>(std::shared_ptr<EditorBridge>)>;

// A view over a new bridge of the component's processor and handler slot, running the
// registered editor constructor; null while none is registered. [ui thread]
vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedProcessor> processor,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);
// A view over `bridge` whose attachments run what `make` answers. [ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make);

}  // namespace dovrel::plugin
