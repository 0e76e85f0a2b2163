#pragma once
// The synthesizer's editor as the kit's runners drive it (a host window's child on the
// host's ui thread, or the editor thread "brisquel-editor-{n}" of the frame surface):
// a frame function over the view's bridge, drawn with the kit's fonts and theme. The
// frame-surface records carry positions in points, every record sets the current
// modifiers, and the mac-only command flag stays off.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "shell/editor/view_bridge.h"
#include "ui/ui.h"

namespace brisquel::editor {

// One frame of the editor. [the editor's thread]
using EditorFrame = std::function<void(ui::Ui& ui, ViewBridge& bridge)>;

inline constexpr ostrel::SurfaceInputRules kSurfaceInputRules{
    .positions_in_points = true,
    .modifiers_from_every_record = true,
    .command_bit_as_mac_cmd = false,
};

// "brisquel-editor-{change_counter}" (the OS keeps its first 15 bytes).
std::string editor_thread_name(std::uint64_t change_counter);

// The editor over `bridge` that runs `frame` once per drawn frame. Frames run on input,
// on a repaint the frame asked for, and for the first time; never on its own.
std::unique_ptr<ostrel::FrameSurfaceApp> make_frame_editor(std::shared_ptr<ViewBridge> bridge,
                                                           EditorFrame frame);

// The product's background with its name and the title of its first view, from the
// editor's catalog in the active language.
void draw_title_frame(ui::Ui& ui, ViewBridge& bridge);

}  // namespace brisquel::editor
