// One frame of the editor's workspace, in drawing order: the language, what a file
// drop may do, the dropped file, the title row with the menus and the status bar, the
// body (display strip, timeline over console), the drop overlay, the error toast, the
// dialogs (export, settings, About), the shortcuts and, in the standalone program,
// the borderless window's resize edges.

#include <fmt/format.h>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/i18n/window.h"
#include "ostrel/input/editor_input.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "state/editor/painter.h"
#include "state/editor/shortcuts/shortcuts.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/dialogs.h"
#include "views/display.h"
#include "views/menus.h"
#include "views/shell/settings.h"
#include "views/shell/top_bar.h"
#include "views/title_row.h"
#include "views/workspace.h"

namespace tamblin::editor {

CommandList show_workspace(ui::Ui& ui, const WorkspaceModel& model, EditorState& editor) {
  CommandList commands;
  ui::Context& ctx = ui.ctx();
  WorkspaceState& workspace = editor.workspace();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const base::Language language = model.language;
  const auto text = [&](std::string_view key) { return std::string(tamblin_text(language, key)); };
  const PracticeSession& session = model.snapshot->session;
  if (ostrel::active_language(ctx) != language) ostrel::store_language(ctx, language);

  const bool dialog_open =
      workspace.export_choices.open || workspace.settings_open || workspace.about_open;
  const views::DropDecision drop =
      views::drop_decision(ui.is_enabled(), dialog_open, ctx.any_popup_open(),
                           !model.snapshot->job_idle(), !ctx.input().hovered_files.empty());
  // Read before any widget consumes this frame's events.
  if (std::optional<std::string> path = ostrel::first_dropped_file_path(ctx); path && drop.accept)
    commands.push_back(views::drop_command(std::move(*path)));

  if (model.top_bar && !model.hosted) views::show_window_top_bar(ctx, model, workspace, commands);
  views::TitleRowView title;
  title.display_name = session_display_name(session);
  title.unsaved = model.unsaved;
  title.language = language;
  title.plugin = model.hosted;
  title.maximized = model.maximized;
  title.top_bar = model.top_bar && !model.hosted;
  views::show_menu_bar(ui, title, model, workspace, commands);
  views::status_bar_panel(ui, model.status_text);

  ui::Frame body;
  body.fill = theme.background;
  body.inner_margin = ui::Margin::same(0.0f);
  ui::central_panel(
      ctx, [&](ui::Ui& centre) { views::show_workspace_body(centre, model, workspace, commands); },
      body);

  const bool song_open = session.currentAudioPath.has_value() || session.audioMetadata.has_value();
  if (drop.overlay && song_open) {
    const ui::Painter overlay(
        ctx, ui::LayerId{ui::Order::foreground, ui::Id::from("tmb-drop-target-overlay")},
        ctx.screen_rect());
    ostrel::paint_drop_overlay(overlay, ctx.screen_rect().shrink(8.0f), 12, theme.dark,
                               theme.accent, text("canvas.drop_overlay"));
  }

  if (model.notice_text) views::show_error_toast(ui, *model.notice_text, language, commands);
  // Export, settings and About, in this order: the settings dialog's About button opens
  // About in the same pass.
  views::show_export_dialog(ui, model, workspace, commands);
  views::show_settings_dialog(ui, model, workspace, commands);
  views::show_about_dialog(ui, model, workspace, commands);

  if (drop.shortcuts && shortcuts_active(ctx, workspace, false))
    dispatch_editor_shortcuts(ctx, shortcut_conditions(model), commands, workspace);
  if (!model.hosted) ostrel::borderless_window_edges(ctx, model.maximized);
  return commands;
}

}  // namespace tamblin::editor
