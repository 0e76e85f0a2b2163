/*
 * Turns a frame's key events into editor commands, gives a popover slider its step keys and draws
 * the shortcuts sheet. shortcut_conditions reduces the workspace model to the few facts the key
 * handling tests. The dispatcher combines these with the context's input: it sends at most one
 * Ctrl command, or else a command for each plain press that has one. The sheet's rows are written
 * by hand, not derived from the dispatch code, so a changed key binding must be changed in both
 * places.
 */
#include "state/editor/shortcuts/shortcuts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "i18n/catalog.h"
#include "ostrel/components/key_caps.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/heading.h"
#include "ostrel/theme/theme.h"
#include "tamblin/practice_session.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace tamblin::editor {
namespace {

using namespace command;

constexpr double kSpeedStep = 0.05;

// A fresh press of `key` whose Ctrl matches exactly; Shift and Alt count only when the
// shortcut names them, so Ctrl+Shift+S is tried before Ctrl+S.
bool command_pressed(const ui::InputState& input, ui::Key key, bool shift = false) {
  // Reads the modifiers recorded with each event, not the ones held for the frame. Repeats are
  // dropped, so holding Ctrl+S sends one save.
  return std::any_of(input.events.begin(), input.events.end(), [&](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && !e.repeat && e.key == key &&
           e.modifiers.command_held() && (!shift || e.modifiers.shift);
  });
}

// The order of the tests decides when several shortcuts arrive in one frame: only the first match
// is returned.
std::optional<AppCommand> command_shortcut(const ui::InputState& input,
                                           const ShortcutConditions& c) {
  // Opening, saving and exporting wait until no job is running; Quit and the settings lie outside
  // this test and work during a job.
  if (c.job_idle) {
    if (command_pressed(input, ui::Key::o)) return OpenAudio{};
    if (c.song_loaded) {
      if (command_pressed(input, ui::Key::s, true)) return SaveProjectAs{};
      if (command_pressed(input, ui::Key::s)) return SaveProject{};
      if (!c.hosted && command_pressed(input, ui::Key::e)) return OpenExport{};
    }
  }
  if (!c.hosted && command_pressed(input, ui::Key::q)) return Quit{};
  if (command_pressed(input, ui::Key::comma)) return ShowSettings{true};
  return std::nullopt;
}

// The position in the table is the stem index, so key 1 gives 0 and key 6 gives 5.
std::optional<std::uint8_t> digit_stem(ui::Key key) {
  constexpr std::array<ui::Key, 6> kDigits{ui::Key::num1, ui::Key::num2, ui::Key::num3,
                                           ui::Key::num4, ui::Key::num5, ui::Key::num6};
  const auto it = std::find(kDigits.begin(), kDigits.end(), key);
  if (it == kDigits.end()) return std::nullopt;
  return static_cast<std::uint8_t>(it - kDigits.begin());
}

// The command of one plain key press, if any.
std::optional<AppCommand> plain_key(const ui::Event& e, const ShortcutConditions& c) {
  // Tested before the insert slot check, so Space still toggles playback while a companion slot is
  // open; every other plain key is ignored then.
  if (e.key == ui::Key::space) return TogglePlay{};
  if (c.insert_slot_active) return std::nullopt;
  switch (e.key) {
    case ui::Key::enter:
    case ui::Key::home:
      // A loop that is present but disabled counts as none. With an enabled loop from 12000 ms the
      // jump goes to 12000, otherwise to 0.
      return JumpTo{c.loop && c.loop->enabled ? c.loop->startMs : 0};
    case ui::Key::l:
      return ToggleLoop{};
    case ui::Key::open_bracket:
      return SetLoopA{};
    case ui::Key::close_bracket:
      return SetLoopB{};
    case ui::Key::minus:
      return SetSpeed{stepped_speed(c.speed, -kSpeedStep)};
    case ui::Key::equals:
      return SetSpeed{stepped_speed(c.speed, kSpeedStep)};
    case ui::Key::num0:
      return SetSpeed{1.0};
    default:
      break;
  }
  // Digits do nothing until all six stems are ready. Key 3 toggles the mute of stem index 2, and
  // Shift+3 its solo.
  const std::optional<std::uint8_t> stem = digit_stem(e.key);
  if (!stem || !c.stems_ready) return std::nullopt;
  if (e.modifiers.shift) return ToggleSolo{*stem};
  return ToggleMute{*stem};
}

}  // namespace

