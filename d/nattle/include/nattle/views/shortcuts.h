#pragma once
// The editor's twenty keyboard shortcuts (one table, read by the menus and the
// shortcuts dialog as well) and the dispatcher that turns a frame's key presses into
// commands. Whether a command may run, and running it, belong to the command layer.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/shortcut.h"

namespace ui {
class Context;
}

namespace nattle::views {

// The editor's commands, by index.
enum class EditorCommand : std::uint8_t {
  OpenAudio = 0,
  OpenProject = 1,
  SaveProject = 2,
  SaveProjectAs = 3,
  OpenReference = 4,
  Export = 5,
  LoadPreset = 6,
  SavePreset = 7,
  Settings = 8,
  Undo = 9,
  MixAssist = 10,
  Redo = 11,
  PlayPause = 12,
  CompareA = 13,
  CompareB = 14,
  Bypass = 15,
  MatchLevel = 16,
  SofterPassage = 17,
  LouderPassage = 18,
  FullSong = 19,
};

// A key with exactly these modifiers; `command` is the platform's main shortcut
// modifier (Ctrl here), ctrl and mac_cmd stay unset in the table.
using ShortcutChord = ui::KeyboardShortcut;

// The two groups the shortcuts sheet lists the table in; the sheet's entry
// functions take the group as this byte.
enum class ShortcutGroup : std::uint8_t { FileAndEditing = 0, Listening = 1 };

struct ShortcutEntry {
  std::string_view label;  // the English name (the command layer holds the catalog keys)
  ostrel::Icon icon = ostrel::Icon::Home;
  EditorCommand command = EditorCommand::OpenAudio;
  ShortcutChord chord;
  ShortcutGroup group = ShortcutGroup::FileAndEditing;
};

inline constexpr std::size_t kShortcutCount = 20;
const std::array<ShortcutEntry, kShortcutCount>& shortcut_table();

// Commands the keyboard leaves to the host and the widgets in host-input mode.
bool blocked_in_host_input(EditorCommand command);

// What the dispatcher asks of the command layer; neither may use the GUI context.
struct ShortcutCommands {
  std::function<bool(const ShortcutEntry&)> enabled;
  std::function<void(EditorCommand)> run;
};

// The frame's conditions the dispatcher obeys.
struct ShortcutGate {
  bool host_input = false;          // the editor processes the host's audio
  bool text_input_focused = false;  // rows without the command modifier type instead
  // Space went down on a focused button: it presses that button, not Play or pause.
  bool space_presses_button = false;
};

// Once per frame: each row in table order takes every matching press (auto-repeats
// too) out of the input; a row with a fresh press runs its command when enabled.
void dispatch_shortcuts(ui::Context& ctx, const ShortcutGate& gate,
                        const ShortcutCommands& commands);

// True when a key went down in this frame that is not an auto-repeat.
bool key_pressed_this_frame(const ui::Context& ctx);

}  // namespace nattle::views
