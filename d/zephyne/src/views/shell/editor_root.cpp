#include "views/shell/editor_root.h"

#include <array>

#include "ostrel/components/status_bar.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_texts.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/widgets.h"
#include "views/shell/catalog.h"
#include "views/workspace/score_page.h"

namespace zephyne::editor {
namespace {

// The languages by their own names, in Language order.
constexpr std::array<std::string_view, base::Language::kCount> kLanguageNames{
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский"};

MenuEntry entry(std::string text, bool enabled, std::optional<EditorCommand> command) {
  MenuEntry e;
  e.text = std::move(text);
  e.enabled = enabled;
  e.command = std::move(command);
  return e;
}

MenuEntry marked(std::string text, bool mark, EditorCommand command) {
  MenuEntry e = entry(std::move(text), true, std::move(command));
  e.marked = mark;
  return e;
}

void show_entries(ui::Ui& popup, const std::vector<MenuEntry>& entries, EditorState& state,
                  std::vector<EditorCommand>& commands) {
  for (const MenuEntry& e : entries) {
    const std::string label = e.marked ? "✓ " + e.text : e.text;
    if (!e.submenu.empty()) {
      const ui::Response row = ui::button(popup, label + "  ›");
      ui::submenu(popup, row, [&](ui::Ui& sub) { show_entries(sub, e.submenu, state, commands); });
      continue;
    }
    popup.add_enabled_ui(e.enabled, [&](ui::Ui& item) {
      if (ui::button(item, label).clicked()) {
        choose_entry(e, state, commands);
        ui::close_menu(item.ctx());
      }
    });
  }
}

}  // namespace

std::vector<Menu> editor_menus(const EditorState& state) {
  const EngineSnapshot& s = state.snapshot();
  const base::Language language = state.language();
  const bool chinese = chinese_ui(language);
  const auto t = [language](std::string_view key) {
    return std::string(zephyne_text(language, key));
  };
  const bool score = s.score.has_value();
  const bool selected = !state.selection().empty();
  const bool job_running = job_stage_text(s, chinese).has_value();

  std::vector<Menu> menus;
  const char* transcribe = score ? (chinese ? "重新转写全轨" : "Retranscribe Full Track")
                                 : (chinese ? "转写全轨" : "Transcribe Full Track");
  menus.push_back({t("menu.file"),
                   {entry(transcribe, !job_running && s.has_source, cmd::TranscribeHostTrack{}),
                    entry(t("menu.export_pdf"), score, cmd::ExportPdf{}),
                    entry(t("menu.export_midi"), score, cmd::ExportMidi{})}});
  menus.push_back({t("menu.edit"),
                   {entry(t("menu.undo"), state.can_undo(), cmd::Undo{}),
                    entry(t("menu.redo"), state.can_redo(), cmd::Redo{}),
                    entry(t("menu.copy"), selected, cmd::CopyHits{}),
                    // Nothing is ever copied, so there is never anything to paste.
                    entry(t("menu.paste"), false, std::nullopt),
                    entry(t("menu.duplicate"), selected, cmd::DuplicateHits{state.selection()}),
                    entry(t("menu.delete"), selected, cmd::DeleteHits{state.selection()}),
                    entry(t("menu.select_all"), score, cmd::SelectAll{}),
                    entry(t("menu.quantize"), score, cmd::Quantize{}),
                    entry(t("menu.tempo_meter"), score, cmd::OpenTempoDialog{})}});
  menus.push_back({t("menu.playback"),
                   {entry(t("menu.play_pause"), score, cmd::TogglePlay{}),
                    entry(t("menu.stop"), score, cmd::Stop{}),
                    entry(t("menu.jump_start"), score, cmd::Seek{0})}});

  MenuEntry theme = entry(t("menu.theme_sub"), true, std::nullopt);
  const std::array<std::pair<const char*, Appearance>, 3> themes{
      {{"theme.system", Appearance::System},
       {"theme.dark", Appearance::Dark},
       {"theme.light", Appearance::Light}}};
  for (const auto& [key, a] : themes)
    theme.submenu.push_back(
        marked(t(key), state.appearance() == a, cmd::SetTheme{static_cast<std::uint8_t>(a)}));
  MenuEntry accent = entry(t("menu.accent_sub"), true, std::nullopt);
  const std::array<const char*, 4> accents{"accent.orange", "accent.teal", "accent.blue",
                                           "accent.graphite"};
  for (std::uint8_t i = 0; i < accents.size(); ++i)
    accent.submenu.push_back(
        marked(t(accents[i]), static_cast<std::uint8_t>(state.accent()) == i, cmd::SetAccent{i}));
  MenuEntry paper = entry(t("menu.paper_sub"), true, std::nullopt);
  paper.submenu = {marked(t("paper.theme"), state.paper() == 0, cmd::SetPaper{0}),
                   marked(t("paper.ivory"), state.paper() == 1, cmd::SetPaper{1})};
  MenuEntry languages = entry(t("menu.language_sub"), true, std::nullopt);
  for (std::uint8_t i = 0; i < kLanguageNames.size(); ++i) {
    const base::Language l = *base::Language::from_byte(i);
    languages.submenu.push_back(
        marked(std::string(kLanguageNames[i]), language == l, cmd::SetLanguage{l}));
  }
  MenuEntry follow = marked(t("menu.auto_scroll"), state.follow_playhead(), cmd::ToggleFollow{});
  MenuEntry reset = entry(t("menu.reset_zoom"), true, std::nullopt);
  reset.resets_zoom = true;
  menus.push_back({t("menu.view"),
                   {std::move(theme), std::move(accent), std::move(paper), std::move(languages),
                    std::move(follow), std::move(reset)}});
  menus.push_back({t("menu.help"), {entry(t("menu.about"), true, cmd::OpenAbout{})}});
  return menus;
}

void choose_entry(const MenuEntry& entry, EditorState& state,
                  std::vector<EditorCommand>& commands) {
  if (!entry.enabled) return;
  if (entry.resets_zoom) state.reset_zoom();
  if (entry.command) commands.push_back(*entry.command);
}

void show_editor_root(ui::Ui& ui, EditorState& state, std::string_view host_kind,
                      std::vector<EditorCommand>& commands) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const bool chinese = chinese_ui(state.language());
  const EngineSnapshot& s = state.snapshot();
  const std::vector<Menu> menus = editor_menus(state);

