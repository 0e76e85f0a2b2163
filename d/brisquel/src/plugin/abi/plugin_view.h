#pragma once
// The synthesizer's editor view: the kit's plug-in view at 860 x 480 points (at least
// 720 x 340), its editor the installed editor frame over a bridge of its own, its editor
// thread "brisquel-editor-{n}". createView answers null until an editor frame is
// installed; the module installs one when a host first asks for the factory.

#include <cstdint>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "plugin/abi/plugin_component.h"
#include "shell/editor/frame_editor.h"
#include "shell/editor/view_bridge.h"

namespace brisquel::plugin {

inline constexpr std::uint32_t kViewWidth = 860;  // logical points
inline constexpr std::uint32_t kViewHeight = 480;
inline constexpr std::uint32_t kViewMinWidth = 720;
inline constexpr std::uint32_t kViewMinHeight = 340;
inline constexpr ostrel::PluginViewSizes kViewSizes{kViewWidth, kViewHeight, kViewMinWidth,
                                                    kViewMinHeight};

// Fills the process-wide editor-frame cell unless it is filled (the first frame
// stays); concurrent callers wait until it is done. [any thread]
void install_editor_frame(editor::EditorFrame frame);
// Whether the cell is filled. [any thread]
bool editor_frame_installed() noexcept;

// A view over a fresh bridge of `handler_slot` running the installed frame; null while
// none is installed. [host ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<HandlerSlot> handler_slot);
// A view over `bridge` running `frame` (a view whose attach fails when `frame` is
// empty). [host ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<editor::ViewBridge> bridge,
                                         editor::EditorFrame frame);

}  // namespace brisquel::plugin
