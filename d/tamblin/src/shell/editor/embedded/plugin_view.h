#pragma once
// The stem player's editor view: the kit's plug-in view at the stem player's sizes, its
// editor made by the registered editor constructor over the view's EditorHostLink, its
// editor thread named "tamblin-editor-{generation}".
//
// [ui thread] Every function.

#include <cstdint>
#include <memory>

#include "ostrel/hosting/plugin_view.h"
#include "shell/editor/embedded/editor_host_link.h"

namespace tamblin::editor {

inline constexpr std::uint32_t kViewWidth = 980;  // logical points
inline constexpr std::uint32_t kViewHeight = 640;
inline constexpr std::uint32_t kViewMinWidth = 880;
inline constexpr std::uint32_t kViewMinHeight = 580;
inline constexpr ostrel::PluginViewSizes kViewSizes{kViewWidth, kViewHeight, kViewMinWidth,
                                                    kViewMinHeight};

using ostrel::PluginView;

// The view createView returns, with the only reference.
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorHostLink> link);

}  // namespace tamblin::editor
