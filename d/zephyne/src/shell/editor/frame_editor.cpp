/*
 * Runs one editor frame in two halves around the editor state. begin_frame collects the host's
 * hints and installs the language and theme the state answers; update refreshes the snapshot, lets
 * the drawer queue commands, and hands them to the state once drawing is over. Both halves pass
 * their answer through apply, which changes the ui context just for the fields that are set.
 */
#include "shell/editor/frame_editor.h"

#include <utility>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/shell/editor_root.h"

namespace zephyne::editor {

// The state is built on *bridge_, so bridge_ must stay declared ahead of state_.
EditorApp::EditorApp(std::shared_ptr<plugin::EditorBridge> bridge, const EditorSettings& settings,
                     SaveDialog save_dialog, ExportRunner export_runner)
    : drawer(&show_editor_root),
      bridge_(std::move(bridge)),
      state_(*bridge_, settings, std::move(save_dialog), std::move(export_runner)) {}

void EditorApp::begin_frame(ui::Context& ctx) {
  if (!fonts_installed_) {
    ostrel::register_fonts(ctx);
    ostrel::notation::score_music_font(ctx);  // the score canvas's glyphs
    fonts_installed_ = true;
  }
  HostHints hints;
  hints.dark = ostrel::host_dark(ctx);
  const std::uint32_t language = ostrel::host_language(ctx);
  // kNoneByte stands for no language from the host; the hint then stays empty and the state keeps
  // its own choice.
  if (language != base::Language::kNoneByte) hints.language = language;
  apply(ctx, state_.begin_frame(hints, ostrel::active_language(ctx)));
}

void EditorApp::update(ui::Ui& ui) {
  state_.take_snapshot();
  std::vector<EditorCommand> commands;
  if (drawer) drawer(ui, state_, bridge_->host_kind(), commands);
  if (!commands.empty()) apply(ui.ctx(), state_.handle(commands));
}

void EditorApp::apply(ui::Context& ctx, const FrameSync& sync) {
  if (sync.language) ostrel::store_language(ctx, *sync.language);
  if (sync.theme_code) {
    ostrel::Theme::from_settings(ctx, ostrel::ThemeSettings::from_bits(*sync.theme_code))
        .install(ctx, false);
  }
}

std::string editor_thread_name(std::uint64_t revision) {
  return "zephyne-editor-" + std::to_string(revision);
}

}  // namespace zephyne::editor
