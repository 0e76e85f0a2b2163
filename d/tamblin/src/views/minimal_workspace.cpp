// The workspace the editor draws until its full workspace (console, timeline, the
// toolbar row and the dialogs) exists: the title row with the menus, the status bar,
// the toolbar row with its practice group, the engine's state, the error toast, the
// dialogs and the shortcuts.

#include <fmt/format.h>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "state/editor/painter.h"
#include "state/editor/shortcuts/shortcuts.h"
#include "ui/containers.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/dialogs.h"
#include "views/display.h"
#include "views/menus.h"
#include "views/practice_controls.h"
#include "views/shell/settings.h"
#include "views/title_row.h"
#include "views/toolbar.h"

namespace tamblin::editor {
namespace {

void text_row(ui::Ui& ui, std::string_view text, float size, ui::Color32 colour) {
  const ui::FontId font{size, "proportional"};
  const ui::Vec2 extent{ui.available_size().x, size * 1.4f};
  const ui::Rect rect = ui.allocate_space(extent);
  ui.painter().text({rect.min.x, rect.center().y}, ui::Align2{ui::Align::min, ui::Align::center},
                    text, font, colour);
}

}  // namespace

CommandList minimal_workspace(ui::Ui& ui, const WorkspaceModel& model, EditorState& editor) {
  CommandList commands;
  ui::Context& ctx = ui.ctx();
  WorkspaceState& workspace = editor.workspace();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const base::Language language = model.language;
  const PracticeSession& session = model.snapshot->session;

  views::TitleRowView title;
  title.display_name = session_display_name(session);
  title.language = language;
  title.plugin = model.hosted;
  views::show_menu_bar(ui, title, model, workspace, commands);
  views::status_bar_panel(ui, model.status_text);

  ui::Frame body;
  body.fill = theme.background;
  body.inner_margin = ui::Margin::same(16.0f);
  ui::central_panel(
      ctx,
      [&](ui::Ui& centre) {
        views::show_toolbar(centre, model, workspace, commands,
                            [&](ui::Ui& row, const views::ToolbarLevelFlags& level) {
                              views::show_practice_group(row, {session, language, model.hosted},
                                                         level.compact, level.compact_host,
                                                         commands);
                            });
        centre.add_space(12.0f);
        text_row(centre, model.phase_label, 18.0f, theme.text);
        if (model.job_text) {
          std::string line = *model.job_text;
          if (model.progress)
            line += fmt::format(" \u00B7 {}%", static_cast<int>(*model.progress * 100.0f + 0.5f));
          text_row(centre, line, 12.0f, theme.text_muted);
        }
      },
      body);

  if (model.notice_text) views::show_error_toast(ui, *model.notice_text, language, commands);
  // Export, settings and About, in this order: the settings dialog's About button opens
  // About in the same pass.
  views::show_export_dialog(ui, model, workspace, commands);
  views::show_settings_dialog(ui, model, workspace, commands);
  views::show_about_dialog(ui, model, workspace, commands);

  if (shortcuts_active(ctx, workspace, false))
    dispatch_editor_shortcuts(ctx, shortcut_conditions(model), commands, workspace);
  return commands;
}

}  // namespace tamblin::editor
