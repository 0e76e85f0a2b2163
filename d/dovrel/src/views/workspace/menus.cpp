/*
 * Builds the menus as lists of row data and draws them with one shared routine. show_menu_bar
 * gathers the frame's conditions in MenuInputs, and a builder for the menu turns them into rows
 * when its popup body runs. A row holding an action pushes it onto the command list when
 * activated; a row without one carries a MenuChoice, which apply_menu_choice writes straight into
 * the editor state. The appearance and language submenus pass through the same drawing routine.
 */
#include "views/workspace/menus.h"

#include <array>
#include <string>

#include "ostrel/components/list_rows.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/theme/theme.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;
using Kind = MenuRow::Kind;

// The language names, each in its own language and script.
constexpr std::array<std::string_view, 10> kLanguageNames{
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский"};

using Icon = ostrel::Icon;

WorkspaceAction act(Tag tag) {
  WorkspaceAction a;
  a.tag = tag;
  return a;
}
// The meaning of `kind` depends on the tag. In the rows below, Export takes 0 for MIDI, 1 for
// MusicXML and 2 for PDF, and SaveProject takes 0 for save and 1 for save as.
WorkspaceAction act_kind(Tag tag, std::uint8_t kind) {
  WorkspaceAction a = act(tag);
  a.kind = kind;
  return a;
}
WorkspaceAction open_dialog(OpenKind kind) {
  WorkspaceAction a = act(Tag::OpenFileDialog);
  a.open_kind = kind;
  return a;
}
WorkspaceAction open_document(DocumentSource::Kind kind) {
  WorkspaceAction a = act(Tag::OpenDocument);
  a.source.kind = kind;
  return a;
}
WorkspaceAction at_seconds(Tag tag, double seconds) {
  WorkspaceAction a = act(tag);
  a.seconds = seconds;
  return a;
}

// Passing no action marks the row as a choice: show_menu_rows then acts on `choice` and `value`
// instead of queuing a command.
MenuRow row(std::string_view label, Icon icon, bool enabled,
            std::optional<WorkspaceAction> action) {
  MenuRow r;
  r.item = ostrel::menu_item_label(label);
  r.item.icon = icon;
  r.item.enabled = enabled;
  r.action = std::move(action);
  return r;
}
// The row starts enabled. A builder that needs it greyed out sets `item.enabled` on the result, as
// the chord row of the Edit menu does. `value` matters for the appearance and language rows, which
// share one choice among several rows.
MenuRow choice_row(std::string_view label, Icon icon, MenuChoice choice, bool checked = false,
                   std::uint8_t value = 0) {
  MenuRow r = row(label, icon, true, std::nullopt);
  r.choice = choice;
  r.value = value;
  r.item.checked = checked;
  return r;
}
MenuRow separator() {
  MenuRow r;
  r.kind = Kind::Separator;
  return r;
}

void export_rows(MenuRows& rows, const MenuInputs& in, const ostrel::Catalog& catalog) {
  // Export needs notes to write as well as permission to edit. Both shapes of the File menu use
  // these rows, so the condition is the same in each.
  const bool on = in.editing_allowed && in.has_notes;
  rows.push_back(
      row(catalog.text("file.export_pdf"), Icon::Download, on, act_kind(Tag::Export, 2)));
  rows.push_back(
      row(catalog.text("file.export_midi"), Icon::Download, on, act_kind(Tag::Export, 0)));
  rows.push_back(
      row(catalog.text("file.export_musicxml"), Icon::Download, on, act_kind(Tag::Export, 1)));
}

// The check mark of a toggle or appearance row as the state stands when it is drawn.
bool checked_now(const MenuRow& r, const EditorState& state) {
  // Toggle and appearance marks are read from the state at drawing time, so a row drawn after a
  // change in the same frame shows the new value. Other rows, the language rows among them, keep
  // the mark they were built with.
  switch (r.choice) {
    case MenuChoice::ToggleChords:
      return state.chords_shown;
    case MenuChoice::ToggleKeyboard:
      return state.keyboard_strip_shown;
    case MenuChoice::ToggleFollow:
      return state.score_follow;
    case MenuChoice::Appearance:
      return state.appearance == r.value;
    default:
      return r.item.checked;
  }
}

}  // namespace

