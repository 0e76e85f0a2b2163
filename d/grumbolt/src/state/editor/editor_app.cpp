// The bass editor's frame cycle.

#include "state/editor/editor_app.h"

#include <utility>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "state/editor/stub_root.h"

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
  // A drag on the timeline holds the view still: it does not follow the playhead.
  frame_ = state_.begin_frame(ostrel::active_language(ctx), language,
                              ostrel::host_dark_reading(ctx), timeline_.busy());
  ostrel::Theme::from_settings(ctx, frame_->theme).install(ctx, false);
  if (exports_) {
    if (auto failure = exports_->poll()) session_.export_error = std::move(failure);
  }
  // A failed export shows in the error banner before the engine's error, until dismissed.
  if (session_.export_error) frame_->status.error = session_.export_error;
}

void EditorApp::update(ui::Ui& ui) {
  if (!frame_) begin_frame(ui.ctx());
  show_stub_root(ui, *frame_);
  // The timeline takes the room below the status rows.
  const TimelineInput timeline_in = timeline_input(frame_->snapshot, session_, state_);
  const TimelineFrame timeline_frame{timeline_in, session_.selection, state_.language(), true};
  timeline_canvas(ui, timeline_frame, timeline_, pushed_, ui.available_size().y);
  // Commands run after the drawing, in the order the views pushed them.
  std::vector<EditorCommand> pushed = std::exchange(pushed_, {});
  bool theme_chosen = false;
  for (const EditorCommand& command : pushed) {
    apply_command(command);
    theme_chosen = theme_chosen || std::holds_alternative<edit::SetThemePrefs>(command);
  }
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
