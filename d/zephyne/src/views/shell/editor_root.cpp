#include "views/shell/editor_root.h"

#include <fmt/format.h>

#include "ostrel/components/status_bar.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_texts.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/widgets.h"

namespace zephyne::editor {
namespace {

MenuEntry entry(std::string text, bool enabled, std::optional<EditorCommand> command) {
  return {std::move(text), enabled, std::move(command)};
}

}  // namespace

std::vector<Menu> editor_menus(const EditorState& state, bool chinese) {
  const EngineSnapshot& s = state.snapshot();
  const bool score = s.score.has_value();
  const bool busy = s.busy_text.has_value() || s.progress.has_value();
  const bool selected = score && !state.selection().empty();
  const auto t = [chinese](const char* en, const char* zh) {
    return std::string(chinese ? zh : en);
  };
  std::vector<Menu> menus;
  menus.push_back(
      {t("File", "文件"),
       {entry(t("Transcribe Full Track", "转写整条音轨"), !busy, cmd::TranscribeHostTrack{}),
        entry(t("Export Drum Sheet PDF…", "导出鼓谱 PDF…"), score, cmd::ExportPdf{}),
        entry(t("Export General MIDI…", "导出通用 MIDI…"), score, cmd::ExportMidi{})}});
  menus.push_back(
      {t("Edit", "编辑"),
       {entry(t("Undo", "撤销"), state.can_undo(), cmd::Undo{}),
        entry(t("Redo", "重做"), state.can_redo(), cmd::Redo{}),
        entry(t("Copy", "复制"), selected, cmd::CopyHits{}),
        // Nothing is ever copied, so there is never anything to paste.
        entry(t("Paste", "粘贴"), false, std::nullopt),
        entry(t("Select All", "全选"), score, cmd::SelectAll{}),
        entry(t("Delete", "删除"), selected, cmd::DeleteHits{state.selection()}),
        entry(t("Quantize", "量化"), score, cmd::Quantize{}),
        entry(t("Tempo & Time Signature…", "速度与拍号…"), score, cmd::OpenTempoDialog{})}});
  menus.push_back({t("Playback", "播放"),
                   {entry(t("Play / Pause", "播放 / 暂停"), score, cmd::TogglePlay{}),
                    entry(t("Stop", "停止"), score, cmd::Stop{}),
                    entry(t("Follow Playhead", "跟随播放头"), score, cmd::ToggleFollow{})}});
  menus.push_back(
      {t("View", "视图"), {entry(t("Show Grid", "显示网格"), true, cmd::ToggleGrid{})}});
  menus.push_back(
      {t("Help", "帮助"), {entry(t("About Zephyne", "关于 Zephyne"), true, cmd::OpenAbout{})}});
  return menus;
}

void show_editor_root(ui::Ui& ui, EditorState& state, std::string_view host_kind,
                      std::vector<EditorCommand>& commands) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const bool chinese = chinese_ui(state.language());
  const EngineSnapshot& s = state.snapshot();
  const std::vector<Menu> menus = editor_menus(state, chinese);

  ui::Frame top;
  top.fill = theme.surface;
  top.inner_margin = ui::Margin::same(4.0f);
  ui::Panel(ui::PanelSide::top, ui::Id::from("zephyne-top-row"))
      .frame(top)
      .show(ctx, [&](ui::Ui& row) {
        ui::menu_bar(row, {}, [&](ui::Ui& bar) {
          for (const Menu& menu : menus) {
            ui::menu_button(bar, menu.title, [&](ui::Ui& popup) {
              for (const MenuEntry& e : menu.entries) {
                popup.add_enabled_ui(e.enabled, [&](ui::Ui& item) {
                  if (ui::button(item, e.text).clicked() && e.command)
                    commands.push_back(*e.command);
                });
              }
            });
          }
        });
      });

  const std::optional<std::string> error =
      state.export_error() ? state.export_error() : error_line(s, chinese);
  ostrel::StatusBar status(0x7A65, error ? *error : status_line(s, chinese));
  status.right_text(tempo_line(s, host_kind));
  if (error) status.tone(ostrel::StatusTone::Error);
  status.show(ui);

  ui::Frame page;
  page.fill = theme.background;
  page.inner_margin = ui::Margin::same(12.0f);
  ui::central_panel(
      ctx,
      [&](ui::Ui& area) {
        ui::label(area, title_text(s, chinese));
        const std::size_t hits = s.score ? s.score->events.size() : 0;
        ui::label(area, chinese ? fmt::format("{} 个击打", hits) : fmt::format("{} hits", hits));
        if (state.export_error() && ui::button(area, chinese ? "关闭" : "Dismiss").clicked())
          commands.push_back(cmd::DismissError{});
      },
      page);
}

}  // namespace zephyne::editor
