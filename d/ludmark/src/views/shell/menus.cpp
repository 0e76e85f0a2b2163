/*
 * Builds the editor's menus as plain row lists from the snapshot, the undo flags and the view
 * state, draws them, and carries out the row that is clicked. Data runs one way each frame:
 * editor_menus calls one builder per menu, menu_bar hands the lists to show_rows, and a click goes
 * to activate_menu_row, which writes the view state and queues the row's command. Enabled and
 * checked flags are fixed when the lists are built, so a change made by a click shows in them only
 * after the next build.
 */
#include "views/shell/menus.h"

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_style.h"
#include "state/tuning_presets.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

using Kind = MenuRow::Kind;

// Looks up catalog keys in one language. It is bound once in editor_menus, so the titles and
// catalog labels of one build agree even if a click changes the view's language while the menus
// are being drawn.
struct Texts {
  Language language;
  std::string operator()(std::string_view key) const {
    // editor_text returns a borrowed view; the copy gives the row a label of its own.
    return std::string(editor_text(language, key));
  }
};

// Builds a clickable row; kind keeps its default, Item. activate_menu_row handles command and
// effect independently, so a row may carry either or both, and std::nullopt means that it only
// changes the view state. value is read just for SetAppearance and SetLanguage.
MenuRow item(std::string label, ostrel::Icon icon, bool enabled,
             std::optional<EditorCommand> command, RowEffect effect = RowEffect::None,
             std::uint8_t value = 0) {
  MenuRow row;
  row.label = std::move(label);
  row.icon = icon;
  row.enabled = enabled;
  row.command = std::move(command);
  row.effect = effect;
  row.value = value;
  return row;
}
MenuRow separator() {
  MenuRow row;
  row.kind = Kind::Separator;
  return row;
}
// A switch that is always enabled and queues no command. flag sets the check mark only; activation
// flips the view's own field, not this copy.
MenuRow toggle(std::string label, ostrel::Icon icon, bool flag, RowEffect effect) {
  MenuRow row = item(std::move(label), icon, true, std::nullopt, effect);
  row.checked = flag;
  return row;
}
MenuRow submenu(std::string label, std::vector<MenuRow> rows) {
  MenuRow row;
  row.kind = Kind::Submenu;
  row.label = std::move(label);
  row.submenu = std::move(rows);
  return row;
}
// Wraps a concrete command in the optional that item takes. The common result type also lets
// playback_rows choose between Pause and Play in one conditional expression.
template <class C>
std::optional<EditorCommand> cmd(C c) {
  return EditorCommand{std::move(c)};
}

// In file mode the list has 14 rows; in any other host mode it has the two exports, a separator
// and Settings. Settings and Quit stay enabled while the editor is busy.
std::vector<MenuRow> file_rows(const EditorSnapshot& s, const Texts& t) {
  const bool file_mode = s.host_mode == kFileHostMode;
  const bool idle = s.busy == kBusyIdle;
  // An export needs an analysis as well as the idle state; saving needs the idle state alone.
  const bool exportable = idle && s.analysis_present;
  std::vector<MenuRow> rows;
  if (file_mode) {
    rows.push_back(item(t("file.open_audio"), ostrel::Icon::FileAudio, idle,
                        cmd(command::ChooseFile{.file = command::FileChoice::VocalAudio})));
    rows.push_back(item(t("file.open_project"), ostrel::Icon::FolderOpen, idle,
                        cmd(command::ChooseFile{.file = command::FileChoice::Project})));
    rows.push_back(item(t("file.new_demo"), ostrel::Icon::Sparkles, idle,
                        cmd(command::DocumentRequest{.kind = command::DocumentAction::LoadDemo})));
    rows.push_back(separator());
    rows.push_back(item(t("file.save"), ostrel::Icon::Save, idle, cmd(command::Save{})));
    rows.push_back(item(t("file.save_as"), ostrel::Icon::Save, idle, cmd(command::SaveAs{})));
    rows.push_back(separator());
  }
  // Audio export only raises a request in the view state, while the MIDI export below queues its
  // command directly.
  rows.push_back(item(t("file.export_audio"), ostrel::Icon::Download, exportable, std::nullopt,
                      RowEffect::RequestExport));
  rows.push_back(
      item(t("file.export_midi"), ostrel::Icon::Music, exportable, cmd(command::ExportMidi{})));
  // The row stays enabled while a capture runs even if the editor is not idle, otherwise it could
  // not be used during a recording. The R shortcut tests the same condition.
  if (file_mode)
    rows.push_back(item(t("file.record_mic"), ostrel::Icon::Mic, idle || s.capture_running,
                        cmd(command::RecordMicrophone{})));
  rows.push_back(separator());
  rows.push_back(item(t("file.settings"), ostrel::Icon::Settings, true, std::nullopt,
                      RowEffect::RequestSettings));
  if (file_mode) {
    rows.push_back(separator());
    rows.push_back(item(t("file.quit"), ostrel::Icon::Close, true,
                        cmd(command::DocumentRequest{.kind = command::DocumentAction::Quit})));
  }
  return rows;
}

