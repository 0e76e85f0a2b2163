// The workspace the editor draws until its full workspace (console, timeline, the
// toolbar row and the dialogs) exists: the title row with the menus, the status bar,
// the toolbar's command and practice groups, the engine's state and notice, and the shortcuts.

#include <fmt/format.h>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/components/modal.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "state/editor/painter.h"
#include "state/editor/shortcuts/shortcuts.h"
#include "ui/containers.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/display.h"
#include "views/menus.h"
#include "views/practice_controls.h"
#include "views/title_row.h"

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
  const auto text = [&](std::string_view key) { return std::string(tamblin_text(language, key)); };
  const PracticeSession& session = model.snapshot->session;

  views::TitleRowView title;
  title.display_name = session_display_name(session);
  title.language = language;
  title.plugin = model.hosted;
  views::show_menu_bar(ui, title, model, workspace, commands);
  views::status_bar_panel(ui, model.status_text);

  const views::MenuFacts facts = views::menu_facts(model);
  ui::Frame body;
  body.fill = theme.background;
  body.inner_margin = ui::Margin::same(16.0f);
  ui::central_panel(
      ctx,
      [&](ui::Ui& centre) {
        views::ToolbarGroupFlags flags;
        flags.emphasise_play = facts.song_loaded && !facts.playing;
        flags.emphasise_separate = facts.song_loaded && !facts.stems_available;
        flags.enabled = facts.song_loaded;
        views::toolbar_command_groups(centre, facts, flags, commands);
        centre.add_space(6.0f);
        centre.horizontal([&](ui::Ui& row) {
          views::show_practice_group(row, {session, language, model.hosted}, false, false,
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
        if (model.notice_text) {
          centre.add_space(12.0f);
          centre.horizontal(
              [&](ui::Ui& row) { text_row(row, *model.notice_text, 12.0f, theme.warning); });
          if (ostrel::Button::ghost(text("common.dismiss")).show(centre).clicked())
            commands.push_back(command::DismissNotice{});
        }
      },
      body);

  // The dialogs proper belong to the full workspace; until then About shows the
  // shortcuts, and either dialog can be closed again.
  if (workspace.about_open) {
    ostrel::ModalSpec spec(ui::Id::from("tmb-about"), text("menu.about"));
    spec.close_label = text("common.close");
    const ostrel::ModalOutcome outcome = ostrel::show_modal(spec, ctx, [&](ui::Ui& dialog) {
      ostrel::text_block(dialog, text("about.body"), {12.0f, "proportional"}, theme.text_muted,
                         dialog.available_size().x);
      show_shortcuts_sheet(dialog, language, model.hosted);
    });
    if (outcome.close_requested) commands.push_back(command::ShowAbout{false});
  } else if (workspace.settings_open) {
    ostrel::ModalSpec spec(ui::Id::from("tmb-settings"), text("settings.title"));
    spec.close_label = text("common.close");
    const ostrel::ModalOutcome outcome = ostrel::show_modal(spec, ctx, [&](ui::Ui& dialog) {
      ostrel::text_block(dialog, text("settings.subtitle"), {12.0f, "proportional"},
                         theme.text_muted, dialog.available_size().x);
    });
    if (outcome.close_requested) commands.push_back(command::ShowSettings{false});
  }

  if (shortcuts_active(ctx, workspace, false))
    dispatch_editor_shortcuts(ctx, shortcut_conditions(model), commands, workspace);
  return commands;
}

}  // namespace tamblin::editor
