#pragma once
// The synthesizer's editor view: the kit's plug-in view at 860 x 480 points (at least
// 720 x 340) over an editor bridge of its own, its editor made by the registered editor
// constructor, its editor thread "brisquel-editor-{n}". createView answers null while
// no constructor is registered; the module registers one when a host first asks for
// the factory.

#include <cstdint>
#include <functional>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/editor_bridge.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_app.h"

namespace brisquel::plugin {

inline constexpr std::uint32_t kViewWidth = 860;  // logical points
inline constexpr std::uint32_t kViewHeight = 480;
inline constexpr std::uint32_t kViewMinWidth = 720;
inline constexpr std::uint32_t kViewMinHeight = 340;
inline constexpr ostrel::PluginViewSizes kViewSizes{kViewWidth, kViewHeight, kViewMinWidth,
                                                    kViewMinHeight};

// Makes a new attachment's editor; null: the attach fails.
using EditorMaker =
    std::function<std::unique_ptr<editor::EditorApp>(std::shared_ptr<EditorBridge> bridge)>;

// A view over a new bridge of the component's engine and handler slot, running the
// registered editor constructor; null while none is registered. [ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<LockedEngine> engine,
                                         std::shared_ptr<HandlerSlot> handler_slot);
// A view over `bridge` whose attachments run what `make` answers. [ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make);

}  // namespace brisquel::plugin