// Enabling follows the number of selected notes n, and every action also needs the idle state.
// With n = 0 only undo, redo and reset all can be enabled; with n = 1 split is available but glue
// is not; with n = 3 it is the other way round.
std::vector<MenuRow> edit_rows(const EditorSnapshot& s, UndoAvailability h,
                               const WorkspaceViewState& v, const Texts& t) {
  const bool idle = s.busy == kBusyIdle;
  const std::size_t n = v.selection.size();
  const bool sel = idle && n > 0;
  return {
      item(t("action.undo"), ostrel::Icon::Undo, idle && h.can_undo, cmd(command::Undo{})),
      item(t("action.redo"), ostrel::Icon::Redo, idle && h.can_redo, cmd(command::Redo{})),
      separator(),
      item(t("action.copy_notes"), ostrel::Icon::Copy, sel, cmd(command::CopyNoteSettings{})),
      item(t("action.paste_notes"), ostrel::Icon::Clipboard, sel && s.notes_copied,
           cmd(command::PasteNoteSettings{})),
      item(t("action.delete_notes"), ostrel::Icon::Trash, sel, cmd(command::DeleteNotes{})),
      separator(),
      item(t("action.snap_selected"), ostrel::Icon::Sparkles, sel, cmd(command::SnapSelected{})),
      item(t("action.split_mid"), ostrel::Icon::Scissors, idle && n == 1,
           cmd(command::SplitAtMidpoint{})),
      item(t("action.glue_selected"), ostrel::Icon::Link, idle && n >= 2,
           cmd(command::GlueSelected{})),
      item(t("action.reanalyze"), ostrel::Icon::Refresh, sel, cmd(command::ResegmentSelected{})),
      separator(),
      item(t("action.reset_selected"), ostrel::Icon::Refresh, sel, cmd(command::ResetSelected{})),
      item(t("action.reset_all"), ostrel::Icon::Refresh, idle, cmd(command::ResetAll{})),
  };
}

std::vector<MenuRow> tune_rows(const EditorSnapshot& s, const Texts& t) {
  const bool idle = s.busy == kBusyIdle;
  std::vector<MenuRow> rows;
  // The position in builtin_presets() is the value the command carries, so the counter must
  // advance exactly once per preset, in list order. Leaving out a preset without counting it would
  // shift the index of each one after it.
  std::uint8_t index = 0;
  for (const BuiltinPreset& preset : builtin_presets())
    rows.push_back(item(t(preset.key), ostrel::Icon::SlidersVertical, idle,
                        cmd(command::ApplyBuiltinPreset{index++})));
  rows.push_back(separator());
  rows.push_back(item(t("preset.save_custom"), ostrel::Icon::Save, idle,
                      cmd(command::OpenSavePresetDialog{})));
  rows.push_back(item(t("scale.auto_key"), ostrel::Icon::Sparkles, idle, cmd(command::AutoKey{})));
  return rows;
}

