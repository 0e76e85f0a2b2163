/*
 * Builds the contents of the about and shortcuts dialogs, shows them from flags in the editor
 * state, and turns key presses on the editing page into requests. Playback, loop, file and history
 * requests leave through the action list, while the keyboard strip and the chord display are
 * switched directly in the state. The dialogs write their outcomes back to the same flags that
 * opened them, and run_workspace_shortcuts holds the key handler off while a modal is open.
 */
#include "views/workspace/dialogs.h"

#include <string>

#include "ui/context.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"

namespace dovrel {

ostrel::AboutDialog dovrel_about(ostrel::Language language) {
  const ostrel::Catalog catalog = dovrel_catalog(language);
  ostrel::AboutDialog dialog("dovrel", "Dovrel", std::string(kDovrelVersion),
                             std::string(catalog.text("start.subtitle")));
  dialog.width(500)
      .info_row(std::string(catalog.text("about.engine")),
                std::string(catalog.text("about.engine_value")))
      .badge("Native C++")
      .body(std::string(catalog.text("about.description")));
  dialog.icon(ostrel::Icon::Music);
  return dialog;
}

ostrel::AboutDialog dovrel_about(ostrel::Language language, const ostrel::Theme& theme) {
  ostrel::AboutDialog dialog = dovrel_about(language);
  // The painter keeps its own copy of the theme, because it is stored in the dialog and may run
  // after the caller's reference has ended.
  dialog.header_painter([theme](const ui::Painter& painter, ui::Rect rect) {
    paint_product_icon(painter, rect, theme);
  });
  return dialog;
}

std::vector<ostrel::ShortcutCategory> dovrel_shortcut_categories(ostrel::Language language) {
  const auto t = [language](std::string_view key) { return dovrel_text(language, key); };
  // These rows are text for the dialog and bind nothing. A key changed in workspace_key_handler
  // has to be changed here by hand as well.
  return {
      {t("help.group_playback"),
       {{"Space", t("help.play")},
        {"A / B / L", t("help.loop_keys")},
        {"Shift + Drag", t("help.loop_wave")},
        {"Ctrl / ⌘ + Wheel", t("help.zoom")}},
       ostrel::Icon::Play},
      {t("help.group_editing"),
       {{"Ctrl / ⌘ + O", t("file.open")},
        {"Ctrl / ⌘ + S", t("file.save")},
        {"Ctrl / ⌘ + Z", t("help.undo_redo")},
        {"K", t("help.toggle_keyboard")},
        {"C", t("help.toggle_chords")}},
       ostrel::Icon::Music},
  };
}

void apply_about_outcome(ostrel::AboutOutcome outcome, EditorState& state) {
  if (outcome == ostrel::AboutOutcome::Close) state.about_open = false;
  if (outcome == ostrel::AboutOutcome::Secondary) {  // the shortcuts
    // One flag is cleared as the other is set, so the dialogs change over without both being open.
    state.about_open = false;
    state.shortcuts_open = true;
  }
}

void show_about_and_shortcuts(ui::Context& ctx, EditorState& state) {
  const ostrel::Language language = state.language;
  if (state.about_open) {
    const ostrel::AboutDialog dialog = dovrel_about(language, ostrel::Theme::for_ctx(ctx));
    ostrel::AboutActions actions;
    actions.secondary = std::string(dovrel_text(language, "help.shortcuts"));
    ostrel::AboutLinks links;
    apply_about_outcome(
        ostrel::show_about_dialog(ctx, ui::Id::from("dvk-about-modal"), dialog,
                                  dovrel_text(language, "action.close"), links, actions),
        state);
  }
  // Tested after the about outcome has been applied, which lets the sheet opened from the about
  // dialog appear at once. With the two blocks swapped it would come a frame late.
  if (state.shortcuts_open) {
    ostrel::ShortcutsDialog sheet;
    sheet.id = ui::Id::from("dvk-shortcuts-modal");
    sheet.categories = dovrel_shortcut_categories(language);
    sheet.title = dovrel_text(language, "help.shortcuts");
    sheet.width = 620;
    if (sheet.show(ctx)) state.shortcuts_open = false;
  }
}

void workspace_key_handler(ui::Context& ctx, const WorkspaceFrameInput& frame, EditorState& state,
                           ActionList& commands) {
  ui::InputState& input = ctx.input_mut();
  const auto pressed = [&](ui::Key key) { return input.consume_key(ui::Modifiers::none(), key); };
  const auto push = [&](WorkspaceAction::Tag tag, bool at_playhead = false) {
    WorkspaceAction a;
    a.tag = tag;
    // A loop mark carries the playhead of this frame; the other single-key actions leave `seconds`
    // at its default.
    if (at_playhead) a.seconds = frame.playhead_seconds;
    commands.push_back(a);
  };
  using Tag = WorkspaceAction::Tag;
  // The choice follows the mix as the frame reports it: while playing, Space queues Pause,
  // otherwise Play.
  if (pressed(ui::Key::space)) push(frame.mix.playing ? Tag::Pause : Tag::Play);
  if (pressed(ui::Key::a)) push(Tag::SetLoopStart, true);
  if (pressed(ui::Key::b)) push(Tag::SetLoopEnd, true);
  if (pressed(ui::Key::l)) push(Tag::ToggleLoop);
  if (pressed(ui::Key::k)) state.keyboard_strip_shown = !state.keyboard_strip_shown;
  if (pressed(ui::Key::c)) state.chords_shown = !state.chords_shown;

  // The chords the shortcuts dialog lists, as the File and Edit menus' rows act: Open
  // asks for a song, Save saves in place, undo and redo only when there is a step.
  constexpr ui::Modifiers kCommand = ui::Modifiers::command_only();
  constexpr ui::Modifiers kCommandShift{false, true, true, false, true};
  const auto chord = [&](ui::Modifiers mods, ui::Key key) {
    return input.consume_shortcut(mods, key);
  };
  if (chord(kCommand, ui::Key::o)) {
    WorkspaceAction open;
    open.tag = Tag::OpenFileDialog;
    open.open_kind = OpenKind::SongAudio;
    commands.push_back(open);
  }
  if (chord(kCommand, ui::Key::s)) {
    WorkspaceAction save;
    save.tag = Tag::SaveProject;
    save.kind = 0;
    commands.push_back(save);
  }
  const Session* session = frame.session;
  // The chord with Shift is asked for before the plain one. In both lines the key is taken first
  // and the session asked afterwards, so a press with no step to redo or undo is used up without
  // queuing anything.
  if (chord(kCommandShift, ui::Key::z) && session != nullptr && session->can_redo())
    push(Tag::Redo);
  if (chord(kCommand, ui::Key::z) && session != nullptr && session->can_undo()) push(Tag::Undo);
}

void run_workspace_shortcuts(ui::Context& ctx, const WorkspaceFrameInput& frame, EditorState& state,
                             ActionList& commands) {
  // This guard has to come before the handler, since the handler takes the keys it matches: a "c"
  // typed into a focused field would otherwise switch the chord display instead of reaching the
  // text.
  if (!frame.editing_page() || state.any_modal_open() || ctx.focused()) return;
  workspace_key_handler(ctx, frame, state, commands);
}

}  // namespace dovrel
