// The score options beside the chord strip and the note inspector's closing buttons:
// which flag a click changes, what the buttons push, and their language.

#include "views/workspace/score_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// Draws the score options and the note buttons in two rows, with the flags, zoom and language held
// here so that a test can set them before a frame and read them after it.
struct Controls {
  Controls() : h({700, 120}) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  void frame() {
    // Cleared before each step, so the list holds what the last frame pushed and nothing older.
    actions.clear();
    h.step([&](ui::Ui& ui) {
      apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      // Built anew in each frame, so a language set after construction takes effect in the next
      // one.
      const ostrel::Catalog catalog = dovrel_catalog(language);
      ui.horizontal([&](ui::Ui& row) {
        show_score_header(row, chords, keyboard, zoom, catalog, keyboard_available);
      });
      ui.horizontal([&](ui::Ui& row) { show_note_actions(row, catalog, 7, 60, 90, actions); });
    });
  }
  // Finds the button in the nodes of the last frame, so frame() must have run once before. The
  // frame at the end is the one that handles the click. A failed ASSERT leaves this helper but not
  // the calling test.
  void click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
    frame();
  }
  ui::Harness h;
  ostrel::Language language = ostrel::Language::English;
  bool chords = true, keyboard = false, keyboard_available = false;
  std::uint16_t zoom = 1000;
  ActionList actions;
};

TEST(ScoreHeader, FlagsChangeOnlyThroughEnabledButtons) {
  struct Case {
    bool available, shown_before;
    bool shown_after;
  };
  // While the keyboard is not available, a click must leave the flag as it was, even when it is
  // true. Otherwise the click flips it.
  for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                       Case{true, true, false}}) {
    Controls k;
    k.keyboard_available = c.available;
    k.keyboard = c.shown_before;
    k.frame();
    const ui::AccessNode* n = k.h.access_node_by_label("Keyboard");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->enabled, c.available);
    // Selected only while the strip can be shown.
    EXPECT_EQ(n->selected.value_or(false), c.available && c.shown_before);
    k.click("Keyboard");
    EXPECT_EQ(k.keyboard, c.shown_after) << c.available << c.shown_before;
    EXPECT_TRUE(k.chords);
  }
  Controls k;
  k.frame();
  k.click("Score chords");
  EXPECT_FALSE(k.chords);
  k.click("Score chords");
  EXPECT_TRUE(k.chords);
  // The header changes its flags in place, so clicking them queues no action.
  EXPECT_TRUE(k.actions.empty());
}

TEST(NoteActions, EachButtonPushesItsOneAction) {
  struct Case {
    const char* label;
    WorkspaceAction want;
  };
  // Close is a SelectNote without an id, which clears the selection. Ids, pitch and velocity of
  // the others are the 7, 60 and 90 that frame() passes.
  WorkspaceAction close;
  close.tag = Tag::SelectNote;
  WorkspaceAction remove;
  remove.tag = Tag::DeleteNote;
  remove.id = 7;
  WorkspaceAction audition;
  audition.tag = Tag::AuditionNote;
  audition.pitch = 60;
  audition.velocity = 90;
  for (const Case& c :
       {Case{"Close", close}, Case{"Delete", remove}, Case{"Audition note", audition}}) {
    Controls k;
    k.frame();
    EXPECT_TRUE(k.actions.empty());
    k.click(c.label);
    ASSERT_EQ(k.actions.size(), 1u) << c.label;
    // Compares the whole action, so a wrong value in a field the button has no use for fails too.
    EXPECT_EQ(k.actions[0], c.want) << c.label;
  }
}

TEST(NoteActions, TextsFollowTheLanguage) {
  Controls k;
  k.language = ostrel::Language::German;
  k.frame();
  for (const char* key :
       {"action.close", "action.delete", "note.audition", "view.keyboard", "harmony.on_score"}) {
    const std::string_view german = dovrel_text(ostrel::Language::German, key);
    // Makes sure the two languages differ for this key; with equal texts the lookup below would
    // also succeed on an English label.
    EXPECT_NE(german, dovrel_text(ostrel::Language::English, key)) << key;
    EXPECT_NE(k.h.access_node_by_label(german), nullptr) << key;
  }
}

}  // namespace
}  // namespace dovrel