// Enabled by the presence of an analysis alone, so the transport stays usable while the editor is
// busy. The labels name what a click will do: while playback runs, the first row reads as pause
// and queues Pause.
std::vector<MenuRow> playback_rows(const EditorSnapshot& s, const Texts& t) {
  const bool on = s.analysis_present;
  const bool playing = s.playback_running;
  const bool original = s.compare_original;
  return {
      item(t(playing ? "transport.pause" : "transport.play"), ostrel::Icon::Play, on,
           playing ? cmd(command::Pause{}) : cmd(command::Play{})),
      item(t("transport.stop"), ostrel::Icon::Stop, on, cmd(command::Stop{})),
      item(t("transport.loop"), ostrel::Icon::Repeat, on, cmd(command::ToggleLoop{})),
      separator(),
      item(t(original ? "transport.edited" : "transport.original"), ostrel::Icon::Waveform, on,
           cmd(command::ToggleOriginal{})),
  };
}

std::vector<MenuRow> view_rows(const WorkspaceViewState& v, const Texts& t) {
  std::vector<MenuRow> appearance;
  // The order must match the bytes of ThemeMode, because the index is compared with the view's
  // appearance, sent in the command and cast back on activation. Index 2, for example, shows
  // theme.dark and selects the mode whose byte is 2.
  constexpr std::string_view kThemes[] = {"theme.system", "theme.light", "theme.dark"};
  for (std::uint8_t i = 0; i < 3; ++i) {
    // The row has both parts: the effect changes the view at once, and the command carries the
    // same byte into the queue.
    MenuRow row = item(t(kThemes[i]), ostrel::Icon::Palette, true, cmd(command::SetAppearance{i}),
                       RowEffect::SetAppearance, i);
    row.checked = static_cast<std::uint8_t>(v.appearance) == i;
    appearance.push_back(std::move(row));
  }
  std::vector<MenuRow> languages;
  for (std::uint8_t i = 0; i < Language::kCount; ++i) {
    // Dereferenced without a test, which relies on from_byte accepting each index below kCount.
    const Language language = *Language::from_byte(i);
    // The label is the language's own name, not a catalog text, so it reads the same whichever
    // language is active.
    MenuRow row = item(std::string(language.name()), ostrel::Icon::Settings, true,
                       cmd(command::SetLanguage{i}), RowEffect::SetLanguage, i);
    row.checked = v.language == language;
    languages.push_back(std::move(row));
  }
  return {
      toggle(t("view.waveform"), ostrel::Icon::Waveform, v.waveform_shown,
             RowEffect::ToggleWaveform),
      toggle(t("view.lane"), ostrel::Icon::SlidersVertical, v.lanes_shown, RowEffect::ToggleLanes),
      toggle(t("view.references"), ostrel::Icon::Crosshair, v.references_shown,
             RowEffect::ToggleReferences),
      toggle(t("view.follow"), ostrel::Icon::Play, v.follow_playhead, RowEffect::ToggleFollow),
      separator(),
      submenu(t("menu.appearance"), std::move(appearance)),
      submenu(t("menu.language"), std::move(languages)),
  };
}

// Both items only raise requests in the view state, so they depend on neither the snapshot nor the
// idle state.
std::vector<MenuRow> help_rows(const Texts& t) {
  return {
      item(t("help.shortcuts"), ostrel::Icon::Keyboard, true, std::nullopt,
           RowEffect::RequestShortcuts),
      separator(),
      item(t("help.about"), ostrel::Icon::Info, true, std::nullopt, RowEffect::RequestAbout),
  };
}

