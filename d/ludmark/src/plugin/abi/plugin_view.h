#pragma once
// The pitch editor's view: the kit's plug-in view at 920 x 520 points (at least
// 760 x 400) over an editor bridge of its own, its editor made by the registered editor
// constructor (or by a maker the caller gives), its frame-surface editor thread
// "ludmark-editor-{revision}".
//
// [ui thread] Every function.

#include <cstdint>
#include <functional>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor_app.h"
#include "state/editor_bridge.h"
#include "vst3/abi/plug_view.h"

namespace ludmark::plugin {

inline constexpr std::uint32_t kViewWidth = 920;  // logical points
inline constexpr std::uint32_t kViewHeight = 520;
inline constexpr std::uint32_t kViewMinWidth = 760;
inline constexpr std::uint32_t kViewMinHeight = 400;
inline constexpr ostrel::PluginViewSizes kViewSizes{kViewWidth, kViewHeight, kViewMinWidth,
                                                    kViewMinHeight};

// Makes a new attachment's editor; null: the attach fails.
using EditorMaker =
    std::function<std::unique_ptr<editor::EditorApp>(std::shared_ptr<editor::EditorBridge> bridge)>;

// A view over a new bridge of the component's processor and handler slot; its
// attachments run the registered editor constructor (none registered: attach fails).
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<LockedProcessor> processor,
                                         std::shared_ptr<ComponentHandlerSlot> handler_slot);
// A view over `bridge` whose attachments run what `make` answers.
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<editor::EditorBridge> bridge,
                                         EditorMaker make);

}  // namespace ludmark::plugin
