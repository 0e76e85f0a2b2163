#pragma once
// The mix-bus editor's view: the kit's plug-in view at 1080 x 680 points (at least
// 900 x 600; a host size of at most 8192 pixels a side and 16,777,216 in all) over an editor bridge
// of its own, its editor made by the registered editor constructor, its editor thread
// "nattle-editor-{n}". createView answers null while no constructor is registered; the module
// registers one when a host first asks for the factory.
//
// [ui thread]

#include <functional>
#include <memory>

#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/editor_bridge.h"

namespace nattle::plugin {

inline constexpr ostrel::PluginViewSizes kViewSizes{.width = 1080,
                                                    .height = 680,
                                                    .min_width = 900,
                                                    .min_height = 600,
                                                    .max_side = 8192,
                                                    .max_pixels = 8192u * 2048u};

using EditorConstructor =
    std::unique_ptr<ostrel::FrameSurfaceApp> (*)(std::shared_ptr<EditorBridge> bridge);
// The process-wide editor constructor: filled when a host first asks for the factory,
// never cleared. [any thread]
ostrel::EditorConstructorCell<EditorConstructor>& editor_constructor() noexcept;

// Makes a new attachment's editor; null: the attach fails.
using EditorMaker =
    std::function<std::unique_ptr<ostrel::FrameSurfaceApp>(std::shared_ptr<EditorBridge>)>;

// A view over a new bridge of the component's engine and handler slot, kept in `host`,
// running the registered editor constructor; null while none is registered.
vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedEngine> engine,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot,
    const std::shared_ptr<HostBridges>& host);
// A view over `bridge` whose attachments run what `make` answers.
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make);

}  // namespace nattle::plugin
