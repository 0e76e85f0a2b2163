/*
 * Describes the menu bar as trees of MenuRow built from BarInputs, then draws those trees or
 * matches pressed keys against them. A click and a menu shortcut both end in choose_menu_row,
 * which sets a dialog flag where needed and queues the row's EditorCommand; the notes are not
 * edited here. The trees are rebuilt from the inputs on each call, so ticks, labels and enabled
 * states follow the frame. Fret digits and arrows go through run_selection_keys instead, which
 * remembers a first digit in the caller's FretEntry. Both key paths stop while a dialog is open.
 */
#include "views/shell/menus.h"

#include <algorithm>
#include <cmath>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_keys.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace grumbolt {
namespace {

constexpr float kMenuBarHeight = 26.0f;
// Applies to submenus too, since they are drawn through show_menu like the top-level menus.
constexpr float kMenuWidth = 232.0f;

using ostrel::Icon;

constexpr ui::KeyboardShortcut command_key(ui::Key key) {
  return {ui::Modifiers::command_only(), key};
}
constexpr ui::KeyboardShortcut command_shift_key(ui::Key key) {
  ui::Modifiers m = ui::Modifiers::command_only();
  m.shift = true;
  return {m, key};
}
constexpr ui::KeyboardShortcut plain_key(ui::Key key) {
  return {ui::Modifiers::none(), key};
}

// Returns an owned string because MenuRow keeps its label by value.
std::string text(const BarInputs& in, std::string_view key) {
  return std::string(catalog_text(in.language, key));
}

MenuRow row(std::string label, Icon icon, bool enabled, EditorCommand command,
            std::optional<ui::KeyboardShortcut> shortcut = std::nullopt) {
  MenuRow r;
  r.text = std::move(label);
  r.icon = icon;
  r.enabled = enabled;
  r.command = std::move(command);
  r.shortcut = shortcut;
  return r;
}

MenuRow tick_row(std::string label, Icon icon, bool ticked, EditorCommand command) {
  MenuRow r = row(std::move(label), icon, true, std::move(command));
  r.ticked = ticked;
  return r;
}

MenuRow separator() {
  MenuRow r;
  r.separator = true;
  return r;
}

// A non-empty row list is what marks a row as a submenu. With an empty list the row would be drawn
// as an ordinary item that has no command to run.
MenuRow submenu(std::string label, std::vector<MenuRow> rows) {
  MenuRow r;
  r.text = std::move(label);
  r.submenu = std::move(rows);
  return r;
}

// Copies all the theme settings and changes the mode alone, because SetThemePrefs carries the
// whole record. With a dark theme and a blue accent, choosing Light sends light and blue; sending
// a fresh record would lose the accent.
MenuRow theme_row(const BarInputs& in, std::string_view key, Icon icon, ostrel::ThemeMode mode) {
  ostrel::ThemeSettings prefs = in.theme_prefs;
  prefs.mode = mode;
  return tick_row(text(in, key), icon, in.theme_prefs.mode == mode, edit::SetThemePrefs{prefs});
}

// The counterpart of theme_row: the accent changes and the mode is carried over from the current
// settings.
MenuRow accent_row(const BarInputs& in, std::string_view key, ostrel::Accent accent) {
  ostrel::ThemeSettings prefs = in.theme_prefs;
  prefs.accent = accent;
  return tick_row(text(in, key), Icon::Droplet, in.theme_prefs.accent == accent,
                  edit::SetThemePrefs{prefs});
}

// Declared ahead because show_menu and show_rows call each other: a menu draws rows, and a row
// with a submenu draws another menu.
void show_rows(ui::Ui& rows, const std::vector<MenuRow>& list, DialogFlags flags,
               std::vector<EditorCommand>& commands);

// Walks the tree depth first and copies the rows that have a shortcut. Copies are needed because
// shortcut_rows passes in temporary menus. Disabled rows are collected too and keep their enabled
// flag for the key matching.
void collect_shortcut_rows(const std::vector<MenuRow>& list, std::vector<MenuRow>& out) {
  for (const MenuRow& r : list) {
    if (r.separator) continue;
    if (!r.submenu.empty())
      collect_shortcut_rows(r.submenu, out);
    else if (r.shortcut)
      out.push_back(r);
  }
}

void show_menu(ui::Ui& ui, std::string_view title, const std::vector<MenuRow>& list,
               DialogFlags flags, std::vector<EditorCommand>& commands) {
  ostrel::menu_button(
      ui, title, [&](ui::Ui& menu, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
        ostrel::menu_popup_body(
            menu, theme, context, [&](ui::Ui& rows) { show_rows(rows, list, flags, commands); },
            kMenuWidth);
      });
}

void show_rows(ui::Ui& rows, const std::vector<MenuRow>& list, DialogFlags flags,
               std::vector<EditorCommand>& commands) {
  for (const MenuRow& r : list) {
    // Separators are tested first because a separator has an empty submenu as well and would
    // otherwise be drawn as an item without a label.
    if (r.separator) {
      ostrel::menu_separator(rows);
    } else if (!r.submenu.empty()) {
      show_menu(rows, r.text, r.submenu, flags, commands);
    } else {
      ostrel::MenuItem item = ostrel::menu_item_label(r.text);
      item.shortcut = r.shortcut;
      item.enabled = r.enabled;
      item.checked = r.ticked;
      item.icon = r.icon;
      if (item.show(rows).clicked() && r.enabled) {
        ui::close_menu(rows.ctx());
        choose_menu_row(r, flags, commands);
      }
    }
  }
}

}  // namespace