MenuInputs menu_inputs(const WorkspaceFrameInput& frame, const EditorState& state) {
  MenuInputs in;
  // The frame is held by pointer and not copied, so the inputs must not outlive the frame input
  // they were made from.
  in.frame = &frame;
  in.language = state.language;
  in.chinese = state.language.code().starts_with("zh");
  // On the workspace page editing is allowed whether or not there is progress text; on the other
  // page a progress text blocks it.
  in.editing_allowed = frame.workspace_page() || !frame.progress_text;
  // The session is tested first, so the project is not asked for when there is no session.
  in.has_notes = frame.session != nullptr && !frame.project().notes.empty();
  return in;
}

std::string_view transcribe_row_text(bool has_notes, bool chinese) {
  // These two labels are written here and not looked up in the catalog. A language code starting
  // with "zh" gets the Chinese text, and other languages get the English one.
  if (chinese) return has_notes ? "重新转写全轨" : "转写全轨";
  return has_notes ? "Retranscribe Full Track" : "Transcribe Full Track";
}

MenuRows file_menu_rows(const MenuInputs& in, const ostrel::Catalog& catalog) {
  MenuRows rows;
  // Away from the workspace page the menu is short: transcription and the exports. Opening, saving
  // and settings belong to the workspace page's menu below.
  if (!in.frame->workspace_page()) {
    // Transcription needs an imported stem besides permission to edit. Existing notes do not block
    // it; they change the label to the one for transcribing again.
    rows.push_back(row(transcribe_row_text(in.has_notes, in.chinese), Icon::Sparkles,
                       in.editing_allowed && in.frame->imported_stem_present,
                       act(Tag::TranscribeFullTrack)));
    rows.push_back(separator());
    export_rows(rows, in, catalog);
    return rows;
  }
  const bool on = in.editing_allowed;
  using Source = DocumentSource::Kind;
  rows.push_back(
      row(catalog.text("file.new"), Icon::FilePlus, on, open_document(Source::NewScore)));
  rows.push_back(row(catalog.text("file.open_song_menu"), Icon::FileAudio, on,
                     open_dialog(OpenKind::SongAudio)));
  rows.push_back(row(catalog.text("file.open_stem_menu"), Icon::FileAudio, on,
                     open_dialog(OpenKind::KeyboardRecording)));
  rows.push_back(row(catalog.text("file.open_midi_menu"), Icon::Music, on,
                     open_dialog(OpenKind::KeyboardMidi)));
  rows.push_back(row(catalog.text("file.open_project_menu"), Icon::FolderOpen, on,
                     open_dialog(OpenKind::Project)));
  rows.push_back(row(catalog.text("start.demo"), Icon::Music, on, open_document(Source::Demo)));
  rows.push_back(separator());
  rows.push_back(row(catalog.text("file.save"), Icon::Save, on, act_kind(Tag::SaveProject, 0)));
  rows.push_back(row(catalog.text("file.save_as"), Icon::Save, on, act_kind(Tag::SaveProject, 1)));
  export_rows(rows, in, catalog);
  rows.push_back(separator());
  // A choice row, so it stays enabled while the file commands are greyed out.
  MenuRow settings = choice_row(ostrel::kit_text(in.language, "settings.title"), Icon::Settings,
                                MenuChoice::Settings);
  settings.item.shortcut = ui::KeyboardShortcut{ui::Modifiers::command_only(), ui::Key::comma};
  rows.push_back(std::move(settings));
  return rows;
}

