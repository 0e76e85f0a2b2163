/*
 * Builds the editor window each frame: a title row with brand and menus, a status bar, the
 * workspace page and the modal dialogs. The menus are plain data made from the editor state, and
 * the same entries feed both the popups and the keyboard shortcuts. A clicked row and a pressed
 * key both end in choose_entry, which applies view changes to the state directly and appends the
 * rest as commands for the caller. The title row needs the menus' width before they are drawn, so
 * it works with the last measured width and asks for another frame when that would change the
 * title.
 */
#include "views/shell/editor_root.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "ostrel/components/menu_item.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_keys.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_texts.h"
#include "state/editor/host_clock.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/widgets.h"
#include "views/shell/catalog.h"
#include "views/shell/modals.h"
#include "views/workspace/page.h"

namespace zephyne::editor {
namespace {

using ostrel::Icon;
using ui::Key;
using ui::KeyboardShortcut;
using ui::Modifiers;
using Texts = std::function<std::string(std::string_view)>;

// The languages by their own names, in Language order.
constexpr std::array<std::string_view, base::Language::kCount> kLanguageNames{
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский"};

constexpr float kBrandNamePoints = 13.0f;
constexpr float kBrandTitlePoints = 12.0f;

// Exactly the platform's command modifier, with no Shift or Alt in the set.
constexpr KeyboardShortcut command_key(Key key) {
  return {Modifiers::command_only(), key};
}
// The empty modifier set is part of the shortcut, which keeps plain A (accent) distinct from the
// command key with A (select all).
constexpr KeyboardShortcut plain_key(Key key) {
  return {Modifiers::none(), key};
}
constexpr KeyboardShortcut command_shift_key(Key key) {
  Modifiers m = Modifiers::command_only();
  m.shift = true;
  return {m, key};
}

// Submenu parents and the zoom reset pass no command: the first open further rows, the second acts
// through a flag that choose_entry reads.
MenuEntry entry(std::string text, bool enabled, std::optional<EditorCommand> command, Icon icon,
                std::optional<KeyboardShortcut> shortcut = std::nullopt) {
  MenuEntry e;
  e.text = std::move(text);
  e.enabled = enabled;
  e.command = std::move(command);
  e.icon = icon;
  e.shortcut = shortcut;
  return e;
}

// An enabled row with a check state, used for choices and toggles. It takes no shortcut, so a
// caller that wants one sets it afterwards.
MenuEntry marked(std::string text, bool mark, EditorCommand command, Icon icon) {
  MenuEntry e = entry(std::move(text), true, std::move(command), icon);
  e.marked = mark;
  return e;
}

// Declared ahead because show_popup and show_entries call each other, one level deeper for each
// submenu.
void show_entries(ui::Ui& rows, const std::vector<MenuEntry>& entries, EditorState& state,
                  std::vector<EditorCommand>& commands);

// One popup: the kit's menu look, at least the menu's minimum width and as wide as the
// widest row the kit measured for it.
void show_popup(ui::Ui& menu, const ostrel::Theme& theme, const ostrel::MenuContext& context,
                const std::vector<MenuEntry>& entries, EditorState& state,
                std::vector<EditorCommand>& commands) {
  // The kit passes in the row container, and the entries are drawn into it by show_entries.
  ostrel::menu_popup_body(
      menu, theme, context, [&](ui::Ui& rows) { show_entries(rows, entries, state, commands); },
      kMenuMinWidth);
}

void show_entries(ui::Ui& rows, const std::vector<MenuEntry>& entries, EditorState& state,
                  std::vector<EditorCommand>& commands) {
  for (const MenuEntry& e : entries) {
    // A filled submenu decides the row's kind: it becomes a nested menu button, and its own
    // command, if set, would not run from here.
    if (!e.submenu.empty()) {
      ostrel::menu_button(
          rows, e.text,
          [&](ui::Ui& sub, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
            show_popup(sub, theme, context, e.submenu, state, commands);
          });
      continue;
    }
    ostrel::MenuItem row = ostrel::menu_item_label(e.text);
    row.enabled = e.enabled;
    row.checked = e.marked;
    row.icon = e.icon;
    row.shortcut = e.shortcut;
    // The command is queued before the menu closes. A click on a disabled row does nothing and
    // leaves the menu open.
    if (row.show(rows).clicked() && e.enabled) {
      choose_entry(e, state, commands);
      ui::close_menu(rows.ctx());
    }
  }
}

// Transcription needs a source and no running job; a score already present changes the label but
// does not block it. Both exports need a score.
Menu file_menu(const EditorState& state, bool chinese, const Texts& t) {
  const EngineSnapshot& s = state.snapshot();
  const bool score = s.score.has_value();
  const bool job_running = job_stage_text(s, chinese).has_value();
  const char* transcribe = score ? (chinese ? "重新转写全轨" : "Retranscribe Full Track")
                                 : (chinese ? "转写全轨" : "Transcribe Full Track");
  return {
      t("menu.file"),
      {entry(transcribe, !job_running && s.has_source, cmd::TranscribeHostTrack{}, Icon::Wand),
       entry(t("menu.export_pdf"), score, cmd::ExportPdf{}, Icon::FileText, command_key(Key::e)),
       entry(t("menu.export_midi"), score, cmd::ExportMidi{}, Icon::MidiPort)}};
}

// Each row is enabled by what it works on: history for undo and redo, a selection for copy,
// duplicate and delete, a score for the rest, and for paste also hits on the clipboard. Duplicate
// and delete name the selected hits in their commands, while copy carries no ids.
Menu edit_menu(const EditorState& state, const Texts& t) {
  const bool score = state.snapshot().score.has_value();
  const bool selected = !state.selection().empty();
  return {
      t("menu.edit"),
      {entry(t("menu.undo"), state.can_undo(), cmd::Undo{}, Icon::Undo, command_key(Key::z)),
       entry(t("menu.redo"), state.can_redo(), cmd::Redo{}, Icon::Redo, command_shift_key(Key::z)),
       entry(t("menu.copy"), selected, cmd::CopyHits{}, Icon::Copy, command_key(Key::c)),
       entry(t("menu.paste"), score && state.clipboard_has_hits(), cmd::PasteHits{},
             Icon::Clipboard, command_key(Key::v)),
       entry(t("menu.duplicate"), selected, cmd::DuplicateHits{state.selection()}, Icon::CopyPlus,
             command_key(Key::d)),
       entry(t("menu.delete"), selected, cmd::DeleteHits{state.selection()}, Icon::Trash,
             plain_key(Key::delete_)),
       entry(t("menu.select_all"), score, cmd::SelectAll{}, Icon::Layers, command_key(Key::a)),
       entry(t("menu.quantize"), score, cmd::Quantize{}, Icon::LayoutGrid, plain_key(Key::q)),
       entry(t("menu.tempo_meter"), score, cmd::OpenTempoDialog{}, Icon::Metronome)}};
}

Menu playback_menu(const EditorState& state, const Texts& t) {
  const EngineSnapshot& s = state.snapshot();
  const bool score = s.score.has_value();
  // Either the preview or following the host counts as playing. This changes the icon, while the
  // label and the toggle command stay the same.
  const bool playing = s.preview_playing || s.host_following;
  return {t("menu.playback"),
          {entry(t("menu.play_pause"), score, cmd::TogglePlay{}, playing ? Icon::Pause : Icon::Play,
                 plain_key(Key::space)),
           entry(t("menu.stop"), score, cmd::Stop{}, Icon::Stop),
           entry(t("menu.jump_start"), score, cmd::Seek{0}, Icon::SkipBack, plain_key(Key::home))}};
}

// Builds the choice submenus by comparing each row's value with the state, so the check marks
// follow the state on the next build and need no update of their own.
Menu view_menu(const EditorState& state, const Texts& t) {
  MenuEntry theme = entry(t("menu.theme_sub"), true, std::nullopt, Icon::Sun);
  struct ThemeRow {
    const char* key;
    Appearance appearance;
    Icon icon;
  };
  constexpr std::array<ThemeRow, 3> kThemes{{{"theme.system", Appearance::System, Icon::Monitor},
                                             {"theme.dark", Appearance::Dark, Icon::Moon},
                                             {"theme.light", Appearance::Light, Icon::Sun}}};
  for (const ThemeRow& row : kThemes)
    theme.submenu.push_back(marked(t(row.key), state.appearance() == row.appearance,
                                   cmd::SetTheme{static_cast<std::uint8_t>(row.appearance)},
                                   row.icon));
  MenuEntry accent = entry(t("menu.accent_sub"), true, std::nullopt, Icon::Palette);
  // The index is both compared with the accent's numeric value and sent in the command, so this
  // order must match the accent enumeration. Reordering the names alone would make a row select
  // another colour.
  constexpr std::array<const char*, 4> kAccents{"accent.orange", "accent.teal", "accent.blue",
                                                "accent.graphite"};
  for (std::uint8_t i = 0; i < kAccents.size(); ++i)
    accent.submenu.push_back(marked(t(kAccents[i]), static_cast<std::uint8_t>(state.accent()) == i,
                                    cmd::SetAccent{i}, Icon::Droplet));
  MenuEntry paper = entry(t("menu.paper_sub"), true, std::nullopt, Icon::File);
  paper.submenu = {marked(t("paper.theme"), state.paper() == 0, cmd::SetPaper{0}, Icon::File),
                   marked(t("paper.ivory"), state.paper() == 1, cmd::SetPaper{1}, Icon::File)};
  MenuEntry languages = entry(t("menu.language_sub"), true, std::nullopt, Icon::Globe);
  // The index is the language's byte value, so the name table must keep the language order. The
  // optional is read without a check, which relies on from_byte accepting each value below
  // Language::kCount.
  for (std::uint8_t i = 0; i < kLanguageNames.size(); ++i) {
    const base::Language l = *base::Language::from_byte(i);
    languages.submenu.push_back(marked(std::string(kLanguageNames[i]), state.language() == l,
                                       cmd::SetLanguage{l}, Icon::Text));
  }
  MenuEntry follow =
      marked(t("menu.auto_scroll"), state.follow_playhead(), cmd::ToggleFollow{}, Icon::Crosshair);
  follow.shortcut = plain_key(Key::f);
  MenuEntry reset = entry(t("menu.reset_zoom"), true, std::nullopt, Icon::ZoomIn);
  // Zoom belongs to the editor state, so this row carries a flag for choose_entry instead of a
  // command.
  reset.resets_zoom = true;
  return {t("menu.view"),
          {std::move(theme), std::move(accent), std::move(paper), std::move(languages),
           std::move(follow), std::move(reset)}};
}

// Where the menu bar's measured width is kept from one frame to the next.
ui::Id menu_bar_width_id() {
  return ui::Id::from("zephyne-menu-bar-width");
}

// The width the bar's buttons took in the last frame; before any, an estimate from
// the titles in the row's button font.
float menu_bar_width(ui::Ui& row, const std::vector<Menu>& menus) {
  // The measured width wins as soon as one frame has been drawn. It includes the real spacing of
  // the kit's buttons, which the sum below can only approximate.
  if (const std::optional<float> measured = row.ctx().memory().read<float>(menu_bar_width_id()))
    return *measured;
  const ui::Style& style = row.style();
  const ui::FontId font{style.default_font_size, "proportional"};
  float width = 0.0f;
  // Each title adds its text, padding on both sides and one gap: 30 points of text with padding 6
  // and spacing 8 count as 30 + 12 + 8 = 50.
  for (const Menu& menu : menus)
    width += ostrel::text_width(row.ctx(), menu.title, font) +
             2.0f * style.spacing.button_padding.x + style.spacing.item_spacing.x;
  return width;
}

// The brand label as laid out: the room it had for the title beside the menus it
// assumed, and the title's own width.
struct BrandLabel {
  bool clicked = false;
  float room_with_menus = 0.0f;  // the title's room plus the menus' assumed width
  float title_width = 0.0f;
};

// Whether the title would show the same with the menus `a` or `b` points wide: shown
// whole both times, or dropped both times.
bool title_looks_alike(const BrandLabel& brand, float a, float b) {
  // Whole means the room reaches the minimum for showing a title and also holds the full text.
  // With 500 points shared, a 120 point title and menus of 300 or 320, the rooms are 200 and 180;
  // if the minimum is no larger than those, both show it whole.
  const auto whole = [&](float menus) {
    const float room = brand.room_with_menus - menus;
    return room >= kBrandTitleMinRoom && room >= brand.title_width;
  };
  const auto dropped = [&](float menus) {
    return brand.room_with_menus - menus < kBrandTitleMinRoom;
  };
  // A title cut short in either case counts as different, because its cut depends on the exact
  // room. The half point tolerance lets the layout settle: once the drawn width matches the
  // assumed one, no further frame is requested.
  return std::abs(a - b) <= 0.5f || (whole(a) && whole(b)) || (dropped(a) && dropped(b));
}

// Keeps the bar's width as drawn; when the title would show otherwise with it, the row
// is laid out again in the next frame.
void keep_menu_bar_width(ui::Context& ctx, const BrandLabel& brand, float width, float assumed) {
  // Stored before the comparison, so a requested frame already starts from the width just drawn.
  ctx.memory().write(menu_bar_width_id(), width);
  if (!title_looks_alike(brand, width, assumed)) ctx.request_repaint();
}

// The product name and, where the row leaves room beside the menus, the title cut to
// that room; a click anywhere on them opens the about dialog.
BrandLabel show_brand_label(ui::Ui& row, const std::string& title, float menus_width) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(row);
  // Taken before the name is drawn, so the click area below starts at the name's left edge.
  const ui::Vec2 start = row.cursor();
  ostrel::text_block(row, "Zephyne", {kBrandNamePoints, "proportional"}, theme.text, INFINITY);
  const std::string text = brand_title_text(title, false);  // nothing here flags a title
  const ui::FontId font{kBrandTitlePoints, "proportional"};
  BrandLabel brand;
  // Measured after the name is drawn: what is left of the row, less the gap before the title. The
  // menus' width is still included, so title_looks_alike can try different widths against it.
  brand.room_with_menus = row.available_size().x - row.item_spacing().x;
  brand.title_width = ostrel::text_width(row.ctx(), text, font);
  const float room = brand.room_with_menus - menus_width;
  // Below the minimum room the title is left out entirely, and the brand is the product name
  // alone.
  if (room >= kBrandTitleMinRoom)
    ostrel::elided_label(row, text, font, room, theme.text_muted, title);
  // One rectangle covers the name and the title if shown, down to the bottom of the row, so the
  // gap between them is clickable too.
  const ui::Rect label{start, {row.min_rect().max.x, row.max_rect().max.y}};
  brand.clicked =
      row.interact(label, row.make_id("zephyne-brand"), ui::Sense::click_only()).clicked();
  return brand;
}

}  // namespace

// Puts a middle dot before the title and, when flagged, a bullet after it: a title of Groove
// becomes "· Groove", or "· Groove •".
std::string brand_title_text(std::string_view title, bool flagged) {
  std::string text = "\u00B7 " + std::string(title);
  if (flagged) text += " \u2022";
  return text;
}

// Rebuilt from the current state on each call, so enabled flags, labels and check marks are a
// snapshot. A caller that keeps the result across a state change holds stale rows.
std::vector<Menu> editor_menus(const EditorState& state) {
  const base::Language language = state.language();
  const Texts t = [language](std::string_view key) {
    return std::string(zephyne_text(language, key));
  };
  std::vector<Menu> menus;
  menus.push_back(file_menu(state, chinese_ui(language), t));
  menus.push_back(edit_menu(state, t));
  menus.push_back(playback_menu(state, t));
  menus.push_back(view_menu(state, t));
  menus.push_back({t("menu.help"), {entry(t("menu.about"), true, cmd::OpenAbout{}, Icon::Info)}});
  return menus;
}

namespace {
// Walks the submenus depth first and keeps rows that have a shortcut; a submenu's parent row is
// not collected itself. run_menu_shortcuts relies on this filter when it reads each shortcut
// without a check.
void collect_shortcut_entries(const std::vector<MenuEntry>& entries, std::vector<MenuEntry>& out) {
  for (const MenuEntry& e : entries) {
    if (!e.submenu.empty())
      collect_shortcut_entries(e.submenu, out);
    else if (e.shortcut)
      out.push_back(e);
  }
}
}  // namespace

namespace {
// The keys the shortcut sheet lists for the selected hits, which no menu row shows.
void selection_key_entries(const EditorState& state, std::vector<MenuEntry>& out) {
  const EngineSnapshot& s = state.snapshot();
  const std::vector<std::string>& ids = state.selection();
  // The first match in the score's event order, not in the order of selection. If no selected id
  // exists in the score, this stays null and the keys below are added disabled.
  const onset::DrumScoreEvent* first = nullptr;
  if (s.score)
    for (const onset::DrumScoreEvent& e : s.score->events)
      if (first == nullptr && std::find(ids.begin(), ids.end(), e.id) != ids.end()) first = &e;
  const bool selected = first != nullptr;
  const auto key = [&](std::optional<EditorCommand> command, KeyboardShortcut shortcut) {
    MenuEntry e = entry(std::string(), selected, std::move(command), Icon::None, shortcut);
    out.push_back(std::move(e));
  };
  Modifiers shift = Modifiers::none();
  shift.shift = true;
  using onset::Articulation;
  // The next articulation is taken from the first selected hit and wraps from the last back to
  // value 0. The command carries this one value for the whole selection, so mixed hits end up
  // alike.
  const Articulation next =
      selected ? static_cast<Articulation>((static_cast<std::size_t>(first->articulation) + 1) %
                                           onset::kArticulationCount)
               : Articulation::normal;
  key(cmd::SetHitsArticulation{ids, Articulation::ghost}, plain_key(Key::g));
  key(cmd::SetHitsArticulation{ids, Articulation::accent}, plain_key(Key::a));
  key(cmd::SetHitsArticulation{ids, next}, plain_key(Key::x));
  // One grid step at the score's tempo, as the hit bar's nudge buttons; Shift: 10 ms.
  const std::int64_t step = workspace::nudge_step_ms(
      s.score ? s.score->tempoBpm : host_clock(s).tempo, s.options.quantize_grid());
  key(cmd::NudgeHits{ids, -step}, plain_key(Key::arrow_left));
  key(cmd::NudgeHits{ids, step}, plain_key(Key::arrow_right));
  key(cmd::NudgeHits{ids, -10}, {shift, Key::arrow_left});
  key(cmd::NudgeHits{ids, 10}, {shift, Key::arrow_right});
  key(cmd::ShiftPieceRows{ids, 1}, plain_key(Key::arrow_up));
  key(cmd::ShiftPieceRows{ids, -1}, plain_key(Key::arrow_down));
  // The new velocity is worked out from the first selected hit and sent as one value for all ids.
  // Clamping keeps it within 1 to 127: 122 goes up to 127 rather than 132, and 5 goes down to 1
  // rather than -5.
  const int velocity = selected ? first->velocity : 100;
  key(cmd::SetHitsVelocity{ids, static_cast<std::uint8_t>(std::min(velocity + 10, 127))},
      {shift, Key::arrow_up});
  key(cmd::SetHitsVelocity{ids, static_cast<std::uint8_t>(std::max(velocity - 10, 1))},
      {shift, Key::arrow_down});
  // Escape has no command; the flag set on the entry just added makes choose_entry clear the
  // selection. That line must directly follow this call, since it changes the last entry.
  key(std::nullopt, plain_key(Key::escape));
  out.back().clears_selection = true;
}

bool is_arrow(Key key) {
  return key == Key::arrow_left || key == Key::arrow_right || key == Key::arrow_up ||
         key == Key::arrow_down;
}
}  // namespace

// Menu rows come first, then the keys for selected hits. Each returned entry has a shortcut, which
// callers may rely on.
std::vector<MenuEntry> shortcut_entries(const std::vector<Menu>& menus, const EditorState& state) {
  std::vector<MenuEntry> entries;
  for (const Menu& menu : menus) collect_shortcut_entries(menu.entries, entries);
  selection_key_entries(state, entries);
  return entries;
}

void run_menu_shortcuts(ui::Context& ctx, const std::vector<Menu>& menus, EditorState& state,
                        std::vector<EditorCommand>& commands) {
  // An open dialog switches off these shortcuts, so typing in it cannot edit the score behind it.
  if (state.dialog() != Dialog::None) return;
  const std::vector<MenuEntry> entries = shortcut_entries(menus, state);
  std::vector<ostrel::MenuKey> keys;
  keys.reserve(entries.size());
  // One key for each entry in the same order, so an index from take_menu_keys also finds the
  // entry. Skipping an entry here would run the wrong command.
  for (const MenuEntry& e : entries) keys.push_back({*e.shortcut, e.enabled});
  for (const std::size_t i : ostrel::take_menu_keys(ctx, keys)) {
    // An arrow that moved hits moves no keyboard focus as well.
    if (is_arrow(entries[i].shortcut->key)) ctx.cancel_directional_focus_move();
    choose_entry(entries[i], state, commands);
  }
}

// The shared end point of clicks and shortcuts. It checks the enabled flag itself, so a shortcut
// for a disabled row has no effect even if its key is reported. Flags act on the state at once,
// while the command waits in the list for the caller.
void choose_entry(const MenuEntry& entry, EditorState& state,
                  std::vector<EditorCommand>& commands) {
  if (!entry.enabled) return;
  if (entry.resets_zoom) state.reset_zoom();
  if (entry.clears_selection) state.set_selection({});
  if (entry.command) commands.push_back(*entry.command);
}

void show_editor_root(ui::Ui& ui, EditorState& state, std::string_view host_kind,
                      std::vector<EditorCommand>& commands) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  const bool chinese = chinese_ui(state.language());
  const EngineSnapshot& s = state.snapshot();
  // Built once per frame and used for the width estimate, the popups and the shortcuts, so a row
  // and its key agree on what is enabled.
  const std::vector<Menu> menus = editor_menus(state);

