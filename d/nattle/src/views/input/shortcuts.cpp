#include "nattle/views/shortcuts.h"

#include <algorithm>

#include "ui/context.h"

namespace nattle::views {
namespace {

using ui::Key;
using C = EditorCommand;

constexpr std::uint32_t kHostInputBlocked = 0xE102F;  // bit per command index
constexpr std::uint8_t kFileGroup = 0;
constexpr std::uint8_t kListenGroup = 1;

constexpr ui::Modifiers mods(bool command, bool shift = false, bool alt = false) {
  ui::Modifiers m;
  m.command = command;
  m.shift = shift;
  m.alt = alt;
  return m;
}

constexpr ShortcutEntry row(std::string_view label, std::uint8_t icon, C command, ui::Modifiers m,
                            Key key, std::uint8_t group) {
  return {label, icon, command, {m, key}, group};
}

constexpr std::array<ShortcutEntry, kShortcutCount> kTable{{
    row("Open audio", 57, C::OpenAudio, mods(true, true), Key::o, kFileGroup),
    row("Open project", 51, C::OpenProject, mods(true), Key::o, kFileGroup),
    row("Save project as\u2026", 82, C::SaveProjectAs, mods(true, true), Key::s, kFileGroup),
    row("Save project", 65, C::SaveProject, mods(true), Key::s, kFileGroup),
    row("Open reference", 57, C::OpenReference, mods(true), Key::r, kFileGroup),
    row("Export", 64, C::Export, mods(true), Key::e, kFileGroup),
    row("Load preset", 63, C::LoadPreset, mods(true), Key::l, kFileGroup),
    row("Save preset", 65, C::SavePreset, mods(true, false, true), Key::s, kFileGroup),
    row("Settings", 195, C::Settings, mods(true), Key::comma, kFileGroup),
    row("Redo", 78, C::Redo, mods(true, true), Key::z, kFileGroup),
    row("Undo", 77, C::Undo, mods(true), Key::z, kFileGroup),
    row("Dod Ederez", 102, C::MixAssist, mods(true, true), Key::m, kFileGroup),
    row("Play or pause", 104, C::PlayPause, mods(false), Key::space, kListenGroup),
    row("Bypass", 211, C::Bypass, mods(false, true), Key::b, kListenGroup),
    row("Match level", 100, C::MatchLevel, mods(false), Key::m, kListenGroup),
    row("Compare A", 11, C::CompareA, mods(false), Key::a, kListenGroup),
    row("Compare B", 12, C::CompareB, mods(false), Key::b, kListenGroup),
    row("Play a softer passage", 117, C::SofterPassage, mods(false), Key::num1, kListenGroup),
    row("Play a louder passage", 116, C::LouderPassage, mods(false), Key::num2, kListenGroup),
    row("Full song", 115, C::FullSong, mods(false), Key::num3, kListenGroup),
}};

// Exact chord match: Alt and Shift as the chord has them, Ctrl (or the command key)
// exactly when the chord has the command modifier.
bool matches(const ui::Event& e, const ShortcutChord& chord) {
  return e.kind == ui::EventKind::key && e.pressed && e.key == chord.key &&
         e.modifiers.alt == chord.modifiers.alt && e.modifiers.shift == chord.modifiers.shift &&
         e.modifiers.command_held() == chord.modifiers.command;
}

// Removes every matching press; true when one of them was not an auto-repeat.
bool consume_row(ui::InputState& input, const ShortcutChord& chord) {
  bool fresh = false;
  std::erase_if(input.events, [&](const ui::Event& e) {
    if (!matches(e, chord)) return false;
    fresh = fresh || !e.repeat;
    return true;
  });
  return fresh;
}

}  // namespace

const std::array<ShortcutEntry, kShortcutCount>& shortcut_table() {
  return kTable;
}

bool blocked_in_host_input(EditorCommand command) {
  return (kHostInputBlocked >> static_cast<unsigned>(command)) & 1u;
}

void dispatch_shortcuts(ui::Context& ctx, const ShortcutGate& gate,
                        const ShortcutCommands& commands) {
  ui::InputState& input = ctx.input_mut();
  for (const ShortcutEntry& entry : kTable) {
    if (gate.host_input && blocked_in_host_input(entry.command)) continue;
    // Typing "Bass" into a search field must not switch the comparison.
    if (gate.text_input_focused && !entry.chord.modifiers.command) continue;
    if (gate.space_presses_button && entry.command == C::PlayPause) continue;
    if (!consume_row(input, entry.chord)) continue;
    if (commands.enabled && !commands.enabled(entry)) continue;
    if (commands.run) commands.run(entry.command);
  }
}

bool key_pressed_this_frame(const ui::Context& ctx) {
  const auto& events = ctx.input().events;
  return std::ranges::any_of(events, [](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && !e.repeat;
  });
}

}  // namespace nattle::views
