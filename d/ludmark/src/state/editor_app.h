#pragma once
// EditorApp: the pitch editor application that an editor host drives once per frame,
// made anew for every attach of a view. Before a frame it follows the host's language;
// in the frame it follows the host's appearance, installs the theme, takes the
// snapshot, computes the job label, runs the workspace frame and then carries out the
// pending commands: transport, capture (with host gestures), look, language and notice
// commands itself, everything else through command forwarding.
//
// [the editor host's thread] Every method: the host's ui thread in window mode, the
// editor thread in frame-surface mode.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ostrel/hosting/file_dialog.h"
#include "state/editor_bridge.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/forward_command.h"
#include "state/view_state.h"
#include "views/workspace/page.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ludmark::editor {

// The label of the snapshot's job in `language` (Chinese texts for the two Chinese
// languages, English otherwise). A job text without progress counts its seconds from
// `job_started`, which is set on its first frame (`now`, seconds) and cleared when no
// such job runs.
JobLabel job_label(const EditorSnapshot& snapshot, base::Language language,
                   std::optional<double>& job_started, double now);

// One workspace frame: the commands the user asked for, in drawing order.
using WorkspaceFrame =
    std::function<PendingCommands(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                                  const WorkspaceFrameInputs& inputs)>;

// What an editor application is made of besides its bridge; tests replace parts.
struct EditorAppParts {
  WorkspaceFrame frame;                               // none: workspace_frame
  std::shared_ptr<ostrel::FileDialog> file_dialog;    // none: the native save dialog
  std::optional<std::filesystem::path> presets_file;  // none: the user's preset file
  std::function<double()> clock;                      // seconds; none: the steady clock
};

class EditorApp {
 public:
  // Takes a first snapshot and remembers its revision, builds the default view state
  // and loads the custom tuning presets.
  explicit EditorApp(std::shared_ptr<BridgeOperations> bridge, EditorAppParts parts = {});
  ~EditorApp();
  EditorApp(const EditorApp&) = delete;
  EditorApp& operator=(const EditorApp&) = delete;

  // Before each frame: the kit's fonts on the first call, the host's language and
  // appearance, the theme.
  void prepare(ui::Context& ctx);
  // One frame.
  void update(ui::Ui& ui);
  // The editor goes away: playback stops.
  void on_close();
  // True while a dialog is open (a native save dialog included), the engine moved
  // past the last snapshot, or the last frame was busy. The engine counter is
  // compared, not the bridge revision (which holds the attach counter too), so an
  // idle editor stops drawing.
  bool needs_repaint();

  const EditorState& state() const noexcept { return state_; }
  EditorState& state() noexcept { return state_; }

 private:
  void sync_host_language(ui::Context& ctx);
  void sync_host_appearance(ui::Context& ctx);
  void set_language(ui::Context& ctx, base::Language language);
  void dispatch(ui::Ui& ui, PendingCommands commands, const EditorSnapshot& snapshot);
  // The commands the application carries out itself; false for the others.
  bool transport_command(const EditorCommand& cmd, const EditorSnapshot& snapshot);
  bool view_or_capture_command(ui::Ui& ui, const EditorCommand& cmd,
                               const EditorSnapshot& snapshot);
  void gesture(std::uint16_t id, float value);

  std::shared_ptr<BridgeOperations> bridge_;
  WorkspaceFrame frame_;
  std::unique_ptr<SaveDialog> save_dialog_;
  std::filesystem::path presets_file_;
  std::function<double()> clock_;
  EditorState state_;
  bool fonts_installed_ = false;
  bool catalog_installed_ = false;
};

// The registered editor constructor: a new editor application over `bridge`.
std::unique_ptr<EditorApp> make_editor_app(std::shared_ptr<EditorBridge> bridge);

}  // namespace ludmark::editor
