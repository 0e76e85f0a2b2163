#pragma once
// The pitch editor as the kit's editor runners drive it: a host window's child on the
// host's ui thread, or the editor thread "ludmark-editor-{revision}" of the frame
// surface. The runners' app over an EditorApp, and how the pitch editor reads the
// frame surface's records: positions in points, the current modifiers from the last
// record, the command bit left off (Ctrl is the command key here).

#include <cstdint>
#include <memory>
#include <string>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "state/editor_app.h"

namespace ludmark::editor {

inline constexpr ostrel::SurfaceInputRules kSurfaceInputRules{
    .positions_in_points = true,
    .modifiers_from_every_record = true,
    .command_bit_as_mac_cmd = false,
};

// "ludmark-editor-{revision}"; the OS keeps a deterministic 15-byte form of it.
std::string editor_thread_name(std::uint64_t revision);

// The runners' app over `app`: prepare before every frame, needs_repaint once per pass,
// on_close when the runner ends; links open outside the editor. Null for a null app.
std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorApp> app);

}  // namespace ludmark::editor