// The first label depends on whether there are notes, but whether the row is enabled depends on a
// linked file and on no job running. A session with notes and no linked file thus shows the
// "Retranscribe" wording greyed out.
std::vector<MenuRow> file_menu(const BarInputs& in) {
  const std::string_view transcribe =
      in.has_content ? pick_en_or_zh(in.language, "Retranscribe Full Track", "重新转写全轨")
                     : pick_en_or_zh(in.language, "Transcribe Full Track", "转写全轨");
  MenuRow export_row = row(text(in, "menu.export"), Icon::FileExport, in.has_content,
                           edit::ShowExport{true}, command_key(ui::Key::e));
  // Marks the row so that choose_menu_row also sets the dialog's flag, next to queuing
  // ShowExport{true}.
  export_row.dialog = MenuDialog::Export;
  return {row(std::string(transcribe), Icon::Sparkles, in.has_linked_file && !in.job_running,
              edit::RetranscribeTrack{}),
          separator(), export_row};
}

// Rows are enabled by what their command works on: the selection for cut, copy, duplicate, delete
// and the string switch, any note at all for select all, quantize and fingering, and the clipboard
// for paste. Quantize therefore stays available with nothing selected.
std::vector<MenuRow> edit_menu(const BarInputs& in) {
  const bool selected = !in.selection_empty;
  const bool notes = in.note_count > 0;
  return {
      row(text(in, "menu.undo"), Icon::Undo, in.can_undo, edit::Undo{}, command_key(ui::Key::z)),
      row(text(in, "menu.redo"), Icon::Redo, in.can_redo, edit::Redo{},
          command_shift_key(ui::Key::z)),
      separator(),
      row(text(in, "menu.cut"), Icon::Scissors, selected, edit::CutNotes{},
          command_key(ui::Key::x)),
      row(text(in, "menu.copy"), Icon::Copy, selected, edit::CopyNotes{}, command_key(ui::Key::c)),
      row(text(in, "menu.paste"), Icon::Clipboard, in.clipboard_has_notes, edit::PasteNotes{},
          command_key(ui::Key::v)),
      row(text(in, "menu.duplicate"), Icon::Layers, selected, edit::DuplicateNotes{},
          command_key(ui::Key::d)),
      row(text(in, "menu.delete"), Icon::Trash, selected, edit::DeleteNotes{},
          plain_key(ui::Key::delete_)),
      separator(),
      row(text(in, "menu.select_all"), Icon::Check, notes, edit::SelectAll{},
          command_key(ui::Key::a)),
      row(text(in, "menu.same_pitch"), Icon::Refresh, selected, edit::SwitchString{0}),
      row(text(in, "menu.quantize"), Icon::AlignLeft, notes, edit::Quantize{},
          plain_key(ui::Key::q)),
      row(text(in, "menu.optimize_fingering"), Icon::Sparkles, notes, edit::OptimizeFingering{}),
  };
}

