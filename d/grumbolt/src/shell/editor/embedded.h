#pragma once
// The bass editor as the kit's runners drive it: in a host window's child on the
// host's ui thread, or on the editor thread "grumbolt-editor-{n}" of a host program's
// frame surface. The runners' app over the EditorApp, and how this editor reads the
// frame surface's records: positions in points, the current modifiers from every
// record, the command bit left off (Ctrl is the command key here).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "state/editor/editor_app.h"

namespace grumbolt::editor {

inline constexpr ostrel::SurfaceInputRules kSurfaceInputRules{
    .positions_in_points = true,
    .modifiers_from_every_record = true,
    .command_bit_as_mac_cmd = false,
};

// Whether the editor may open `link`: https addresses on the maker's website only.
bool is_maker_link(std::string_view link) noexcept;

// "grumbolt-editor-{n}", n counting the editors this process started from 1 (the OS
// keeps a deterministic 15-byte form of it). The revision is not part of the name.
std::string editor_thread_name(std::uint64_t revision);

// The runners' app over `app`: the kit's text engine and theme before the first frame,
// begin_frame before each, update as the frame, needs_repaint once per pass; links open
// outside the editor when is_maker_link allows them. Null for a null app.
std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorApp> app);

}  // namespace grumbolt::editor
