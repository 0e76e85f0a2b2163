/*
 * Builds the four menus afresh on each call of EditorMenuBar::show and draws them through the kit.
 * menu_flags boils the view and the editor state down to a set of flags and a resize step, the
 * entry builders turn those into plain rows, and show() draws the rows and hands a clicked one to
 * activate_entry. That call either changes a field of the editor state at once or appends an
 * action to the caller's list. Titles and entry lists are paired by index, so their orders must
 * agree.
 */
#include "views/menus.h"

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/behavior_state.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/piano_roll/model.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/catalog.h"
#include "views/workspace/deck.h"

namespace brisquel::views {
namespace {

using editor::ActionCode;
using editor::EditorAction;

using ostrel::Icon;

// These four helpers only describe a chord for its row. show() copies it into the row's shortcut,
// and nothing here listens for the keys, so a new chord also needs a handler elsewhere.
constexpr ui::KeyboardShortcut ctrl(ui::Key key) {
  return {ui::Modifiers::command_only(), key};
}
constexpr ui::KeyboardShortcut ctrl_shift(ui::Key key) {
  ui::Modifiers m = ui::Modifiers::command_only();
  m.shift = true;
  return {m, key};
}
constexpr ui::KeyboardShortcut shift(ui::Key key) {
  return {ui::Modifiers::shift_only(), key};
}
constexpr ui::KeyboardShortcut plain(ui::Key key) {
  return {ui::Modifiers::none(), key};
}

// Leaves `setting` at None, which is what lets activate_entry get past its switch to the action.
// An entry given both a setting and an action would lose the action.
EditorMenuEntry command(std::string text, Icon icon, std::optional<ui::KeyboardShortcut> keys,
                        bool enabled, EditorAction action) {
  EditorMenuEntry e;
  e.text = std::move(text);
  e.icon = icon;
  e.shortcut = keys;
  e.enabled = enabled;
  e.action = std::move(action);
  return e;
}

EditorMenuEntry separator() {
  EditorMenuEntry e;
  e.separator = true;
  return e;
}

// Carries no action and keeps the default enabled = true, so a view setting can be flipped even
// during a job. `ticked` is a copy of the state at build time.
EditorMenuEntry tick(std::string text, Icon icon, bool ticked, MenuSetting setting) {
  EditorMenuEntry e;
  e.text = std::move(text);
  e.icon = icon;
  e.tick = true;
  e.ticked = ticked;
  e.setting = setting;
  return e;
}

std::string kit(const MenuFlags& f, std::string_view key) {
  return std::string(ostrel::kit_text(f.language, key));
}
std::string own(const MenuFlags& f, std::string_view key) {
  return std::string(brisquel_text(f.language, key));
}

}  // namespace

MenuFlags menu_flags(const editor::WorkspaceView& view, const editor::EditorState& state) {
  MenuFlags f;
  // A stored byte that names no language falls back to English, so the text lookups always have a
  // language to work with.
  f.language = base::Language::from_byte(state.language).value_or(base::Language::English);
  f.busy = view.job_running;
  f.score_open = view.score_state == 0;
  f.undo_enabled = f.score_open && !f.busy && view.can_undo;
  f.redo_enabled = f.score_open && !f.busy && view.can_redo;
  // Notes are closed to menu edits during a job and in the middle of a gesture in the roll. The
  // next two flags build on this one: a selection needs available notes, and those need an
  // editable roll. With busy set, all three are false whatever is selected.
  f.roll_editable = !f.busy && !state.roll_view.is_interacting();
  f.notes_available = f.roll_editable && f.score_open && view.has_notes;
  f.selection_available = f.notes_available && !state.selection.empty();
  // Export needs notes and no running job but, unlike the edits, not a roll at rest, so it stays
  // available during a gesture.
  f.export_ready = view.has_notes && !f.busy;
  f.playable = view.has_notes;
  f.chinese = chinese_language(f.language);
  f.playing = view.playing;
  f.has_notes = view.has_notes;
  f.captured_track = view.captured_track;
  // With snap off there is no step. Quantize is then disabled for want of a grid, while Shorten
  // and Lengthen go on in steps of 0.01 s. A snap step of 0.125 s makes them send -0.125 and
  // +0.125.
  const auto step = ostrel::studio::snap_step(state.roll_view.snap, state.grid_tempo());
  f.snap_on = step.has_value();
  f.resize_step = step.value_or(0.01);
  return f;
}

std::vector<EditorMenuEntry> EditorMenuBar::file_entries(const MenuFlags& f) {
  // Only the wording depends on has_notes; whether the row is enabled depends on captured_track
  // and busy. Notes without a captured track give a disabled "Retranscribe Full Track".
  const char* transcribe =
      f.has_notes ? (f.chinese ? "\u91CD\u65B0\u8F6C\u5199\u5168\u8F68" : "Retranscribe Full Track")
                  : (f.chinese ? "\u8F6C\u5199\u5168\u8F68" : "Transcribe Full Track");
  return {command(transcribe, Icon::Sparkles, ctrl(ui::Key::enter), !f.busy && f.captured_track,
                  EditorAction::of(ActionCode::TranscribeHostTrack)),
          separator(),
          command(own(f, "midi.export_as"), Icon::Download, ctrl_shift(ui::Key::s), f.export_ready,
                  EditorAction::of(ActionCode::ExportMidi))};
}

std::vector<EditorMenuEntry> EditorMenuBar::edit_entries(const MenuFlags& f) {
  const bool sel = f.selection_available;
  const bool notes = f.notes_available;
  // Edits of chosen notes need `sel`. Select All and the transpose rows need only notes, so they
  // are enabled with nothing selected. Paste needs just an editable roll, so an empty score can
  // receive notes. Transpose amounts are semitones, hence 12 for an octave.
  return {
      command(kit(f, "action.undo"), Icon::Undo, ctrl(ui::Key::z), f.undo_enabled,
              EditorAction::of(ActionCode::Undo)),
      command(kit(f, "action.redo"), Icon::Redo, ctrl_shift(ui::Key::z), f.redo_enabled,
              EditorAction::of(ActionCode::Redo)),
      separator(),
      command(kit(f, "action.cut"), Icon::Scissors, ctrl(ui::Key::x), sel,
              EditorAction::of(ActionCode::CutSelection)),
      command(kit(f, "action.copy"), Icon::Copy, ctrl(ui::Key::c), sel,
              EditorAction::of(ActionCode::CopySelection)),
      command(own(f, "notes.paste"), Icon::Clipboard, ctrl(ui::Key::v), f.roll_editable,
              EditorAction::of(ActionCode::PasteClipboard)),
      command(kit(f, "action.duplicate"), Icon::CopyPlus, ctrl(ui::Key::d), sel,
              EditorAction::of(ActionCode::DuplicateSelection)),
      command(own(f, "notes.quantize"), Icon::LayoutGrid, plain(ui::Key::q), sel && f.snap_on,
              EditorAction::of(ActionCode::QuantizeStarts)),
      command(own(f, "notes.shorten"), Icon::ArrowLeft, shift(ui::Key::arrow_left), sel,
              EditorAction::resize(true, -f.resize_step)),
      command(own(f, "notes.lengthen"), Icon::ArrowRight, shift(ui::Key::arrow_right), sel,
              EditorAction::resize(true, f.resize_step)),
      command(own(f, "notes.delete"), Icon::Trash, plain(ui::Key::delete_), sel,
              EditorAction::of(ActionCode::DeleteSelection)),
      command(own(f, "notes.select_all"), Icon::Check, ctrl(ui::Key::a), notes,
              EditorAction::of(ActionCode::SelectAll)),
      separator(),
      command(own(f, "inspect.up"), Icon::ArrowUp, std::nullopt, notes, EditorAction::transpose(1)),
      command(own(f, "inspect.down"), Icon::ArrowDown, std::nullopt, notes,
              EditorAction::transpose(-1)),
      command(own(f, "inspect.oct_up"), Icon::ArrowUp, std::nullopt, notes,
              EditorAction::transpose(12)),
      command(own(f, "inspect.oct_down"), Icon::ArrowDown, std::nullopt, notes,
              EditorAction::transpose(-12)),
  };
}

std::vector<EditorMenuEntry> EditorMenuBar::transport_entries(const MenuFlags& f) {
  // Play and Pause are two faces of one toggle action, and Rewind is a seek to 0.0. `playable` is
  // has_notes alone, so a running job does not disable these rows.
  return {command(kit(f, f.playing ? "transport.pause" : "transport.play"),
                  f.playing ? Icon::Pause : Icon::Play, std::nullopt, f.playable,
                  EditorAction::of(ActionCode::TogglePlayback)),
          command(own(f, "transport.stop"), Icon::Stop, std::nullopt, f.playable,
                  EditorAction::of(ActionCode::Stop)),
          command(kit(f, "transport.rewind"), Icon::SkipBack, std::nullopt, f.playable,
                  EditorAction::seek(0.0))};
}

std::vector<EditorMenuEntry> EditorMenuBar::settings_entries(const MenuFlags& f,
                                                             const editor::EditorState& state) {
  // Assembled by hand because it fits neither helper: it has no action to append and no tick to
  // show, only a setting.
  EditorMenuEntry about;
  about.text = ostrel::kit_catalog(f.language)
                   .format("about.title", {ostrel::TemplateArg{"product", "Brisquel"}});
  about.icon = Icon::Info;
  about.setting = MenuSetting::About;
  return {tick(f.chinese ? "\u8DDF\u968F\u64AD\u653E\u5934" : "Follow Playhead", Icon::Crosshair,
               state.follow_playhead, MenuSetting::FollowPlayhead),
          tick(own(f, "view.velocity_colors"), Icon::Sparkles, state.velocity_colors,
               MenuSetting::VelocityColors),
          tick(own(f, "view.smooth_bends"), Icon::Waveform, state.smooth_bends,
               MenuSetting::SmoothBends),
          separator(), about};
}

// Must keep the order of the `menus` array in show(); swapping two titles here would open the
// wrong list under each.
std::vector<std::string> EditorMenuBar::titles(base::Language language) {
  return {std::string(ostrel::kit_text(language, "menu.file")),
          std::string(ostrel::kit_text(language, "menu.edit")),
          std::string(brisquel_text(language, "menu.playback")),
          std::string(ostrel::kit_text(language, "settings.title"))};
}

void activate_entry(const EditorMenuEntry& entry, editor::EditorState& state,
                    std::vector<editor::EditorAction>& actions) {
  // The setting is tried first, and each value except None returns before the action is looked at.
  // About sets its flag instead of toggling it, so choosing it again leaves the box open.
  switch (entry.setting) {
    case MenuSetting::FollowPlayhead:
      state.follow_playhead = !state.follow_playhead;
      return;
    case MenuSetting::VelocityColors:
      state.velocity_colors = !state.velocity_colors;
      return;
    case MenuSetting::SmoothBends:
      state.smooth_bends = !state.smooth_bends;
      return;
    case MenuSetting::About:
      state.about_open = true;
      return;
    case MenuSetting::None:
      break;
  }
  if (entry.action) actions.push_back(*entry.action);
}

void EditorMenuBar::show(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                         std::vector<editor::EditorAction>& actions) {
  // Taken once, before any row is drawn, so all four menus follow the same rules even if a click
  // changes the state meanwhile. A tick flipped in this call shows from the next one on.
  const MenuFlags flags = menu_flags(view, state);
  const std::vector<std::string> names = titles(flags.language);
  // The nested lambdas below hold this array, the titles and the caller's arguments by reference.
  // They may run only while show() is running; one kept for later would dangle.
  const std::vector<EditorMenuEntry> menus[] = {file_entries(flags), edit_entries(flags),
                                                transport_entries(flags),
                                                settings_entries(flags, state)};
  const ui::Style& style = ui.style();
  const ui::FontId font{style.default_font_size, "proportional"};
  float width = 0.0f;
  for (const std::string& t : names)
    width += ostrel::text_width(ui.ctx(), t, font) + 2.0f * style.spacing.button_padding.x;
  // One gap fewer than there are titles, plus 14 spare. Four titles 30 wide with padding 6 and
  // spacing 8 give 4 * 42 + 24 + 14 = 206.
  width += style.spacing.item_spacing.x * static_cast<float>(names.size() - 1) + 14.0f;
  const ui::Rect at{ui.cursor(), {ui.cursor().x + width, ui.cursor().y + 26.0f}};
  ui::Ui region = ui.child(at, ui::Layout::left_to_right(ui::Align::center), "brisquel-menus");
  ostrel::menu_bar_setup(region, [&](ui::Ui& bar) {
    for (std::size_t m = 0; m < names.size(); ++m) {
      ostrel::menu_button(
          bar, names[m],
          [&](ui::Ui& menu, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
            const auto rows_of_menu = [&](ui::Ui& rows) {
              for (const EditorMenuEntry& entry : menus[m]) {
                if (entry.separator) {
                  ostrel::menu_separator(rows);
                  continue;
                }
                ostrel::MenuItem row = ostrel::menu_item_label(entry.text);
                row.shortcut = entry.shortcut;
                row.enabled = entry.enabled;
                row.checked = entry.ticked;
                row.icon = entry.icon;
                // The entry's own flag is tested beside the click, so a disabled row cannot act
                // even if it reports one. Tick rows close the menu just as commands do.
                if (row.show(rows).clicked() && entry.enabled) {
                  ui::close_menu(rows.ctx());
                  activate_entry(entry, state, actions);
                }
              }
            };
            ostrel::menu_popup_body(menu, theme, context, rows_of_menu, 232.0f);
          });
    }
  });
  // Claims in the parent the area the child region was drawn over, so that whatever is laid out
  // next does not land on top of the menus.
  ui.allocate_space({width, 26.0f});
}

}  // namespace brisquel::views
