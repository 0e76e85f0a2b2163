#pragma once
// The melody editor as the kit's runners drive it (a host window's child on the host's
// ui thread, or the editor thread "brisquel-editor-{n}" of the frame surface): the
// runners' app over an EditorApp, the frame-surface reading rules (positions in points,
// every record sets the current modifiers, the mac-only command flag stays off), and a
// drawing editor that runs one draw function per frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor/editor_app.h"
#include "state/editor/editor_state.h"
#include "ui/ui.h"

namespace brisquel::editor {

inline constexpr ostrel::SurfaceInputRules kSurfaceInputRules{
    .positions_in_points = true,
    .modifiers_from_every_record = true,
    .command_bit_as_mac_cmd = false,
};

// "brisquel-editor-{change_counter}" (the OS keeps its first 15 bytes).
std::string editor_thread_name(std::uint64_t change_counter);

// The kit runners' app over `app`: prepare before every frame, wants_repaint once per
// pass, on_close when the runner ends; links open outside the editor.
std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorApp> app);

// One frame of a drawing editor. [the editor's thread]
using DrawFunction = std::function<void(ui::Ui& ui, plugin::EditorBridge& bridge)>;
// An editor over `bridge` that sets up the kit's fonts and theme and runs `draw` once
// per frame; it never asks for a frame on its own.
std::unique_ptr<EditorApp> make_drawing_editor(std::shared_ptr<plugin::EditorBridge> bridge,
                                               DrawFunction draw);
// The product's background with its name and the title of its first view, from the
// editor's catalog in the active language.
void draw_title_frame(ui::Ui& ui, plugin::EditorBridge& bridge);

}  // namespace brisquel::editor