  // The host owns the window: the row moves nothing and keeps no room for controls.
  ostrel::WindowTitleBar chrome;
  chrome.keep_controls_room = false;
  ostrel::show_window_title_bar(
      ctx, chrome, theme.surface, theme.border, [&](ui::Ui& bar, ui::Rect room) {
        ui::Ui row = bar.child(room, ui::Layout::left_to_right(ui::Align::center), "zephyne-top");
        // This same value must be used for the brand label and later for the comparison, since it
        // is the width the title was cut for.
        const float assumed = menu_bar_width(row, menus);
        const BrandLabel brand = show_brand_label(row, title_text(s, chinese), assumed);
        if (brand.clicked) commands.push_back(cmd::OpenAbout{});
        const float bar_start = row.cursor().x;
        float bar_end = bar_start;
        ostrel::menu_bar_setup(row, [&](ui::Ui& menu_bar) {
          // Each button overwrites bar_end with its right edge, so after the loop it marks the end
          // of the last menu. Less bar_start, that is the measured width kept for the next frame.
          for (const Menu& menu : menus)
            bar_end = ostrel::menu_button(menu_bar, menu.title,
                                          [&](ui::Ui& popup, const ostrel::Theme& popup_theme,
                                              const ostrel::MenuContext& context) {
                                            show_popup(popup, popup_theme, context, menu.entries,
                                                       state, commands);
                                          })
                          .response.rect.max.x;
        });
        keep_menu_bar_width(ctx, brand, bar_end - bar_start, assumed);
        return false;
      });

  ostrel::StatusBar status(ui::Id::from("zephyne-statusbar").value(), status_line(s, chinese));
  status.right_text(tempo_line(s, host_kind));
  status.show(ui);

  ui::Frame page;
  page.fill = theme.background;
  page.inner_margin = ui::Margin{8.0f, 8.0f, 6.0f, 6.0f};
  ui::central_panel(
      ctx, [&](ui::Ui& area) { workspace::workspace_page(area, state, commands); }, page);
  // Runs after the page, so the keys for selected hits see the selection as the page left it,
  // while the menu rows keep the state from the start of the frame.
  run_menu_shortcuts(ctx, menus, state, commands);
  modal_host(ui, state, commands);
}

}  // namespace zephyne::editor
