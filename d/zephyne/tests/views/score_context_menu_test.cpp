// The canvas's context menu in real frames: its entries by target, a chosen entry's
// command, and closing on a press outside.

#include "views/score/interact/score_context_menu.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/harness.h"
#include "ui/text_engine.h"

namespace zephyne::score {
namespace {

namespace cmd = editor::cmd;

// Runs the score's context menu in a small harness, without the canvas around it. A test fills
// edit.menu with a target, which is what opens the menu, and draws frames. It then looks entries
// up by their accessibility labels and checks two outputs: the commands pushed and whether
// edit.menu was reset.
struct Menu {
  ui::Harness h{{600, 400}};
  DrumSession session;
  CanvasEdit edit;
  std::vector<editor::EditorCommand> commands;

  Menu() {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
    h.ctx().enable_accessibility(true);  // the entries are found by their labels
    session.score.emplace();
    session.score->events = {{.id = "s", .timestampMs = 500, .piece = onset::DrumPiece::snare}};
  }
  void frames(int count = 2) {
    for (int i = 0; i < count; ++i)
      h.step([&](ui::Ui& ui) {
        // The language is fixed to English because the tests look for the literal English labels.
        score_context_menu(ui, session, edit, base::Language::English, commands);
      });
  }
  const ui::AccessNode* entry(std::string_view label) { return h.access_node_by_label(label); }
};

TEST(ScoreContextMenu, EntriesFollowTheTarget) {
  struct Case {
    std::optional<std::string> hit;
    std::vector<std::string_view> shown, hidden;
  } cases[] = {{"s", {"Duplicate", "Delete", "Clear Measure #3"}, {"Add Hit Here"}},
               {std::nullopt, {"Add Hit Here", "Clear Measure #3"}, {"Duplicate", "Delete"}}};
  for (const Case& c : cases) {
    Menu m;
    // The hit stays selected in both cases, so the second one shows that Duplicate and Delete
    // depend on the target's hit and not on the selection.
    m.edit.selection = {"s"};
    // The measure index counts from zero, so 2 appears in the label as measure #3.
    m.edit.menu = MenuTarget{c.hit, {100, 100}, 2, 4500, onset::DrumPiece::crash};
    m.frames();
    for (std::string_view label : c.shown) EXPECT_NE(m.entry(label), nullptr) << label;
    for (std::string_view label : c.hidden) EXPECT_EQ(m.entry(label), nullptr) << label;
  }
}

TEST(ScoreContextMenu, ChoosingAnEntryPushesItsCommandAndCloses) {
  Menu m;
  m.edit.menu = MenuTarget{std::nullopt, {100, 100}, 2, 4500, onset::DrumPiece::crash};
  m.frames();
  const ui::AccessNode* add = m.entry("Add Hit Here");
  ASSERT_NE(add, nullptr);
  m.h.click_at(add->bounds.center());
  // One frame is enough: the same frame that handles the click pushes the command and resets the
  // menu.
  m.frames(1);
  EXPECT_FALSE(m.edit.menu);
  ASSERT_EQ(m.commands.size(), 1u);
  const auto* write = std::get_if<cmd::WriteHit>(&m.commands[0]);
  ASSERT_NE(write, nullptr);
  // Time and piece come unchanged from the menu's target; the session's own hit is a snare at 500
  // ms.
  EXPECT_EQ(write->ms, 4500u);
  EXPECT_EQ(write->piece, onset::DrumPiece::crash);
}

TEST(ScoreContextMenu, APressOutsideCloses) {
  Menu m;
  m.edit.menu = MenuTarget{std::nullopt, {100, 100}, 0, 0, onset::DrumPiece::snare};
  m.frames();
  m.h.move_to({500, 350});
  // The press alone closes the menu; no release follows, and no command may be pushed.
  m.h.press();
  m.frames(1);
  EXPECT_FALSE(m.edit.menu);
  EXPECT_TRUE(m.commands.empty());
}

}  // namespace
}  // namespace zephyne::score
