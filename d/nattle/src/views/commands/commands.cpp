/*
 * Gives editor commands their effect, enabled state, check mark, label and icon, and routes menu
 * rows and keyboard shortcuts through them. Menu clicks and shortcuts both end in run_command,
 * which queues an EditorAction or sets a flag. Availability comes from command_enabled, so callers
 * have to ask it before running a command. The shortcut table supplies entries by command, and
 * commands blocked on host input are filtered out through find_command. Labels are looked up by
 * the command's numeric value, which ties the label table to the order of the enum.
 */
#include "views/commands/commands.h"

#include <algorithm>
#include <array>
#include <utility>

#include "nattle/components/copy.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/primitives/text.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/commands/listen_controls.h"

namespace nattle::views {
namespace {

using C = EditorCommand;
using picker::DialogPurpose;

constexpr ostrel::Icon kPauseIcon = ostrel::Icon::Pause;
constexpr ostrel::Icon kShortcutsIcon = ostrel::Icon::Keyboard;
constexpr ostrel::Icon kAboutIcon = ostrel::Icon::Info;

// One braced string in the table below means the plug-in's catalog; the second member has to be
// given as true for a kit word.
struct LabelKey {
  std::string_view key;
  bool kit = false;  // a kit word, else the plug-in catalog's
};
// By command index.
constexpr std::array<LabelKey, kShortcutCount> kLabelKeys{{
    {"command.open_audio"},     {"command.open_project"},
    {"command.save_project"},   {"command.save_project_as"},
    {"reference.open"},         {"command.export"},
    {"command.load_preset"},    {"library.save_preset"},
    {"settings.title", true},   {"action.undo", true},
    {"command.dod_ederez"},     {"action.redo", true},
    {"command.play_pause"},     {"command.compare_a"},
    {"command.compare_b"},      {"param.bypass"},
    {"listen.match_level"},     {"command.softer_passage"},
    {"command.louder_passage"}, {"command.full_song"},
}};

std::string label_text(LabelKey label, ostrel::Language language) {
  return std::string(label.kit ? ostrel::kit_text(language, label.key)
                               : components::nattle_text(language, label.key));
}

// An empty optional is a valid argument: it asks for no held range, which is how FullSong is
// expressed.
EditorAction passage_action(const std::optional<Passage>& passage) {
  return {.kind = EditorActionKind::LoopPassage, .passage = passage};
}

// Commands whose effect is one action that depends on nothing of the frame.
std::optional<EditorAction> fixed_action(EditorCommand command) {
  switch (command) {
    case C::OpenAudio:
      return EditorAction::open_file_dialog(DialogPurpose::OpenAudio);
    case C::OpenProject:
      return EditorAction::open_file_dialog(DialogPurpose::OpenProject);
    case C::SaveProject:
      return EditorAction{.kind = EditorActionKind::SaveProject};
    case C::SaveProjectAs:
      // The flag is all that separates this action from a plain SaveProject.
      return EditorAction{.kind = EditorActionKind::SaveProject, .flag = true};
    case C::OpenReference:
      return EditorAction::open_file_dialog(DialogPurpose::Reference);
    case C::Export:
      return EditorAction::of(EditorActionKind::ShowExport);
    case C::LoadPreset:
      return EditorAction::open_file_dialog(DialogPurpose::LoadPreset);
    case C::SavePreset:
      return EditorAction::open_preset_dialog({.kind = PresetDialogKind::SaveNew});
    case C::Undo:
      return EditorAction::edit_program(ProgramCommand::of(ProgramCommand::Kind::Undo));
    case C::Redo:
      return EditorAction::edit_program(ProgramCommand::of(ProgramCommand::Kind::Redo));
    case C::MixAssist:
      return EditorAction::of(EditorActionKind::ToggleMixAssist);
    case C::PlayPause:
      return EditorAction::of(EditorActionKind::PlayPause);
    case C::FullSong:
      return passage_action(std::nullopt);
    default:
      return std::nullopt;
  }
}

// A dialog, a sheet, a question or a popup owns the keyboard.
bool gate_closed(ui::Context& ctx, const CommandFrame& frame, const UiFlags& flags) {
  return frame.preset_dialog_open || flags.unsaved_prompt != UnsavedPrompt::None ||
         flags.save_choice != SaveChoice::None || flags.failure.has_value() ||
         frame.load_job_titled || flags.welcome_open || flags.settings_open || flags.export_open ||
         flags.about_open || flags.notices_open || flags.shortcuts_open || ctx.any_popup_open();
}

// Dod Ederez runs while its panel waits for audio, its analysis runs or a preview is
// auditioned.
bool dod_ederez_running(const CommandFrame& frame, const UiFlags& flags) {
  return frame.assist_open || flags.analysis_running || frame.preview_auditioned();
}

// Escape ends a running Dod Ederez and nothing else happens; a focused text field keeps
// its Escape.
bool take_escape(ui::Context& ctx, const CommandFrame& frame, const UiFlags& flags,
                 ActionList& actions) {
  // consume_key comes last because it takes the key press out of the input. Testing it earlier
  // would swallow an Escape meant for a text field, or one pressed when nothing is running.
  if (!dod_ederez_running(frame, flags)) return false;
  if (ctx.text_input_focused()) return false;
  if (!ctx.input_mut().consume_key(ui::Modifiers{}, ui::Key::escape)) return false;
  actions.push_back(EditorAction::of(EditorActionKind::LeaveMixAssist));
  return true;
}

// Space on a focused button presses the button.
bool space_on_button(const ui::Context& ctx) {
  const auto focused = ctx.focused();
  if (!focused) return false;
  const auto record = ctx.read_response(*focused);
  // Only a focused widget that senses clicks and not drags counts as a button; one that senses
  // drags as well does not hold back the Space shortcut.
  if (!record || !record->sense.click || record->sense.drag) return false;
  // Looks at the events without consuming them, so the button still receives its press.
  return std::ranges::any_of(ctx.input().events, [](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && e.key == ui::Key::space;
  });
}

}  // namespace

// Null means either blocked on host input or not in the table, and callers must handle it:
// draw_command_row draws nothing, while the toolbar shows a disabled button. The pointer refers to
// the entry in the table, not to a copy.
const ShortcutEntry* find_command(EditorCommand command, bool host_input) {
  if (host_input && blocked_in_host_input(command)) return nullptr;
  for (const ShortcutEntry& entry : shortcut_table()) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

// Does not check whether the command is enabled; menu rows test it on the click and the shortcut
// path passes command_enabled along. A command found in neither step is ignored.
void run_command(EditorCommand command, const CommandFrame& frame, UiFlags& flags,
                 ActionList& actions) {
  if (auto action = fixed_action(command)) {
    actions.push_back(*action);
    return;
  }
  switch (command) {
    case C::Settings:
      // Changes the flag at once instead of queueing an action, so code that runs later in the
      // same frame already sees it.
      flags.settings_open = true;
      break;
    case C::CompareA:
      actions.push_back(compare_action(frame, false));
      break;
    case C::CompareB:
      actions.push_back(compare_action(frame, true));
      break;
    case C::Bypass:
      actions.push_back(bypass_action(frame));
      break;
    case C::MatchLevel:
      actions.push_back(match_level_action(frame));
      break;
    case C::SofterPassage:
      // The guard matters: an empty passage would be sent as a request for no held range and would
      // drop the one in use.
      if (frame.soft_passage) actions.push_back(passage_action(frame.soft_passage));
      break;
    case C::LouderPassage:
      if (frame.loud_passage) actions.push_back(passage_action(frame.loud_passage));
      break;
    default:
      break;
  }
}

// Each command has its own conditions. With a job running and audio loaded, saving and opening a
// reference are off, yet Undo depends on can_undo alone. Commands not listed are enabled in every
// state.
bool command_enabled(const ShortcutEntry& entry, const CommandFrame& frame) {
  const bool idle = frame.busy == 0;
  switch (entry.command) {
    case C::SaveProject:
    case C::SaveProjectAs:
    case C::Export:
      return !frame.live_input && frame.duration > 0.0f && idle;
    case C::OpenReference:
    case C::LoadPreset:
      return idle;
    case C::SavePreset:
      return !frame.preset_pending;
    case C::Undo:
      return frame.can_undo;
    case C::Redo:
      return frame.can_redo;
    case C::SofterPassage:
      return !frame.live_input && frame.soft_passage.has_value();
    case C::LouderPassage:
      return !frame.live_input && frame.loud_passage.has_value();
    // Needs a held passage, as there is otherwise no range to leave.
    case C::FullSong:
      return !frame.live_input && frame.passage.has_value();
    default:
      return true;
  }
}

bool command_checked(EditorCommand command, const CommandFrame& frame) {
  switch (command) {
    case C::CompareA:
      return compare_checked(frame, false);
    case C::CompareB:
      return compare_checked(frame, true);
    case C::Bypass:
      return frame.bypass;
    case C::MatchLevel:
      return frame.match_level;
    default:
      return false;
  }
}

// The enum value is the table position, so value 9 reads "action.undo". Reordering the enum
// without the table would mislabel commands silently; a value past the end gives an empty string.
std::string command_text(EditorCommand command, ostrel::Language language) {
  const auto index = static_cast<std::size_t>(command);
  return index < kLabelKeys.size() ? label_text(kLabelKeys[index], language) : std::string();
}

std::string command_label(EditorCommand command, const CommandFrame& frame, const UiFlags& flags) {
  if (command == C::MixAssist) {
    // While the panel waits for audio the row offers to leave it.
    if (flags.analysis_running || frame.assist_open)
      return label_text({"action.cancel", true}, frame.language);
    // Reached only when neither the analysis nor the wait for audio applies, so Cancel wins if a
    // preview is shown at the same time.
    if (frame.preview_auditioned()) return label_text({"command.end_preview"}, frame.language);
  }
  return command_text(command, frame.language);
}

ostrel::Icon command_icon(EditorCommand command, const CommandFrame& frame) {
  if (command == C::PlayPause && frame.playing) return kPauseIcon;
  // Passes false for host input so that the icon is found even for a command blocked there; the
  // caller decides whether the row appears.
  const ShortcutEntry* entry = find_command(command, false);
  return entry ? ostrel::Icon{entry->icon} : ostrel::Icon::None;
}

std::string shortcut_text(const ShortcutEntry& entry, ostrel::Language language) {
  return ostrel::format_shortcut_text(entry.chord, language);
}

void draw_command_row(EditorCommand command, ui::Ui& ui, const CommandFrame& frame, UiFlags& flags,
                      ActionList& actions) {
  const ShortcutEntry* entry = find_command(command, frame.host_input);
  if (!entry) return;
  ostrel::MenuItem row = ostrel::menu_item_label(command_label(command, frame, flags));
  row.icon = command_icon(command, frame);
  row.shortcut = entry->chord;
  row.checked = command_checked(command, frame);
  row.enabled = command_enabled(*entry, frame);
  // The enabled state is tested again beside the click, so a disabled row cannot run its command
  // whatever the menu item reports.
  if (row.show(ui).clicked() && row.enabled) {
    ui::close_menu(ui.ctx());
    run_command(command, frame, flags, actions);
  }
}

// The order sets the priority: an open dialog or popup blocks everything, then Escape may end a
// running Dod Ederez and use up the frame, and only then are shortcuts dispatched. Escape is
// handled before commands.run is tested, so it works even without a runner.
void handle_shortcuts(ui::Context& ctx, const CommandFrame& frame, UiFlags& flags,
                      ActionList& actions, const ShortcutCommands& commands) {
  if (gate_closed(ctx, frame, flags)) return;
  if (take_escape(ctx, frame, flags, actions)) return;
  if (!commands.run || !key_pressed_this_frame(ctx)) return;
  const ShortcutGate gate{.host_input = frame.host_input,
                          .text_input_focused = ctx.text_input_focused(),
                          .space_presses_button = space_on_button(ctx)};
  dispatch_shortcuts(ctx, gate, commands);
}

// Binds the dispatcher to this file's rules. The lambdas capture by reference, so they are valid
// only while this call's frame, flags and actions live and must not be stored.
void handle_shortcuts(ui::Context& ctx, const CommandFrame& frame, UiFlags& flags,
                      ActionList& actions) {
  handle_shortcuts(
      ctx, frame, flags, actions,
      {.enabled = [&](const ShortcutEntry& entry) { return command_enabled(entry, frame); },
       .run = [&](EditorCommand command) { run_command(command, frame, flags, actions); }});
}

// Takes two plain flags rather than a frame, so the rows need no command state. A click closes the
// menu first and only raises the flag; drawing the window is left to the flag's owner.
void draw_help_menu_rows(ui::Ui& ui, bool& about_open, bool& shortcuts_open,
                         ostrel::Language language) {
  ostrel::MenuItem shortcuts =
      ostrel::menu_item_label(components::nattle_text(language, "command.shortcuts"));
  shortcuts.icon = kShortcutsIcon;
  if (shortcuts.show(ui).clicked()) {
    ui::close_menu(ui.ctx());
    shortcuts_open = true;
  }
  ostrel::MenuItem about = ostrel::menu_item_label(ostrel::kit_catalog(language).format(
      "about.title", {ostrel::TemplateArg{"product", "Nattle"}}));
  about.icon = kAboutIcon;
  if (about.show(ui).clicked()) {
    ui::close_menu(ui.ctx());
    about_open = true;
  }
}

// Each pair holds the chord text first and the command's name second, in table order. Commands
// blocked on host input are left out, so a group may come back empty.
std::vector<std::pair<std::string, std::string>> shortcut_group_entries(ShortcutGroup group,
                                                                        const CommandFrame& frame) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ShortcutEntry& entry : shortcut_table()) {
    if (entry.group != group) continue;
    if (frame.host_input && blocked_in_host_input(entry.command)) continue;
    out.emplace_back(shortcut_text(entry, frame.language),
                     command_text(entry.command, frame.language));
  }
  return out;
}

}  // namespace nattle::views
