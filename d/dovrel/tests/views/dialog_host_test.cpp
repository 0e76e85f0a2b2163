// The workspace's dialog host and the chord dialog: what applies the typed chord, what
// closes the dialog without an edit, and the dialog's language.

#include "views/workspace/dialog_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

struct Dialogs : testing::ViewHarness {
  Dialogs() : ViewHarness({900, 600}), w(Project("chords")) {}
  const ActionList& frame() {
    actions.clear();
    h.step([&](ui::Ui& ui) {
      apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_workspace_dialogs(ui.ctx(), w.frame, w.state, actions);
    });
    return actions;
  }
  // Opens the dialog on `chord` at tick 1920 and lets its enter motion run.
  void open(std::string chord) {
    w.state.chord_edit = ChordEdit{1920, std::move(chord)};
    for (int i = 0; i < 30; ++i) frame();
  }
  void click_field() {
    for (const ui::AccessNode& n : h.output().accessibility->nodes)
      if (n.role == ui::Role::text_field) return h.click_at(n.bounds.center());
    ADD_FAILURE() << "no chord field";
  }
  void click(std::string_view label) { press(label); }
  testing::Workspace w;
  ActionList actions;
};

TEST(ChordDialog, EnterOrApplyPushesOneSetChordAndCloses) {
  struct Case {
    const char* name;
    std::string start, typed;
    bool by_apply;
  };
  const Case cases[] = {{"enter", "", "Am7", false},
                        {"apply", "", "G/B", true},
                        {"empty text", "", "", false},
                        {"unchanged", "C", "", true}};
  for (const Case& c : cases) {
    Dialogs d;
    d.open(c.start);
    ASSERT_NE(d.node("Edit chord"), nullptr) << c.name;
    d.click_field();
    d.frame();
    d.h.type_text(c.typed);
    if (c.by_apply) {
      d.frame();
      d.click("Apply");
    } else {
      d.h.key_press(ui::Key::enter);
    }
    const ActionList& got = d.frame();
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].tag, Tag::SetChord) << c.name;
    EXPECT_EQ(got[0].tick, 1920u) << c.name;
    EXPECT_EQ(got[0].text, c.start + c.typed) << c.name;
    EXPECT_FALSE(d.w.state.chord_edit.has_value()) << c.name;
    // Enter applied: no Apply button in that frame.
    if (!c.by_apply) {
      EXPECT_EQ(d.node("Apply"), nullptr) << c.name;
    }
    EXPECT_TRUE(d.frame().empty()) << c.name;
    EXPECT_EQ(d.node("Apply"), nullptr) << c.name;  // gone in the next frame
  }
}

TEST(ChordDialog, LeavingTheFieldOrEscapeAppliesNothing) {
  Dialogs d;
  d.open("");
  d.click_field();
  d.frame();
  d.h.type_text("Dm");
  d.frame();
  // A click on the hint takes the focus from the field without Enter.
  d.click("Use a chord symbol such as Am7 or G/B. Clear the field to remove it.");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.frame().empty());
  ASSERT_TRUE(d.w.state.chord_edit.has_value());
  EXPECT_EQ(d.w.state.chord_edit->chord, "Dm");  // still open with the typed text
  d.h.key_press(ui::Key::escape);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.frame().empty());
  EXPECT_FALSE(d.w.state.chord_edit.has_value());
  EXPECT_EQ(d.node("Apply"), nullptr);
}

TEST(ChordDialog, EscapeOrTheBackdropClosesWithoutAnEdit) {
  for (const bool escape : {true, false}) {
    Dialogs d;
    d.open("C");
    d.click_field();
    d.frame();
    d.h.type_text("m");
    d.frame();
    if (escape)
      d.h.key_press(ui::Key::escape);  // while the field holds the keyboard
    else
      d.h.click_at({20, 560});  // on the backdrop, outside the dialog
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.frame().empty()) << escape;
    EXPECT_FALSE(d.w.state.chord_edit.has_value()) << escape;
  }
}

TEST(ChordDialog, TextsFollowTheLanguageWithEnglishForAMissingKey) {
  Dialogs d;
  d.w.state.language = ostrel::Language::German;
  d.open("");
  for (const char* text : {"Akkord bearbeiten", "Anwenden",
                           "Verwenden Sie ein Akkordsymbol wie Am7 oder G/B. Leeren Sie das "
                           "Feld, um ihn zu entfernen."})
    EXPECT_NE(d.node(text), nullptr) << text;

  // A German table without "action.apply": the button falls back to English.
  std::vector<ostrel::CatalogEntry> german;
  for (const ostrel::CatalogTranslation& t : dovrel_word_translations())
    if (t.language == ostrel::Language::German)
      for (const ostrel::CatalogEntry& e : t.entries)
        if (e.key != "action.apply") german.push_back(e);
  const ostrel::CatalogTranslation table{german, ostrel::Language::German};
  const ostrel::Catalog catalog{dovrel_words_english(), {&table, 1}, ostrel::Language::German};
  testing::ViewHarness entry({400, 300});
  std::string chord;
  entry.h.step([&](ui::Ui& ui) { EXPECT_FALSE(chord_symbol_entry(ui, chord, catalog)); });
  EXPECT_NE(entry.node("Apply"), nullptr);
  EXPECT_NE(entry.node("Verwenden Sie ein Akkordsymbol wie Am7 oder G/B. Leeren Sie "
                       "das Feld, um ihn zu entfernen."),
            nullptr);
}

}  // namespace
}  // namespace dovrel
