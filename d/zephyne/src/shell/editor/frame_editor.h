#pragma once
// The drum editor as the kit's runners drive it: in a host window's child on the
// host's ui thread, or on the editor thread "zephyne-editor-{count}" of a host program's
// frame surface. EditorApp owns the bridge and the editor state, reads the host's hints
// from the ui context, applies the language and theme the state answers, and draws
// the editor root; the kit's runner app (KitRunnerApp) drives it as it stands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "state/editor/editor_state.h"

namespace zephyne::editor {

// Positions in points, the current modifiers from every record, Ctrl as the command
// key (the command bit is not read as the Mac command key).
inline constexpr ostrel::SurfaceInputRules kSurfaceInputRules{
    .positions_in_points = true,
    .modifiers_from_every_record = true,
    .command_bit_as_mac_cmd = false,
};

// Draws a frame's contents and appends the commands used (show_editor_root).
using RootDrawer =
    std::function<void(ui::Ui&, EditorState&, std::string_view, std::vector<EditorCommand>&)>;

class EditorApp {
 public:
  EditorApp(std::shared_ptr<plugin::EditorBridge> bridge, const EditorSettings& settings,
            SaveDialog save_dialog, ExportRunner export_runner = {});

  // Fonts once, then the host's hints and the state's language and theme. [ui thread]
  void begin_frame(ui::Context& ctx);
  // One frame: the snapshot, the root, then the commands it pushed. [ui thread]
  void update(ui::Ui& ui);
  bool needs_repaint() const noexcept { return state_.needs_repaint(); }
  void on_close() { state_.on_close(); }
  EditorState& state() noexcept { return state_; }

  RootDrawer drawer;  // show_editor_root unless a test draws its own

 private:
  void apply(ui::Context& ctx, const FrameSync& sync);

  std::shared_ptr<plugin::EditorBridge> bridge_;
  EditorState state_;
  bool fonts_installed_ = false;
};

// "zephyne-editor-{revision}": the bridge's change count when the thread starts (the OS
// keeps a deterministic 15-byte form of it).
std::string editor_thread_name(std::uint64_t revision);

}  // namespace zephyne::editor