MenuRows edit_menu_rows(const MenuInputs& in, const ostrel::Catalog& catalog) {
  // The session is dereferenced without a test, so it must be present. show_menu_bar returns early
  // without one, and a new caller has to do the same.
  const Session& session = *in.frame->session;
  const bool on = in.editing_allowed;
  MenuRows rows;
  rows.push_back(
      row(catalog.text("action.undo"), Icon::Undo, on && session.can_undo(), act(Tag::Undo)));
  rows.push_back(
      row(catalog.text("action.redo"), Icon::Redo, on && session.can_redo(), act(Tag::Redo)));
  rows.push_back(row(catalog.text("harmony.detect"), Icon::Sparkles, on && in.has_notes,
                     act(Tag::DetectChords)));
  MenuRow chord = choice_row(catalog.text("harmony.edit_at_playhead"), Icon::Music,
                             MenuChoice::ChordAtPlayhead);
  // choice_row leaves the row enabled, so the editing condition is set here. Unlike chord
  // detection, editing a chord by hand does not need notes.
  chord.item.enabled = on;
  rows.push_back(std::move(chord));
  return rows;
}

MenuRows playback_menu_rows(const MenuInputs& in, const ostrel::Catalog& catalog) {
  const WorkspaceFrameInput& frame = *in.frame;
  const bool workspace = frame.workspace_page();
  // The workspace page asks the session whether it has content, while the other page goes by notes
  // alone. The session must be present here too when the workspace page is shown.
  const bool on = workspace ? frame.session->has_content() : in.has_notes;
  const bool playing = frame.mix.playing;
  MenuRows rows;
  // Label and action are picked by the same flag, so the row queues what it says: Pause while the
  // mix plays, Play otherwise.
  rows.push_back(row(catalog.text(playing ? "transport.pause" : "transport.play"), Icon::Play, on,
                     act(playing ? Tag::Pause : Tag::Play)));
  if (workspace) {
    rows.push_back(row(catalog.text("transport.loop"), Icon::Repeat, on, act(Tag::ToggleLoop)));
    // The playhead is stored in the action as the row is built. The rows are built anew each time
    // the popup body is drawn, so the loop mark gets the position of the frame in which the row is
    // activated.
    rows.push_back(row(catalog.text("transport.loop_start"), Icon::SkipBack, on,
                       at_seconds(Tag::SetLoopStart, frame.playhead_seconds)));
    rows.push_back(row(catalog.text("transport.loop_end"), Icon::Stop, on,
                       at_seconds(Tag::SetLoopEnd, frame.playhead_seconds)));
    rows.push_back(
        row(catalog.text("transport.loop_clear"), Icon::Repeat, on, act(Tag::ClearLoop)));
  } else {
    rows.push_back(row(catalog.text("transport.stop"), Icon::Stop, on, act(Tag::Stop)));
    // Jumping back is a Seek to 0.0 seconds; it queues no Stop with it.
    rows.push_back(
        row(catalog.text("transport.jump"), Icon::SkipBack, on, at_seconds(Tag::Seek, 0.0)));
  }
  return rows;
}

MenuRows view_menu_rows(const EditorState& state, const ostrel::Catalog& catalog) {
  MenuRows rows;
  rows.push_back(choice_row(catalog.text("harmony.on_score"), Icon::Music, MenuChoice::ToggleChords,
                            state.chords_shown));
  rows.push_back(choice_row(catalog.text("view.keyboard_menu"), Icon::SlidersVertical,
                            MenuChoice::ToggleKeyboard, state.keyboard_strip_shown));
  rows.push_back(choice_row(catalog.text("score.follow"), Icon::Play, MenuChoice::ToggleFollow,
                            state.score_follow));
  rows.push_back(separator());
  // A submenu row holds just its kind and label. Its own rows are built in show_menu_rows when the
  // submenu's popup is drawn.
  MenuRow appearance;
  appearance.kind = Kind::AppearanceMenu;
  appearance.item = ostrel::menu_item_label(catalog.text("menu.appearance"));
  rows.push_back(std::move(appearance));
  MenuRow language;
  language.kind = Kind::LanguageMenu;
  language.item = ostrel::menu_item_label(catalog.text("menu.language"));
  rows.push_back(std::move(language));
  return rows;
}

MenuRows appearance_menu_rows(const EditorState& state, const ostrel::Catalog& catalog) {
  MenuRows rows;
  // The position is the value stored in `state.appearance`: 0 for system, 1 for light, 2 for dark.
  // Reordering the keys would change the meaning of stored values, and a fourth entry would also
  // need the limit in apply_menu_choice raised.
  constexpr std::array<std::string_view, 3> keys{"theme.system", "theme.light", "theme.dark"};
  for (std::uint8_t v = 0; v < keys.size(); ++v)
    rows.push_back(choice_row(catalog.text(keys[v]), Icon::Settings, MenuChoice::Appearance,
                              state.appearance == v, v));
  return rows;
}

