#pragma once
// The bass editor's view: the kit's plug-in view at 860 x 480 points (at least
// 720 x 340) over a view bridge of its own, its editor made by the registered editor
// constructor, its editor thread "grumbolt-editor-{n}". createView answers null while
// no constructor is registered; the module registers one when a host first asks for
// the factory.

#include <functional>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/view_bridge.h"

namespace grumbolt {
class EditorApp;
}

namespace grumbolt::plugin {

inline constexpr ostrel::PluginViewSizes kViewSizes{860, 480, 720, 340};

using EditorConstructor = std::unique_ptr<EditorApp> (*)(std::shared_ptr<ViewBridge> bridge);
// Makes a new attachment's editor; null: the attach fails.
using EditorMaker = std::function<std::unique_ptr<EditorApp>(std::shared_ptr<ViewBridge>)>;

// Fills the process-wide cell with `make` unless it is filled already (the first
// constructor stays). [any thread]
void install_editor_constructor(EditorConstructor make) noexcept;
// The stored constructor, or null while the cell is empty. [any thread]
EditorConstructor editor_constructor() noexcept;
// The plug-in's editor over `bridge`, seeded from the stored preferences; its exports
// ask through the kit's zenity dialog. [ui thread]
std::unique_ptr<EditorApp> make_editor(std::shared_ptr<ViewBridge> bridge);

// A view over a new bridge of the component's processor and handler slot, running the
// registered editor constructor; null while none is registered. [ui thread]
vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedProcessor> processor,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);
// A view over `bridge` whose attachments run what `make` answers. [ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<ViewBridge> bridge, EditorMaker make);

}  // namespace grumbolt::plugin
