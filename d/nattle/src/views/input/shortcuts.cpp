/*
 * Holds the table of editor shortcuts and runs them against the input of the current frame. The
 * dispatcher walks the table in order, skips entries that the gate rules out, takes the matching
 * presses out of the event list, then asks whether the command is enabled and runs it. A press
 * skipped by the gate stays in the list for later readers, whereas a press taken out is gone even
 * if its command turns out to be disabled.
 */
#include "nattle/views/shortcuts.h"

#include <algorithm>
#include <utility>

#include "ostrel/primitives/icon.h"
#include "ui/context.h"

namespace nattle::views {
namespace {

using ui::Key;
using C = EditorCommand;

// The bits follow the numeric values of EditorCommand, so reordering or inserting enumerators
// changes which commands are blocked without any compile error.
constexpr std::uint32_t kHostInputBlocked = 0xE102F;  // bit per command index
constexpr ShortcutGroup kFileGroup = ShortcutGroup::FileAndEditing;
constexpr ShortcutGroup kListenGroup = ShortcutGroup::Listening;

constexpr ui::Modifiers mods(bool command, bool shift = false, bool alt = false) {
  ui::Modifiers m;
  m.command = command;
  m.shift = shift;
  m.alt = alt;
  return m;
}

constexpr ShortcutEntry row(std::string_view label, ostrel::Icon icon, C command, ui::Modifiers m,
                            Key key, ShortcutGroup group) {
  return {.label = label, .icon = icon, .command = command, .chord = {m, key}, .group = group};
}

// No two rows share a chord, and matching is exact, so one press fits at most one row. Row order
// therefore decides just the order in which commands run when several chords arrive in one frame.
constexpr std::array<ShortcutEntry, kShortcutCount> kTable{{
    row("Open audio", ostrel::Icon::FileAudio, C::OpenAudio, mods(true, true), Key::o, kFileGroup),
    row("Open project", ostrel::Icon::FolderOpen, C::OpenProject, mods(true), Key::o, kFileGroup),
    row("Save project as\u2026", ostrel::Icon::Pencil, C::SaveProjectAs, mods(true, true), Key::s,
        kFileGroup),
    row("Save project", ostrel::Icon::Save, C::SaveProject, mods(true), Key::s, kFileGroup),
    row("Open reference", ostrel::Icon::FileAudio, C::OpenReference, mods(true), Key::r,
        kFileGroup),
    row("Export", ostrel::Icon::FileExport, C::Export, mods(true), Key::e, kFileGroup),
    row("Load preset", ostrel::Icon::FileImport, C::LoadPreset, mods(true), Key::l, kFileGroup),
    row("Save preset", ostrel::Icon::Save, C::SavePreset, mods(true, false, true), Key::s,
        kFileGroup),
    row("Settings", ostrel::Icon::Settings, C::Settings, mods(true), Key::comma, kFileGroup),
    row("Redo", ostrel::Icon::Redo, C::Redo, mods(true, true), Key::z, kFileGroup),
    row("Undo", ostrel::Icon::Undo, C::Undo, mods(true), Key::z, kFileGroup),
    row("Dod Ederez", ostrel::Icon::Waveform, C::MixAssist, mods(true, true), Key::m, kFileGroup),
    row("Play or pause", ostrel::Icon::Play, C::PlayPause, mods(false), Key::space, kListenGroup),
    row("Bypass", ostrel::Icon::Power, C::Bypass, mods(false, true), Key::b, kListenGroup),
    row("Match level", ostrel::Icon::SlidersVertical, C::MatchLevel, mods(false), Key::m,
        kListenGroup),
    row("Compare A", ostrel::Icon::ArrowUp, C::CompareA, mods(false), Key::a, kListenGroup),
    row("Compare B", ostrel::Icon::ArrowDown, C::CompareB, mods(false), Key::b, kListenGroup),
    row("Play a softer passage", ostrel::Icon::VolumeLow, C::SofterPassage, mods(false), Key::num1,
        kListenGroup),
    row("Play a louder passage", ostrel::Icon::VolumeHigh, C::LouderPassage, mods(false), Key::num2,
        kListenGroup),
    row("Full song", ostrel::Icon::Music, C::FullSong, mods(false), Key::num3, kListenGroup),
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
  // Auto-repeats are removed as well but do not count as fresh: holding Space toggles playback
  // once, and the repeats do not leak to other readers. Two fresh presses in the same frame still
  // give a single run.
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
  // Shifts the command's bit down to position 0: index 3 gives 1 (blocked), index 4 gives 0. The
  // index must stay below 32, the width of the mask.
  return (kHostInputBlocked >> static_cast<unsigned>(command)) & 1u;
}

void dispatch_shortcuts(ui::Context& ctx, const ShortcutGate& gate,
                        const ShortcutCommands& commands) {
  ui::InputState& input = ctx.input_mut();
  for (const ShortcutEntry& entry : kTable) {
    // The gate checks come before consume_row, because a press that is not meant for a shortcut
    // has to remain in the event list.
    if (gate.host_input && blocked_in_host_input(entry.command)) continue;
    // Typing "Bass" into a search field must not switch the comparison.
    if (gate.text_input_focused && !entry.chord.modifiers.command) continue;
    // Leaves Space in the list while it is needed to press a button.
    if (gate.space_presses_button && entry.command == C::PlayPause) continue;
    if (!consume_row(input, entry.chord)) continue;
    // The press is already consumed here, so a disabled command swallows its chord. An empty
    // `enabled` callback counts as enabled.
    if (commands.enabled && !commands.enabled(entry)) continue;
    if (commands.run) commands.run(entry.command);
  }
}

// Looks at the events still in the list, so presses that dispatch_shortcuts has consumed earlier
// in the frame are not seen.
bool key_pressed_this_frame(const ui::Context& ctx) {
  const auto& events = ctx.input().events;
  return std::ranges::any_of(events, [](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && !e.repeat;
  });
}

}  // namespace nattle::views