// Draws one level of rows and calls itself for a submenu with the theme and context the kit passes
// in. The callbacks capture row by reference, so the list must stay alive and unchanged for as
// long as the kit may run them.
void show_rows(ui::Ui& ui, const ostrel::Theme& theme, const ostrel::MenuContext& context,
               const std::vector<MenuRow>& rows, WorkspaceViewState& view,
               PendingCommands& commands) {
  ostrel::menu_popup_body(ui, theme, context, [&](ui::Ui& body) {
    for (const MenuRow& row : rows) {
      switch (row.kind) {
        case Kind::Separator:
          ostrel::menu_separator(body);
          break;
        case Kind::Submenu:
          ostrel::menu_button(body, row.label,
                              [&](ui::Ui& sub, const ostrel::Theme& sub_theme,
                                  const ostrel::MenuContext& sub_context) {
                                show_rows(sub, sub_theme, sub_context, row.submenu, view, commands);
                              });
          break;
        case Kind::Item: {
          ostrel::MenuItem drawn = ostrel::menu_item_label(row.label);
          drawn.enabled = row.enabled;
          drawn.checked = row.checked;
          drawn.icon = row.icon;
          if (drawn.show(body).clicked()) {
            // The menu closes on a click at any depth, before activate_menu_row decides whether
            // the row is enabled.
            ui::close_menu(body.ctx());
            activate_menu_row(row, view, commands);
          }
          break;
        }
      }
    }
  });
}

}  // namespace

// File, Tune and Playback are built from the snapshot, View from the view state, and Edit from
// both together with the undo flags.
std::vector<EditorMenu> editor_menus(const EditorSnapshot& snapshot, UndoAvailability history,
                                     const WorkspaceViewState& view) {
  const Texts t{view.language};
  return {
      {t("menu.file"), file_rows(snapshot, t)},
      {t("menu.edit"), edit_rows(snapshot, history, view, t)},
      {t("menu.tune"), tune_rows(snapshot, t)},
      {t("menu.playback"), playback_rows(snapshot, t)},
      {t("menu.view"), view_rows(view, t)},
      {t("menu.help"), help_rows(t)},
  };
}

// The effect is applied before the command is appended, so the view is already up to date when the
// command enters the queue. Language row 1, for example, sets the view's language from byte 1 and
// then queues SetLanguage{1}.
void activate_menu_row(const MenuRow& row, WorkspaceViewState& view, PendingCommands& commands) {
  if (row.kind != Kind::Item || !row.enabled) return;
  switch (row.effect) {
    case RowEffect::None:
      break;
    case RowEffect::RequestExport:
      view.requested.exporting = true;
      break;
    case RowEffect::RequestSettings:
      view.requested.settings = true;
      break;
    case RowEffect::RequestShortcuts:
      view.requested.shortcuts = true;
      break;
    case RowEffect::RequestAbout:
      view.requested.about = true;
      break;
    case RowEffect::ToggleWaveform:
      view.waveform_shown = !view.waveform_shown;
      break;
    case RowEffect::ToggleLanes:
      view.lanes_shown = !view.lanes_shown;
      break;
    case RowEffect::ToggleReferences:
      view.references_shown = !view.references_shown;
      break;
    case RowEffect::ToggleFollow:
      view.follow_playhead = !view.follow_playhead;
      break;
    case RowEffect::SetAppearance:
      // The cast is unchecked; view_rows supplies only 0, 1 or 2.
      view.appearance = static_cast<ThemeMode>(row.value);
      break;
    case RowEffect::SetLanguage:
      // A byte that from_byte rejects leaves the view's language as it was.
      if (const auto language = Language::from_byte(row.value)) view.language = *language;
      break;
  }
  // Copied, because the row is const and remains part of the frame's list.
  if (row.command) commands.push_back(*row.command);
}

void menu_bar(ui::Ui& ui, const EditorSnapshot& snapshot, UndoAvailability history,
              WorkspaceViewState& view, PendingCommands& commands) {
  // Built once per frame: a language chosen in a menu shows in the views drawn later
  // and in the menus from the next frame.
  const std::vector<EditorMenu> menus = editor_menus(snapshot, history, view);
  // Both callbacks refer to the local menus, which therefore has to live until the bar and its
  // popups are drawn.
  ostrel::menu_bar_setup(ui, [&](ui::Ui& bar) {
    for (const EditorMenu& menu : menus)
      ostrel::menu_button(
          bar, menu.title,
          [&](ui::Ui& popup, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
            show_rows(popup, theme, context, menu.rows, view, commands);
          });
  });
}

}  // namespace ludmark::editor
