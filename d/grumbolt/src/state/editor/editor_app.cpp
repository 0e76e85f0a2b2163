// The bass editor's frame cycle.

#include "state/editor/editor_app.h"

#include <utility>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "views/shell/bar_inputs.h"
#include "views/workbench/view.h"

namespace grumbolt {

EditorApp::EditorApp(std::shared_ptr<EditorBridge> bridge, const EditorPreferences& preferences,
                     std::shared_ptr<ostrel::FileDialog> dialog)
    : bridge_(bridge), state_(std::move(bridge), preferences) {
  if (dialog) {
    exports_ = std::make_unique<EditorExports>(std::move(dialog));
    session_.exports = exports_.get();
  }
}

bool EditorApp::needs_repaint() const {
  return state_.needs_repaint() || (exports_ && exports_->open());
}

void EditorApp::begin_frame(ui::Context& ctx) {
  if (!fonts_installed_) {
    ostrel::register_fonts(ctx);
    fonts_installed_ = true;
  }
  const std::uint32_t host_language = ostrel::host_language(ctx);
  std::optional<std::uint32_t> language;
  if (host_language != base::Language::kNoneByte) language = host_language;
  // A drag on the timeline or the piano roll holds the view still: it does not follow
  // the playhead.
  frame_ = state_.begin_frame(ostrel::active_language(ctx), language,
                              ostrel::host_dark_reading(ctx), timeline_.busy() || roll_.busy());
  ostrel::Theme::from_settings(ctx, frame_->theme).install(ctx, false);
  if (exports_) {
    if (auto failure = exports_->poll()) session_.export_error = std::move(failure);
  }
  // A failed export shows in the error banner before the engine's error, until dismissed.
  if (session_.export_error) frame_->status.error = session_.export_error;
}

void EditorApp::update(ui::Ui& ui) {
  if (!frame_) begin_frame(ui.ctx());
  const TimelineInput timeline_in = timeline_input(frame_->snapshot, session_, state_);
  const BarInputs bars = bar_inputs(frame_->snapshot, session_, state_);
  const WorkbenchFrame views{*frame_, timeline_in, bars, session_, state_, timeline_, roll_};
  // Commands queued before the frame run first, then the views' in push order.
  std::vector<EditorCommand> pushed = std::exchange(pushed_, {});
  for (EditorCommand& command : show_editor_frame(ui, views)) pushed.push_back(std::move(command));
  bool theme_chosen = false;
  for (const EditorCommand& command : pushed) {
    apply_command(command);
    theme_chosen = theme_chosen || std::holds_alternative<edit::SetThemePrefs>(command);
  }
  bridge_->commands_done();
  // A theme the user picks applies at once, not with the next frame.
  if (theme_chosen) {
    if (const auto theme = state_.apply_theme(ostrel::host_dark_reading(ui.ctx())))
      ostrel::Theme::from_settings(ui.ctx(), *theme).install(ui.ctx(), false);
  }
}

void EditorApp::apply_command(const EditorCommand& command) {
  const EditorSnapshot none;
  grumbolt::apply_command(command, frame_ ? frame_->snapshot : none, session_, state_, *bridge_);
}

std::unique_ptr<EditorApp> create_editor_app(std::shared_ptr<EditorBridge> bridge,
                                             std::shared_ptr<ostrel::FileDialog> dialog) {
  if (bridge == nullptr) return nullptr;
  return std::make_unique<EditorApp>(std::move(bridge), editor_preferences(load_editor_settings()),
                                     std::move(dialog));
}

}  // namespace grumbolt
