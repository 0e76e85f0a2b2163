#pragma once
// The standalone window: one SDL2/OpenGL window driven by the toolkit, the
// application model inside it and the frame loop that joins the two.
//
// [ui thread] The thread that calls run_window becomes SDL's video thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "state/editor/painter.h"
#include "state/host/engine_parts.h"
#include "state/model/app_model.h"
#include "tamblin/companion_host.h"
#include "ui/context.h"
#include "ui_gl/sdl_window.h"

namespace tamblin::app {

class DesktopAppearance;

inline constexpr std::string_view kAppId = "com.orvathsoftware.tamblin";
inline constexpr int kInitialWidth = 1080;
inline constexpr int kInitialHeight = 680;
inline constexpr int kMinimumWidth = 920;
inline constexpr int kMinimumHeight = 620;
inline constexpr double kGeometrySaveSeconds = 30.0;
// The product the updater asks the release service about.
inline constexpr std::string_view kUpdateProduct = "tamblin";

// The window options: title "Tamblin", 1080 x 680 (or the saved geometry), minimum
// 920 x 620 (the window fits them into the display's work area when it opens), the app
// id as the X11 class, the icon when it decoded, the clear colour
// (12, 12, 12) at alpha 180, premultiplied, and no system decoration (the views draw
// the title bar and window buttons; their zones move and size the window).
ui::gl::WindowOptions window_options(std::optional<ui::gl::WindowIcon> icon,
                                     const std::optional<SavedGeometry>& saved);

// The start-up path made absolute against the current folder when it can be; an
// empty path, or one that cannot be resolved, stays as it is.
std::string absolute_startup_path(const std::string& path);

// What the standalone window adds to the views' frame model: the unsaved flag of the
// title row's bullet, the top bar (title, status strip, window buttons) above the
// title row, the window's maximised state and the Help menu's "Software Update" row.
void add_window_chrome(editor::WorkspaceModel& workspace, bool unsaved, bool maximized);

// The program's companion host: it finds the companions with `discovery` (by default
// "plugins" beside this program, then the system's VST3 folders, each bundle probed by
// this program started again) and starts that scan at once, so the slots report it while
// it runs and the first companion insert opens without a search of its own. [ui thread]
std::unique_ptr<CompanionHost> start_companions(
    std::function<void()> repaint,
    CompanionDiscovery discovery = CompanionDiscovery::for_program());

// The views' own state (layout, dialogs) for the standalone window: an editor state
// whose host has nothing to say, since every user action comes back as a command.
std::unique_ptr<editor::EditorState> standalone_views_state();

// One frame's drawing: the workspace view, the open editor windows above it, the
// unsaved-changes prompt while an action waits for it, and last the updater's notice
// and dialog. Only the last pass (one that is not discarded) answers.
struct FrameAnswer {
  editor::CommandList commands;
  PromptAnswer answer = PromptAnswer::None;
  bool pointer_held = false;  // a pointer button is down after the frame
  bool toggle_play = false;   // the master insert window's play or pause button
  ui::FrameOutput output;
};
FrameAnswer draw_frame(ui::Context& ctx, ui::RawInput input, AppModel& model,
                       const editor::WorkspaceModel& workspace, editor::EditorState& views,
                       const editor::WorkspaceView& view);

// The frame loop of the window, one frame per call: wait for events (no longer than the
// last frame allows), the frame's logic, drawing, presenting, then the frame's actions.
// run_window drives it until the user quits; tests drive it with recorded SDL events.
class WindowLoop {
 public:
  // The views start from the model's desktop layout. The window geometry is kept in
  // `geometry_file` every 30 seconds.
  WindowLoop(ui::gl::SdlWindow& window, ui::Context& ctx, AppModel& model,
             std::function<void()> repaint,
             std::optional<std::filesystem::path> geometry_file = std::nullopt);
  ~WindowLoop();
  WindowLoop(const WindowLoop&) = delete;
  WindowLoop& operator=(const WindowLoop&) = delete;
  // One frame; false once quitting is confirmed (then no frame is drawn any more).
  bool frame();
  editor::EditorState& views();
  // The System appearance follows this watcher of the desktop's preference (none: the
  // context's own system theme stays).
  void follow_desktop(const DesktopAppearance* desktop);
  void keep_geometry();
  // The loop ends at its next frame, without asking, once `asked` answers true (the
  // process was told to terminate); unsaved edits are dropped.
  void end_when(std::function<bool()> asked);
  // The seconds the next frame waits for an event before it draws anyway (0: at once).
  double next_wait() const;
  // The last frame drawn (its accessibility tree when the context builds one).
  const ui::FrameOutput& last_frame() const;
  std::uint64_t frames_presented() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Opens the window, runs the frame loop until the user quits and shuts the engine
// down: success, or the display text of why the window could not start.
std::expected<void, std::string> run_window(std::optional<ui::gl::WindowIcon> icon,
                                            const std::optional<std::string>& startup_path);

}  // namespace tamblin::app