std::vector<MenuRow> playback_menu(const BarInputs& in) {
  // The icon follows the playing state while the label and the command stay the same, since
  // TogglePlay serves both directions.
  return {row(text(in, "menu.play_pause"), in.playing ? Icon::Pause : Icon::Play, in.has_content,
              edit::TogglePlay{}, plain_key(ui::Key::space)),
          row(text(in, "menu.stop"), Icon::Stop, in.has_content, edit::Stop{}),
          row(text(in, "menu.jump_start"), Icon::SkipBack, in.has_content, edit::Seek{0},
              plain_key(ui::Key::home))};
}

std::vector<MenuRow> analysis_menu(const BarInputs& in) {
  static constexpr std::string_view kTunings[] = {"E A D G", "D A D G", "B E A D G"};
  std::vector<MenuRow> tunings;
  // The loop index is at once the tuning byte, the label's position and the SetTuning argument, so
  // the names must stay in byte order. Tuning 2 ticks "B E A D G"; a byte of 3 or more ticks no
  // row.
  for (std::uint8_t t = 0; t < 3; ++t)
    tunings.push_back(
        tick_row(std::string(kTunings[t]), Icon::Music, in.tuning == t, edit::SetTuning{t}));
  return {row(std::string(pick_en_or_zh(in.language, "Retranscribe Full Track", "重新转写全轨")),
              Icon::Sparkles, in.has_linked_file && !in.job_running, edit::RetranscribeTrack{}),
          submenu(text(in, "menu.tuning_sub"), std::move(tunings))};
}

std::vector<MenuRow> view_menu(const BarInputs& in) {
  using ostrel::Accent;
  using ostrel::ThemeMode;
  std::vector<MenuRow> languages;
  // Relies on the Locale values running from 0 without gaps, so each index casts to a valid
  // locale.
  for (std::uint8_t i = 0; i < kLocaleCount; ++i) {
    const Locale locale = static_cast<Locale>(i);
    languages.push_back(tick_row(std::string(locale_display_name(locale)), Icon::Globe,
                                 in.language == locale, edit::SetLanguage{locale}));
  }
  MenuRow fit = row(text(in, "menu.fit_timeline"), Icon::ZoomOut, true, edit::FitTimeline{},
                    plain_key(ui::Key::f));
  return {
      submenu(text(in, "menu.theme_sub"),
              {theme_row(in, "theme.system", Icon::Monitor, ThemeMode::System),
               theme_row(in, "theme.dark", Icon::Moon, ThemeMode::Dark),
               theme_row(in, "theme.light", Icon::Sun, ThemeMode::Light)}),
      submenu(text(in, "menu.accent_sub"), {accent_row(in, "accent.teal", Accent::Teal),
                                            accent_row(in, "accent.blue", Accent::Blue),
                                            accent_row(in, "accent.amber", Accent::Amber),
                                            accent_row(in, "accent.graphite", Accent::Graphite)}),
      submenu(text(in, "menu.chord_sub"), {tick_row(text(in, "chord.symbols"), Icon::Music,
                                                    in.chord_display == ChordDisplay::Absolute,
                                                    edit::SetChordDisplay{ChordDisplay::Absolute}),
                                           tick_row(text(in, "chord.degrees"), Icon::Hash,
                                                    in.chord_display == ChordDisplay::Degree,
                                                    edit::SetChordDisplay{ChordDisplay::Degree})}),
      submenu(text(in, "menu.language_sub"), std::move(languages)),
      separator(),
      tick_row(text(in, "menu.follow_playhead"), Icon::Crosshair, in.follow, edit::ToggleFollow{}),
      fit,
  };
}

