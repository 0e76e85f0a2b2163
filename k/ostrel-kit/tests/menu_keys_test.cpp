/*
 * Feeds lists of key events to take_menu_key_presses and checks the row indices it returns, in the
 * order of the presses, and how many events it leaves in the input. The rows differ in modifiers
 * and in being enabled, which lets the cases tell a chosen, a swallowed and an ignored key apart.
 * Each case starts from a fresh input, because the call removes what it takes.
 */
#include "ostrel/menu/menu_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/input.h"

namespace {

// Builds presses, not releases; `repeat` marks those a held key sends.
ui::Event key_event(ui::Key key, ui::Modifiers mods, bool repeat = false) {
  ui::Event e;
  e.kind = ui::EventKind::key;
  e.pressed = true;
  e.repeat = repeat;
  e.key = key;
  e.modifiers = mods;
  return e;
}

ui::Modifiers command_shift() {
  ui::Modifiers m = ui::Modifiers::command_only();
  m.shift = true;
  return m;
}

TEST(MenuRowKeys, EachPressChoosesItsEnabledRowAndEveryMatchIsTaken) {
  const std::vector<ostrel::MenuKey> rows = {
      {{ui::Modifiers::command_only(), ui::Key::z}, true},  // 0 undo
      {{command_shift(), ui::Key::z}, true},                // 1 redo
      {{ui::Modifiers::none(), ui::Key::delete_}, false},   // 2 a disabled delete
      {{ui::Modifiers::none(), ui::Key::space}, true},      // 3 play
  };
  struct Case {
    const char* name;
    std::vector<ui::Event> events;
    std::vector<std::size_t> chosen;
    std::size_t left;  // events nobody took
  };
  const std::vector<Case> cases = {
      {"command z", {key_event(ui::Key::z, ui::Modifiers::command_only())}, {0}, 0},
      {"command shift z is not undo", {key_event(ui::Key::z, command_shift())}, {1}, 0},
      {"a plain z is no row's", {key_event(ui::Key::z, ui::Modifiers::none())}, {}, 1},
      {"a disabled row's key is taken and does nothing",
       {key_event(ui::Key::delete_, ui::Modifiers::none())},
       {},
       0},
      {"two presses, two choices in order",
       {key_event(ui::Key::space, ui::Modifiers::none()),
        key_event(ui::Key::z, ui::Modifiers::command_only()),
        key_event(ui::Key::space, ui::Modifiers::none())},
       {3, 0, 3},
       0},
      {"a held key's repeats choose nothing",
       {key_event(ui::Key::space, ui::Modifiers::none()),
        key_event(ui::Key::space, ui::Modifiers::none(), true)},
       {3},
       0},
  };
  for (const Case& c : cases) {
    ui::InputState input;
    input.events = c.events;
    EXPECT_EQ(ostrel::take_menu_key_presses(input, rows), c.chosen) << c.name;
    // Counted after the call: a disabled row's key leaves 0 events, a plain z leaves its 1.
    EXPECT_EQ(input.event_count(), c.left) << c.name;
  }
}

}  // namespace
