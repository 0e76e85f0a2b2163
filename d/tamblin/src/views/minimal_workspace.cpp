// The workspace the editor draws until its full workspace (menus, toolbar, console,
// timeline) exists: enough to see the engine's state and to open a song.

#include <fmt/format.h>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/theme/theme.h"
#include "state/editor/painter.h"
#include "ui/containers.h"
#include "ui/painter.h"
#include "ui/ui.h"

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

CommandList minimal_workspace(ui::Ui& ui, const WorkspaceModel& model, EditorState&) {
  CommandList commands;
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const base::Language language = model.language;
  const auto text = [&](std::string_view key) { return tamblin_text(language, key); };
  const PracticeSession& session = model.snapshot->session;
  const bool song = session.currentAudioPath || session.audioMetadata;
  const bool idle = !model.job_text;

  ui::Frame bar;
  bar.fill = theme.surface;
  bar.inner_margin = {14.0f, 12.0f, 9.0f, 9.0f};
  show_title_strip(ctx, theme.surface, theme.border, [&](ui::Ui& top) {
    text_row(top, "Tamblin", 15.0f, theme.text);
    return false;
  });
  ui::Panel(ui::PanelSide::bottom, ui.make_id("tamblin-statusbar"))
      .frame(bar)
      .show(ctx,
            [&](ui::Ui& bottom) { text_row(bottom, model.status_text, 11.5f, theme.text_muted); });

  ui::Frame body;
  body.fill = theme.background;
  body.inner_margin = ui::Margin::same(16.0f);
  ui::central_panel(
      ctx,
      [&](ui::Ui& centre) {
        text_row(centre, model.phase_label, 18.0f, theme.text);
        if (model.job_text) {
          std::string line = *model.job_text;
          if (model.progress)
            line += fmt::format(" \u00B7 {}%", static_cast<int>(*model.progress * 100.0f + 0.5f));
          text_row(centre, line, 12.0f, theme.text_muted);
        }
        centre.add_space(8.0f);
        centre.horizontal([&](ui::Ui& row) {
          row.add_enabled_ui(idle, [&](ui::Ui& r) {
            if (ostrel::Button::primary(std::string(text("menu.open_audio")))
                    .leading_icon(ostrel::Icon::FolderOpen)
                    .show(r)
                    .clicked())
              commands.push_back(command::OpenAudio{});
          });
          row.add_enabled_ui(song, [&](ui::Ui& r) {
            const bool playing = session.playerState.playing;
            if (ostrel::Button::secondary(std::string(text(playing ? "tb.pause" : "tb.play")))
                    .leading_icon(playing ? ostrel::Icon::Pause : ostrel::Icon::Play)
                    .show(r)
                    .clicked())
              commands.push_back(command::TogglePlay{});
            if (ostrel::Button::ghost(std::string(text("tb.stop")))
                    .leading_icon(ostrel::Icon::Stop)
                    .show(r)
                    .clicked())
              commands.push_back(command::Stop{});
          });
        });
        if (model.notice_text) {
          centre.add_space(12.0f);
          centre.horizontal(
              [&](ui::Ui& row) { text_row(row, *model.notice_text, 12.0f, theme.warning); });
          if (ostrel::Button::ghost(std::string(text("common.dismiss"))).show(centre).clicked())
            commands.push_back(command::DismissNotice{});
        }
      },
      body);
  return commands;
}

}  // namespace tamblin::editor