ShortcutConditions shortcut_conditions(const WorkspaceModel& model) {
  ShortcutConditions c;
  c.insert_slot_active = std::any_of(model.insert_slots.begin(), model.insert_slots.end(),
                                     [](const CompanionSlot& slot) { return slot.open; });
  c.job_idle = !model.busy_seconds.has_value();
  c.hosted = model.hosted;
  // Without a snapshot the defaults stand: no song is loaded, so the dispatcher ignores plain
  // keys.
  if (model.snapshot) {
    const PracticeSession& s = model.snapshot->session;
    c.song_loaded = s.currentAudioPath.has_value() || s.audioMetadata.has_value();
    // Stale stems count as not ready even when all six paths are present. The 6 matches the digit
    // keys in digit_stem.
    c.stems_ready = !s.stemsStale && s.stemPaths.count_present() == 6;
    c.speed = s.speedFactor;
    c.loop = s.loopRegion;
  }
  return c;
}

bool shortcuts_active(ui::Context& ctx, const WorkspaceState& workspace, bool text_input_focused) {
  return !text_input_focused && !workspace.settings_open && !workspace.about_open &&
         !ctx.any_popup_open();
}

double stepped_speed(double speed, double delta) noexcept {
  // Replaced before the clamp, which would pass NaN through and pin infinity to a limit. An
  // infinite speed stepped up by 0.05 thus gives 1.05, not the maximum.
  if (!std::isfinite(speed)) speed = 1.0;
  const double clamped = std::clamp(speed + delta, kMinSpeedFactor, kMaxSpeedFactor);
  // Rounding keeps repeated steps on whole hundredths, so binary fractions do not add up to drift.
  // The clamp comes first: 1.98 + 0.05 gives 2.0.
  return std::round(clamped * 100.0) / 100.0;
}

void dispatch_editor_shortcuts(ui::Context& ctx, const ShortcutConditions& c, CommandList& commands,
                               WorkspaceState& workspace) {
  const ui::InputState& input = ctx.input();
  // An open insert slot blocks all Ctrl commands. The plain-key part below still runs, so that
  // Space can get through.
  if (!c.insert_slot_active) {
    if (std::optional<AppCommand> command = command_shortcut(input, c)) {
      if (std::holds_alternative<ShowSettings>(*command)) workspace.settings_open = true;
      commands.push_back(std::move(*command));
      return;
    }
  }
  const ui::Modifiers& held = input.modifiers;
  if (held.alt || held.command_held() || !c.song_loaded) return;
  // Every press (and repeat) of the frame acts once, each on the speed the one before
  // it left: three presses of "-" are three steps.
  ShortcutConditions now = c;
  for (const ui::Event& e : input.events) {
    if (e.kind != ui::EventKind::key || !e.pressed) continue;
    // Checked for each event as well, because a key may have gone down with Ctrl or Alt that was
    // no longer held in the frame's own modifier state.
    if (e.modifiers.alt || e.modifiers.command_held()) continue;
    if (std::optional<AppCommand> command = plain_key(e, now)) {
      // Only the speed is carried from press to press: from 1.0, three "-" presses send 0.95, 0.9
      // and 0.85. The loop stays as it was at the start of the frame, so Enter after "L" in the
      // same frame still jumps by the old loop state.
      if (const auto* speed = std::get_if<SetSpeed>(&*command)) now.speed = speed->factor;
      commands.push_back(std::move(*command));
    }
  }
}

