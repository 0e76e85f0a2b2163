#pragma once
// The bass editor as a host runs it: one EditorState and the frame cycle around it.
// Before each frame it reads the host's language and dark hints from the toolkit
// context, takes the frame's snapshot and hands the theme to the kit; the frame draws
// the root and then carries out the commands the root pushed, in push order.
//
// [ui thread] Everything runs on the thread that runs the editor.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "state/editor/editor_state.h"
#include "state/editor/edits.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/dock/pianoroll.h"
#include "views/timeline/interact.h"

namespace grumbolt {

class EditorApp {
 public:
  // Exports ask through `dialog`; without one they do nothing.
  EditorApp(std::shared_ptr<EditorBridge> bridge, const EditorPreferences& preferences,
            std::shared_ptr<ostrel::FileDialog> dialog = nullptr);

  // Fonts on the first call, then the host's hints and this frame's snapshot.
  void begin_frame(ui::Context& ctx);
  // Draws the root and applies its commands in push order.
  void update(ui::Ui& ui);
  // The engine changed, something moves, or an export is still open.
  bool needs_repaint() const;

  // Queues a command for the end of the next frame, before the commands its views push.
  // [ui thread]
  void push(EditorCommand command) { pushed_.push_back(std::move(command)); }
  // Carries out one command against the last frame's snapshot.
  void apply_command(const EditorCommand& command);
  const EditSession& session() const noexcept { return session_; }

  EditorState& state() noexcept { return state_; }
  const std::optional<EditorState::Frame>& frame() const noexcept { return frame_; }
  const TimelineInteraction& timeline() const noexcept { return timeline_; }
  const RollGesture& roll() const noexcept { return roll_; }

 private:
  std::shared_ptr<EditorBridge> bridge_;
  EditorState state_;
  std::optional<EditorState::Frame> frame_;
  std::unique_ptr<EditorExports> exports_;
  EditSession session_;
  std::vector<EditorCommand> pushed_;
  TimelineInteraction timeline_;
  RollGesture roll_;
  bool fonts_installed_ = false;
};

// The editor over `bridge`, seeded from the stored preferences (settings.json); its
// exports ask through `dialog`.
std::unique_ptr<EditorApp> create_editor_app(std::shared_ptr<EditorBridge> bridge,
                                             std::shared_ptr<ostrel::FileDialog> dialog);

}  // namespace grumbolt