std::vector<MenuRow> help_menu(const BarInputs& in) {
  MenuRow shortcuts =
      row(text(in, "menu.shortcuts"), Icon::Keyboard, true, edit::ShowShortcuts{true});
  shortcuts.dialog = MenuDialog::Shortcuts;
  MenuRow about = row(text(in, "menu.about"), Icon::Info, true, edit::ShowAbout{true});
  about.dialog = MenuDialog::About;
  return {shortcuts, separator(), about};
}

std::array<std::string, kMenuCount> menu_titles(Locale language) {
  std::array<std::string, kMenuCount> titles;
  static constexpr std::string_view kKeys[kMenuCount] = {
      "menu.file", "menu.edit", "menu.playback", "menu.analysis", "menu.view", "menu.help"};
  for (std::size_t i = 0; i < kMenuCount; ++i)
    titles[i] = std::string(catalog_text(language, kKeys[i]));
  return titles;
}

// The shared end of clicks and shortcuts. It checks the row again because key matches arrive here
// without the test that show_rows makes, and it ignores separators and submenu parents, which have
// nothing to run.
void choose_menu_row(const MenuRow& row, DialogFlags flags, std::vector<EditorCommand>& commands) {
  if (!row.enabled || row.separator || !row.submenu.empty()) return;
  switch (row.dialog) {
    case MenuDialog::Export:
      flags.export_open = true;
      break;
    case MenuDialog::Shortcuts:
      flags.shortcuts_open = true;
      break;
    case MenuDialog::About:
      flags.about_open = true;
      break;
    case MenuDialog::None:
      break;
  }
  if (row.command) commands.push_back(*row.command);
}

// Gathers the rows in menu order. Each row returned has a shortcut, the collected ones by the
// filter and the last one by construction; run_menu_shortcuts dereferences it without a check and
// depends on this.
std::vector<MenuRow> shortcut_rows(const BarInputs& in) {
  std::vector<MenuRow> rows;
  for (const std::vector<MenuRow>& menu : {file_menu(in), edit_menu(in), playback_menu(in),
                                           analysis_menu(in), view_menu(in), help_menu(in)})
    collect_shortcut_rows(menu, rows);
  // The sheet lists S for the same-pitch string switch, whose menu row shows no key.
  rows.push_back(row(text(in, "menu.same_pitch"), Icon::Refresh, !in.selection_empty,
                     edit::SwitchString{0}, plain_key(ui::Key::s)));
  return rows;
}

void run_menu_shortcuts(ui::Context& ctx, const BarInputs& in, DialogFlags flags,
                        std::vector<EditorCommand>& commands) {
  // An open dialog suspends the menu keys, so pressing Q behind the export dialog does not
  // quantize.
  if (flags.export_open || flags.shortcuts_open || flags.about_open) return;
  const std::vector<MenuRow> rows = shortcut_rows(in);
  std::vector<ostrel::MenuKey> keys;
  keys.reserve(rows.size());
  // Keys and rows are filled in the same order, so an index returned for a key also finds its row
  // below.
  for (const MenuRow& r : rows) keys.push_back({*r.shortcut, r.enabled});
  for (const std::size_t i : ostrel::take_menu_keys(ctx, keys))
    choose_menu_row(rows[i], flags, commands);
}

// Joins two quick digits into one fret. Typing 1 returns 1 at once and remembers it; a 2 within
// kFretEntrySeconds, with the selection unchanged, gives 1 * 10 + 2 = 12. The first digit has
// already been applied by then, and the second result replaces it.
std::uint8_t enter_fret_digit(std::optional<FretEntry>& entry, std::uint8_t digit, double now,
                              const EditorSelection& selection) {
  // A digit typed after choosing other notes starts their fret anew.
  if (entry && now - entry->pressed_at <= kFretEntrySeconds && entry->selection == selection) {
    const int two_digits = entry->first_digit * 10 + digit;
    if (two_digits <= kHighestFret) {
      // Clearing the entry ends the pair, so a third digit starts a new fret instead of extending
      // this one.
      entry.reset();
      return static_cast<std::uint8_t>(two_digits);
    }
  }
  // Reached without a usable first digit, or when the pair would pass kHighestFret. The digit then
  // stands alone and becomes the first of a possible new pair.
  entry = FretEntry{digit, now, selection};
  return digit;
}

