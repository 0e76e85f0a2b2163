#pragma once
// The drum editor's view: the kit's plug-in view at 860 x 480 points (at least
// 720 x 340) over an editor bridge of its own, its editor made by the registered editor
// constructor, its editor thread "zephyne-editor-{count}". createView answers null while no
// constructor is registered; the module registers one when a host first asks for the
// factory.

#include <functional>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/editor_bridge.h"

namespace zephyne::editor {
class EditorApp;
}

namespace zephyne::plugin {

inline constexpr ostrel::PluginViewSizes kViewSizes{860, 480, 720, 340};

// Makes a new attachment's editor; null: the attach fails.
using EditorMaker =
    std::function<std::unique_ptr<editor::EditorApp>(std::shared_ptr<EditorBridge>)>;
using EditorConstructor = std::unique_ptr<editor::EditorApp> (*)(std::shared_ptr<EditorBridge>);

// Fills the process's constructor cell unless it is filled already. [any thread]
void install_editor_constructor(EditorConstructor make) noexcept;
// The plug-in's editor over `bridge`: settings from the user's file, exports through
// the kit's zenity dialog. [ui thread]
std::unique_ptr<editor::EditorApp> make_editor(std::shared_ptr<EditorBridge> bridge);

// A view over a new bridge of the component's processor and handler slot, running the
// registered constructor; null while none is registered. [ui thread]
vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedProcessor> processor,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);
// A view over `bridge` whose attachments run what `make` answers. [ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make);

}  // namespace zephyne::plugin