MenuRows language_menu_rows(const MenuInputs& in) {
  MenuRows rows;
  // The index is compared with the language's byte and later passed to `from_byte`, so the names
  // have to stand in byte order. Activating "Deutsch", at index 5, asks for the language with byte
  // 5.
  for (std::uint8_t v = 0; v < kLanguageNames.size(); ++v)
    rows.push_back(choice_row(kLanguageNames[v], Icon::Settings, MenuChoice::Language,
                              in.language.byte() == v, v));
  return rows;
}

MenuRows help_menu_rows(const ostrel::Catalog& catalog) {
  MenuRows rows;
  rows.push_back(choice_row(catalog.text("help.shortcuts"), Icon::Info, MenuChoice::Shortcuts));
  rows.push_back(separator());
  rows.push_back(choice_row(catalog.text("about.menu"), Icon::Music, MenuChoice::About));
  return rows;
}

ChordEdit menu_chord_target(const Project& project, double playhead_seconds) {
  std::uint64_t tick = project.clock.tick_at_seconds(playhead_seconds);
  // Holds the target inside the piece: with an end tick of 1920, a playhead at or past the end
  // gives 1919, where the last chord can still be found. An end tick of 0 skips the step, since 0
  // - 1 would wrap to a huge unsigned value and limit nothing.
  if (project.end_tick > 0) tick = std::min(tick, project.end_tick - 1);
  ChordEdit target;
  target.tick = tick;
  // Without a chord at the tick the text keeps its default, and the dialog then serves to enter a
  // new chord instead of changing one.
  if (const Chord* chord = project.chord_at(tick)) target.chord = chord->label;
  return target;
}

void apply_menu_choice(MenuChoice choice, std::uint8_t value, const WorkspaceFrameInput& frame,
                       EditorState& state) {
  switch (choice) {
    case MenuChoice::None:
      break;
    case MenuChoice::Settings:
      state.settings_open = true;
      break;
    case MenuChoice::ChordAtPlayhead:
      // Filling `chord_edit` is what opens the chord dialog; show_workspace_dialogs draws it while
      // the value is present. This replaces an edit that was already there.
      state.chord_edit = menu_chord_target(frame.project(), frame.playhead_seconds);
      break;
    case MenuChoice::ToggleChords:
      state.chords_shown = !state.chords_shown;
      break;
    case MenuChoice::ToggleKeyboard:
      state.keyboard_strip_shown = !state.keyboard_strip_shown;
      break;
    case MenuChoice::ToggleFollow:
      state.score_follow = !state.score_follow;
      break;
    case MenuChoice::Appearance:
      // Held to 2, the last value that has a row in the appearance menu.
      state.appearance = std::min<std::uint8_t>(value, 2);
      break;
    case MenuChoice::Language:
      // A byte that names no language gives an empty optional, and the current language stays.
      if (const auto language = ostrel::Language::from_byte(value)) state.language = *language;
      break;
    case MenuChoice::Shortcuts:
      state.shortcuts_open = true;
      break;
    case MenuChoice::About:
      state.about_open = true;
      break;
  }
}

bool menu_row_activated(ui::Ui& ui, const ostrel::MenuItem& row) {
  const bool activated = row.show(ui).clicked();
  // Closing the menu is done here, so command rows and choice rows behave alike. The caller acts
  // on the returned value afterwards.
  if (activated) ui::close_menu(ui.ctx());
  return activated;
}

void menu_command_row(ui::Ui& ui, std::string_view label, ostrel::Icon icon, bool enabled,
                      WorkspaceAction action, ActionList& commands) {
  ostrel::MenuItem item = ostrel::menu_item_label(label);
  item.enabled = enabled;
  item.icon = icon;
  if (menu_row_activated(ui, item)) commands.push_back(std::move(action));
}

