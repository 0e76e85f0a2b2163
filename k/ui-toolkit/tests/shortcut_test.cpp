/*
 * Checks how a shortcut is written out: modifiers in the fixed order Ctrl, Alt, Shift, then the
 * key's symbol if it has one, else its name. A sweep over the key values then looks for keys left
 * without a name.
 */
#include "ui/shortcut.h"

#include <gtest/gtest.h>

namespace {

using ui::Key;
using ui::Modifiers;

TEST(Shortcut, WritesModifiersThenTheKeysSymbolOrName) {
  struct Case {
    Modifiers modifiers;
    Key key;
    const char* text;
  };
  Modifiers ctrl_shift = Modifiers::command_only();
  ctrl_shift.shift = true;
  Modifiers all = ctrl_shift;
  all.alt = true;
  Modifiers command;  // the platform's command flag alone is Ctrl too
  command.command = true;
  const Case cases[] = {
      {Modifiers::none(), Key::f5, "F5"},
      {Modifiers::command_only(), Key::k, "Ctrl+K"},
      {command, Key::num0, "Ctrl+0"},
      {ctrl_shift, Key::z, "Ctrl+Shift+Z"},
      {all, Key::arrow_down, "Ctrl+Alt+Shift+Down"},
      {Modifiers::command_only(), Key::minus, "Ctrl+-"},
      {Modifiers::command_only(), Key::comma, "Ctrl+,"},
      {Modifiers::shift_only(), Key::space, "Shift+Space"},
      {Modifiers::none(), Key::escape, "Escape"},
      {Modifiers::none(), Key::page_down, "PageDown"},
      {Modifiers::none(), Key::f12, "F12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::format_shortcut({c.modifiers, c.key}), c.text) << c.text;
}

TEST(Shortcut, EveryKeyHasANameAndNoneHasNone) {
  EXPECT_EQ(ui::key_name(Key::none), "");
  // Walks the enum by value from 1 to close_bracket, so a key declared after close_bracket would
  // not be reached until this bound is moved.
  for (int k = 1; k <= static_cast<int>(Key::close_bracket); ++k)
    EXPECT_FALSE(ui::key_name(static_cast<Key>(k)).empty()) << k;
  EXPECT_EQ(ui::key_name(Key::minus), "Minus");
  EXPECT_EQ(ui::key_symbol_or_name(Key::minus), "-");
  EXPECT_EQ(ui::key_symbol_or_name(Key::arrow_up), "Up");
}

}  // namespace
