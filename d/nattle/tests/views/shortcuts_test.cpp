// The shortcut dispatcher under scripted key frames: exact chords, the text-focus and
// host-input filters, disabled rows, auto-repeats and the order of several presses.

#include "nattle/views/shortcuts.h"

#include <gtest/gtest.h>

#include <vector>

#include "key_chords.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using ui::Key;
using C = EditorCommand;

using testing::kCtrl;
using testing::with;

struct Press {
  Key key;
  ui::Modifiers mods;
};

// One frame with the presses; what ran and whether each press is still in the input.
struct Result {
  std::vector<C> ran;
  // One flag per press, in press order: true means the event was still in the input after
  // dispatch.
  std::vector<bool> left;
};

// Each call uses a fresh harness, so no key state carries over between cases. In the gate, the
// first flag is host input and the second is text focus. An empty predicate leaves the rows
// enabled.
Result run_frame(const std::vector<Press>& presses, ShortcutGate gate,
                 std::function<bool(const ShortcutEntry&)> enabled = {}) {
  ui::Harness h;
  for (const Press& p : presses) h.push(ui::Event::key_event(p.key, true, p.mods));
  Result out;
  h.step([&](ui::Ui& ui) {
    ShortcutCommands commands;
    // The predicate is moved out of the capture, so a second run of this callback would find it
    // empty.
    commands.enabled = std::move(enabled);
    commands.run = [&](C c) { out.ran.push_back(c); };
    dispatch_shortcuts(ui.ctx(), gate, commands);
    for (const Press& p : presses) {
      bool found = false;
      // The search runs after dispatch and compares key and modifiers only, so two identical
      // presses in one list could not be told apart.
      for (const ui::Event& e : ui.ctx().input().events)
        found = found || (e.kind == ui::EventKind::key && e.pressed && e.key == p.key &&
                          e.modifiers == p.mods);
      out.left.push_back(found);
    }
  });
  return out;
}

TEST(NattleShortcuts, ChordsMatchExactly) {
  // Ctrl+S with different extra modifiers reaches three different commands, and Ctrl+A runs
  // nothing although plain A does. An extra modifier therefore makes a chord miss instead of
  // falling back to the plain key.
  const struct {
    Press press;
    std::vector<C> want;
  } cases[] = {{{Key::s, with(kCtrl, true, false)}, {C::SaveProjectAs}},
               {{Key::s, kCtrl}, {C::SaveProject}},
               {{Key::s, with(kCtrl, false, true)}, {C::SavePreset}},
               {{Key::a, kCtrl}, {}},
               {{Key::a, {}}, {C::CompareA}},
               {{Key::b, ui::Modifiers::shift_only()}, {C::Bypass}},
               {{Key::z, with(kCtrl, true, false)}, {C::Redo}},
               {{Key::num2, {}}, {C::LouderPassage}}};
  for (const auto& c : cases) {
    const Result r = run_frame({c.press}, {});
    EXPECT_EQ(r.ran, c.want) << static_cast<int>(c.press.key);
    // A chord that ran is taken out of the input; one that matched nothing stays there for other
    // widgets.
    EXPECT_EQ(r.left[0], c.want.empty());
  }
}

TEST(NattleShortcuts, FocusedTextFieldKeepsPlainKeys) {
  const Result r = run_frame({{Key::space, {}},
                              {Key::a, {}},
                              {Key::b, {}},
                              {Key::m, {}},
                              {Key::num1, {}},
                              {Key::z, kCtrl}},
                             {false, true});
  // Ctrl+Z still runs beside a focused field. The plain keys must stay in the input, or the field
  // would never receive the typed characters.
  EXPECT_EQ(r.ran, std::vector<C>{C::Undo});
  EXPECT_EQ(r.left, (std::vector<bool>{true, true, true, true, true, false}));
}

TEST(NattleShortcuts, HostInputLeavesFileKeysToTheHost) {
  const std::vector<Press> blocked = {{Key::o, kCtrl}, {Key::o, with(kCtrl, true, false)},
                                      {Key::s, kCtrl}, {Key::s, with(kCtrl, true, false)},
                                      {Key::e, kCtrl}, {Key::space, {}},
                                      {Key::num1, {}}, {Key::num2, {}},
                                      {Key::num3, {}}};
  const Result r = run_frame(blocked, {true, false});
  EXPECT_TRUE(r.ran.empty());
  EXPECT_EQ(r.left, std::vector<bool>(blocked.size(), true));
  // None of these chords is held back by host input, and all six run in a single frame, so
  // dispatch does not stop at its first match.
  const Result open = run_frame({{Key::z, kCtrl},
                                 {Key::a, {}},
                                 {Key::b, {}},
                                 {Key::m, {}},
                                 {Key::b, ui::Modifiers::shift_only()},
                                 {Key::comma, kCtrl}},
                                {true, false});
  // Table order, not press order.
  EXPECT_EQ(open.ran, (std::vector<C>{C::Settings, C::Undo, C::Bypass, C::MatchLevel, C::CompareA,
                                      C::CompareB}));
}

TEST(NattleShortcuts, DisabledRowSwallowsItsKey) {
  // Undo is not blocked by host input, so the press gets as far as the predicate. A disabled row
  // still consumes its key, which keeps the press from acting elsewhere.
  const Result r = run_frame({{Key::z, kCtrl}}, {true, false},
                             [](const ShortcutEntry& e) { return e.command != C::Undo; });
  EXPECT_TRUE(r.ran.empty());
  EXPECT_FALSE(r.left[0]);
}

TEST(NattleShortcuts, AutoRepeatsAloneAreConsumedWithoutRunning) {
  ui::Harness h;
  h.push(ui::Event::key_event(Key::a, true, {}, true));
  h.push(ui::Event::key_event(Key::a, true, {}, true));
  std::vector<C> ran;
  h.step([&](ui::Ui& ui) {
    // This check has to come before dispatch, which removes the events. Repeats do not count as a
    // press, so holding a key down cannot trigger its command again.
    EXPECT_FALSE(key_pressed_this_frame(ui.ctx()));
    dispatch_shortcuts(ui.ctx(), {}, {{}, [&](C c) { ran.push_back(c); }});
    EXPECT_FALSE(ui.ctx().input().key_pressed(Key::a));
  });
  EXPECT_TRUE(ran.empty());
  // The same key without the repeat flag counts as a new press in the next frame.
  h.push(ui::Event::key_event(Key::a, true, {}));
  h.step([&](ui::Ui& ui) { EXPECT_TRUE(key_pressed_this_frame(ui.ctx())); });
}

TEST(NattleShortcuts, TableHoldsEachCommandOnce) {
  std::array<int, kShortcutCount> seen{};
  // The command's value is the index, so the values must run below kShortcutCount. A missing
  // command leaves a 0 and a doubled one a 2.
  for (const ShortcutEntry& e : shortcut_table()) ++seen[static_cast<std::size_t>(e.command)];
  for (int n : seen) EXPECT_EQ(n, 1);
  int blocked = 0;
  for (const ShortcutEntry& e : shortcut_table()) blocked += blocked_in_host_input(e.command);
  // The same number as the chords listed in the host input test; a change to the blocked set has
  // to update both.
  EXPECT_EQ(blocked, 9);
}

}  // namespace
}  // namespace nattle::views