void run_selection_keys(ui::Context& ctx, const BarInputs& in, DialogFlags flags, double step_ms,
                        const EditorSelection& selection, std::optional<FretEntry>& entry,
                        std::vector<EditorCommand>& commands) {
  if (flags.export_open || flags.shortcuts_open || flags.about_open) return;
  static constexpr ui::Key kDigits[10] = {
      ui::Key::num0, ui::Key::num1, ui::Key::num2, ui::Key::num3, ui::Key::num4,
      ui::Key::num5, ui::Key::num6, ui::Key::num7, ui::Key::num8, ui::Key::num9};
  // The rows a string higher in pitch sits on are above, with a smaller string index.
  const auto step = static_cast<std::int64_t>(std::llround(step_ms));
  // The order up, down, left, right must match the arrow keys added below, because a key's index
  // selects the command here.
  const EditorCommand arrows[4] = {edit::MoveNotesByString{-1, 0}, edit::MoveNotesByString{1, 0},
                                   edit::MoveNotesByString{0, -step},
                                   edit::MoveNotesByString{0, step}};
  const bool on = !in.selection_empty;
  std::vector<ostrel::MenuKey> keys;
  // The ten digits go in first, so indices 0 to 9 are the digits themselves and 10 to 13 are the
  // arrows. Index 12 is the left arrow and picks arrows[2].
  for (const ui::Key k : kDigits) keys.push_back({plain_key(k), on});
  for (const ui::Key k :
       {ui::Key::arrow_up, ui::Key::arrow_down, ui::Key::arrow_left, ui::Key::arrow_right})
    keys.push_back({plain_key(k), on});
  const double now = ctx.input().time;
  for (const std::size_t i : ostrel::take_menu_keys(ctx, keys)) {
    if (i < 10) {
      commands.push_back(
          edit::SetFret{enter_fret_digit(entry, static_cast<std::uint8_t>(i), now, selection)});
    } else {
      commands.push_back(arrows[i - 10]);
      // The arrow moved notes; it moves no keyboard focus as well.
      ctx.cancel_directional_focus_move();
    }
  }
}

// Adds up what the titles need side by side: each text plus padding on both sides, and one gap
// fewer than there are titles. It works on a copy of the style, so the caller's ui keeps its own.
float menu_titles_width(ui::Ui& ui, Locale language) {
  ui::Style style = ui.style();
  ostrel::menu_bar_style_apply(style, ostrel::Theme::for_ui(ui));
  const ui::FontId font{style.default_font_size, "proportional"};
  float width = style.spacing.item_spacing.x * static_cast<float>(kMenuCount - 1);
  for (const std::string& t : menu_titles(language))
    width += ostrel::text_width(ui.ctx(), t, font) + 2.0f * style.spacing.button_padding.x;
  return width;
}

void show_menu_bar(ui::Ui& ui, const BarInputs& in, DialogFlags flags,
                   std::vector<EditorCommand>& commands) {
  // Titles and menus are paired by index, so both lists must keep the order file, edit, playback,
  // analysis, view, help; otherwise a title would open another menu's rows.
  const std::array<std::string, kMenuCount> titles = menu_titles(in.language);
  const std::vector<MenuRow> menus[kMenuCount] = {file_menu(in),     edit_menu(in),
                                                  playback_menu(in), analysis_menu(in),
                                                  view_menu(in),     help_menu(in)};
  // Reserves a strip from the cursor to the right edge of the ui, kMenuBarHeight tall, and lays
  // out the titles inside it as a child region.
  const ui::Rect at{ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + kMenuBarHeight}};
  ui::Ui region = ui.child(at, ui::Layout::left_to_right(ui::Align::center), "gbt-menus");
  ostrel::menu_bar_setup(region, [&](ui::Ui& bar) {
    for (std::size_t m = 0; m < kMenuCount; ++m)
      show_menu(bar, titles[m], menus[m], flags, commands);
  });
}

}  // namespace grumbolt