void show_menu_rows(ui::Ui& ui, const MenuRows& rows, const MenuInputs& in, EditorState& state,
                    ActionList& commands) {
  // The texts follow `in.language`, which was copied before the menus were drawn. Picking another
  // language changes `state.language`, so the rest of this menu keeps its old texts and the new
  // ones come with the next frame.
  const ostrel::Catalog catalog = dovrel_catalog(in.language);
  for (const MenuRow& r : rows) {
    switch (r.kind) {
      case Kind::Separator:
        ostrel::menu_separator(ui);
        break;
      case Kind::AppearanceMenu:
      case Kind::LanguageMenu: {
        const bool appearance = r.kind == Kind::AppearanceMenu;
        ostrel::menu_button(ui, r.item.label,
                            [&, appearance](ui::Ui& sub, const ostrel::Theme& theme,
                                            const ostrel::MenuContext& context) {
                              ostrel::menu_popup_body(sub, theme, context, [&](ui::Ui& sub_rows) {
                                // The same function draws the submenu, so its rows are activated
                                // and applied in the same way. Neither submenu builder makes
                                // submenu rows, so the nesting ends at one level.
                                show_menu_rows(sub_rows,
                                               appearance ? appearance_menu_rows(state, catalog)
                                                          : language_menu_rows(in),
                                               in, state, commands);
                              });
                            });
        break;
      }
      case Kind::Row:
        // A row with an action goes to the command list and leaves the state alone; the action is
        // copied because the row list is const.
        if (r.action) {
          menu_command_row(ui, r.item.label, r.item.icon, r.item.enabled, *r.action, commands);
        } else {
          ostrel::MenuItem item = r.item;
          // The mark is refreshed on a copy of the item, since the rows are const and may have
          // been built before a toggle changed the state.
          item.checked = checked_now(r, state);
          if (menu_row_activated(ui, item)) apply_menu_choice(r.choice, r.value, *in.frame, state);
        }
        break;
    }
  }
}

void show_menu_bar(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                   ActionList& commands) {
  // Without a session there is no menu bar. The Edit and Playback builders rely on this test,
  // because they dereference the session.
  if (frame.session == nullptr) return;
  const MenuInputs in = menu_inputs(frame, state);
  const ostrel::Catalog catalog = dovrel_catalog(in.language);
  using Builder = MenuRows (*)(const MenuInputs&, const EditorState&, const ostrel::Catalog&);
  struct Menu {
    std::string_view key;
    Builder rows;
  };
  // The builders take different arguments, so lambdas without captures bring them to one function
  // pointer type and the table can be constexpr. Being static, it also keeps `menu` valid for the
  // popup callbacks that refer to it. The order here is the order in the bar.
  static constexpr std::array<Menu, 5> kMenus{
      Menu{"menu.file", [](const MenuInputs& i, const EditorState&,
                           const ostrel::Catalog& c) { return file_menu_rows(i, c); }},
      Menu{"menu.edit", [](const MenuInputs& i, const EditorState&,
                           const ostrel::Catalog& c) { return edit_menu_rows(i, c); }},
      Menu{"menu.playback", [](const MenuInputs& i, const EditorState&,
                               const ostrel::Catalog& c) { return playback_menu_rows(i, c); }},
      Menu{"menu.view", [](const MenuInputs&, const EditorState& s,
                           const ostrel::Catalog& c) { return view_menu_rows(s, c); }},
      Menu{"menu.help", [](const MenuInputs&, const EditorState&,
                           const ostrel::Catalog& c) { return help_menu_rows(c); }},
  };
  ostrel::menu_bar_setup(ui, [&](ui::Ui& bar) {
    for (const Menu& menu : kMenus) {
      ostrel::menu_button(
          bar, catalog.text(menu.key),
          [&](ui::Ui& popup, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
            ostrel::menu_popup_body(popup, theme, context, [&](ui::Ui& rows) {
              // The rows are built inside the popup body, so a popup that is not drawn costs
              // nothing, and an open one follows undo steps, the playhead and the toggles from
              // frame to frame.
              show_menu_rows(rows, menu.rows(in, state, catalog), in, state, commands);
            });
          });
    }
  });
}

}  // namespace dovrel