  ui::Frame top;
  top.fill = theme.surface;
  top.inner_margin = ui::Margin::same(4.0f);
  ui::Panel(ui::PanelSide::top, ui::Id::from("zephyne-top-row"))
      .frame(top)
      .show(ctx, [&](ui::Ui& row) {
        ui::menu_bar(row, {}, [&](ui::Ui& bar) {
          // The brand label opens the about dialog; the host owns the window, so the
          // row moves nothing.
          if (ui::button(bar, "Zephyne").clicked()) commands.push_back(cmd::OpenAbout{});
          ui::label(bar, "· " + title_text(s, chinese));
          for (const Menu& menu : menus)
            ui::menu_button(bar, menu.title, [&](ui::Ui& popup) {
              show_entries(popup, menu.entries, state, commands);
            });
        });
      });

  ostrel::StatusBar status(ui::Id::from("zephyne-statusbar").value(), status_line(s, chinese));
  status.right_text(tempo_line(s, host_kind));
  status.show(ui);

  ui::Frame page;
  page.fill = theme.background;
  page.inner_margin = ui::Margin::same(12.0f);
  ui::central_panel(
      ctx,
      [&](ui::Ui& area) {
        ui::label(area, title_text(s, chinese));
        if (!state.selection().empty())
          ui::label(area, selected_hits_text(state.language(), state.selection().size()));
        // A failed export stays in view until it is dismissed; so does the engine's error.
        const std::optional<std::string> error =
            state.export_error() ? state.export_error() : error_line(s, chinese);
        if (error) {
          ui::label(area, *error);
          if (ui::button(area, zephyne_text(state.language(), "common.dismiss")).clicked())
            commands.push_back(cmd::DismissError{});
        }
        // The score region: hit bar and score canvas.
        workspace::show_score_region(area, state, commands);
      },
      page);
}

}  // namespace zephyne::editor