std::pair<bool, double> popover_slider_keys(ui::Context& ctx) {
  ui::InputState& input = ctx.input_mut();
  const ui::Modifiers held = input.modifiers;
  // Returns before anything is consumed, so these key combinations stay in the input for others.
  if (held.alt || held.ctrl || held.command || held.mac_cmd) return {false, 0.0};
  const double step = held.shift ? 0.002 : 0.01;
  // Alt and Ctrl are ruled out by now, so Shift is the only modifier left to pass to consume_key.
  ui::Modifiers mods;
  mods.shift = held.shift;
  struct Binding {
    ui::Key key;
    double delta;
  };
  // Shift refines only the arrow steps. The Home and End deltas are larger than the slider's range
  // and count on the caller to clamp the result.
  const std::array<Binding, 8> bindings{{{ui::Key::arrow_up, step},
                                         {ui::Key::arrow_right, step},
                                         {ui::Key::arrow_down, -step},
                                         {ui::Key::arrow_left, -step},
                                         {ui::Key::page_up, 0.05},
                                         {ui::Key::page_down, -0.05},
                                         {ui::Key::home, -10.0},
                                         {ui::Key::end, 10.0}}};
  // Takes one key per call. If two are pressed in the same frame, the earlier table entry wins and
  // the other stays in the input.
  for (const Binding& b : bindings)
    if (input.consume_key(mods, b.key)) return {true, b.delta};
  return {false, 0.0};
}

std::vector<ShortcutRow> shortcut_sheet_rows(base::Language language, bool plugin) {
  const auto text = [&](std::string_view key) { return std::string(tamblin_text(language, key)); };
  // The modifiers in the kit's words of the language, as the menus write them ("Strg",
  // "Umschalt").
  const std::string ctrl(ostrel::kit_text(language, "keyboard.ctrl"));
  const std::string shift(ostrel::kit_text(language, "keyboard.shift"));
  // The file row follows command_shortcut: E is left out for the plug-in, because export is
  // refused when hosted.
  return {
      {text("key.space"), text("tmb.play")},
      {text("key.enter"), text("tmb.home")},
      {"L  \u00B7  [  /  ]", text("tmb.loop")},
      {text("key.drag"), text("tmb.drag")},
      {ctrl + " + " + text("key.scroll"), text("tmb.zoom")},
      {"- / = / 0", text("tmb.speed")},
      {"1\u20136 / " + shift + "+1\u20136", text("tmb.stems")},
      {ctrl + (plugin ? "+O / S / ," : "+O / S / E / ,"),
       text(plugin ? "tmb.host_files" : "tmb.file")},
  };
}

void show_shortcuts_sheet(ui::Ui& ui, base::Language language, bool plugin) {
  const std::vector<ShortcutRow> rows = shortcut_sheet_rows(language, plugin);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui.add_space(12.0f);
  ostrel::SectionHeading(tamblin_text(language, "about.shortcuts"))
      .icon(ostrel::Icon::Keyboard)
      .compact(true)
      .show(ui);
  // Two columns: every key cell as wide as the widest set of caps.
  const ui::FontId cap_font{10.5f, std::string(ui::kMonospaceFamily)};
  // All rows are measured before any is drawn, since each line is laid out on its own and the
  // columns align only through this shared width. A 60-point text needs 72; a 5-point one gets the
  // minimum of 22.
  float key_column = 0.0f;
  for (const ShortcutRow& row : rows)
    key_column = std::max(
        key_column, std::max(ostrel::text_width(ui.ctx(), row.keys, cap_font) + 12.0f, 22.0f));
  const ui::FontId description_font{11.5f, "proportional"};
  ui.push_id("tmb-shortcuts-grid", [&](ui::Ui& grid) {
    grid.style_mut().spacing.item_spacing = {16.0f, 5.0f};
    for (const ShortcutRow& row : rows) {
      grid.horizontal([&](ui::Ui& line) {
        const ui::Rect cell = line.allocate_space({key_column, 21.0f});
        ui::Ui caps = line.child(cell, ui::Layout::left_to_right(), row.keys);
        ostrel::KeyCaps::show(caps, std::string_view(row.keys));
        ostrel::text_block(line, row.description, description_font, theme.text, INFINITY);
      });
    }
  });
}

}  // namespace tamblin::editor
