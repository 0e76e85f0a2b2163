#pragma once
// The mix-bus editor as the kit's runners drive it: in a host window's child on the
// host's ui thread, or on the editor thread "nattle-editor-{n}" of the standalone
// program's frame surface. The editor is the frame app over the view's bridge: the
// instance's shared program and the bridge's host edits.
//
// [ui thread] Everything except editor_thread_name ([any thread]).

#include <cstdint>
#include <memory>
#include <string>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"

namespace nattle::plugin {
class EditorBridge;
}

namespace nattle::editor {

// Positions in points, the current modifiers from every record, the command bit left
// off (Ctrl is the command key on Linux).
inline constexpr ostrel::SurfaceInputRules kSurfaceInputRules{
    .positions_in_points = true,
    .modifiers_from_every_record = true,
    .command_bit_as_mac_cmd = false,
};

// "nattle-editor-{n}", n counting the editors this process started from 1. The
// revision is not part of the name.
std::string editor_thread_name(std::uint64_t revision);

// The runners' app over a new editor of `bridge`: the kit's text engine and theme
// before the first frame. Null for a null bridge, and while another editor of the
// same instance is open.
std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(
    std::shared_ptr<plugin::EditorBridge> bridge);

}  // namespace nattle::editor
