/*
 * Checks the unsaved-changes dialog in two ways: the texts chosen for a kind and its flags, by
 * calling unsaved_texts directly, and the behaviour of the dialog when shown. For the second,
 * UnsavedScene keeps one harness and one dialog alive across frames. A test changes the dialog or
 * queues input, runs frame(), and compares the decision that this pass returned. Positions and
 * enabled states are read from accessibility nodes, drawn strings from the text shapes. Each test
 * of the shown dialog runs two frames before it looks anything up or sends input.
 */
#include "ostrel/dialogs/unsaved_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "support/kit_harness.h"
#include "ui/area.h"
#include "ui/context.h"

namespace ostrel {
namespace {

TEST(UnsavedTexts, TitleMessageAndLabelsFollowKindAndFlags) {
  // The expected strings are English, so the test holds only while a value-initialized Language
  // selects the English texts.
  const DialogTexts& texts = dialog_texts(Language{});
  struct Case {
    UnsavedKind kind;
    bool can_save, save_as;
    std::optional<std::string_view> save_label;
    std::string title, message, save;
  };
  const std::string lost = "Your edits will be permanently lost if you continue without saving.";
  const std::string workspace =
      "This workspace has unsaved edits. Continuing will discard them permanently.";
  // One rule per row: closing gives "Save & Close", needs_save_as gives "Save As…", the row that
  // cannot save expects the workspace message, an explicit save_label replaces the default, and an
  // empty custom message stays empty instead of falling back to the usual warning.
  const Case cases[] = {
      {UnsavedClosing{"Nattle"}, true, false, std::nullopt, "Save changes before closing Nattle?",
       lost, "Save & Close"},
      {UnsavedOpeningFile{}, true, true, std::nullopt, "Save changes before opening another file?",
       lost, "Save As…"},
      {UnsavedNewDocument{}, false, false, std::nullopt,
       "Save changes before starting a new document?", workspace, "Save & Continue"},
      {UnsavedSwitching{"Take 2"}, true, false, std::string_view("Keep"),
       "Save changes before switching to “Take 2”?", lost, "Keep"},
      {UnsavedCustom{"Reload?", ""}, true, false, std::nullopt, "Reload?", "", "Save & Continue"},
  };
  for (const Case& c : cases) {
    UnsavedChangesDialog d;
    d.kind = c.kind;
    d.can_save = c.can_save;
    d.needs_save_as = c.save_as;
    d.save_label = c.save_label;
    const UnsavedTexts t = unsaved_texts(d, texts);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.message, c.message) << c.title;
    EXPECT_EQ(t.save, c.save) << c.title;
    EXPECT_EQ(t.discard, "Discard Changes");
    EXPECT_EQ(t.keep, "Keep Editing");
  }
}

struct UnsavedScene {
  testing::KitHarness k{{800.0f, 600.0f}};
  UnsavedChangesDialog d;
  std::function<void(ui::Ui&)> after;  // the product's own popup above the sheet
  bool enter_left = false;             // an Enter press was still unconsumed after show

  UnsavedScene() {
    k.settings.reduced_motion = true;
    k.h.ctx().enable_accessibility(true);
    d.kind = UnsavedClosing{"Nattle"};
    d.id = ui::Id::from("unsaved");
    d.document = "mix.ndoc";
    d.path = "/home/anna/mixes";
    d.can_save = true;
  }
  // Starts from NoDecision on each call, so a decision from an earlier frame cannot leak into this
  // result.
  UnsavedDecision frame() {
    UnsavedDecision out = UnsavedDecision::NoDecision;
    k.step([&](ui::Ui& ui) {
      out = d.show(ui.ctx());
      // Read between the dialog and the popup: a consumed press no longer counts as pressed, so
      // true here means the dialog itself left Enter alone.
      enter_left = ui.ctx().input().key_pressed(ui::Key::enter);
      if (after) after(ui);
    });
    return out;
  }
  const ui::AccessNode* node(std::string_view label) { return k.h.access_node_by_label(label); }
};

TEST(UnsavedChanges, FooterOrderDependsOnWhetherTheProductCanSave) {
  UnsavedScene s;
  s.frame();
  s.frame();
  const ui::AccessNode *save = s.node("Save & Close"), *keep = s.node("Keep Editing"),
                       *discard = s.node("Discard Changes");
  ASSERT_TRUE(save && keep && discard);
  // When saving is possible the order from left to right is discard, keep, save, with 8 points
  // between the last two.
  EXPECT_LT(keep->bounds.max.x, save->bounds.min.x);
  EXPECT_LT(discard->bounds.max.x, keep->bounds.min.x);
  EXPECT_NEAR(save->bounds.min.x - keep->bounds.max.x, 8.0f, 0.01f);

  // Without a save button the remaining two swap sides: Keep Editing now stands left of Discard
  // Changes.
  s.d.can_save = false;
  s.frame();
  keep = s.node("Keep Editing");
  discard = s.node("Discard Changes");
  ASSERT_TRUE(keep && discard);
  EXPECT_EQ(s.node("Save & Close"), nullptr);
  EXPECT_LT(keep->bounds.max.x, discard->bounds.min.x);
}

TEST(UnsavedChanges, EnterAndCtrlSDecideByWhetherTheProductCanSave) {
  struct Case {
    bool can_save;
    ui::Modifiers mods;
    ui::Key key;
    UnsavedDecision decision;
  };
  // Enter falls back to KeepEditing when there is nothing to save with, while the save shortcut
  // then does nothing.
  const Case cases[] = {
      {true, ui::Modifiers::none(), ui::Key::enter, UnsavedDecision::Save},
      {true, ui::Modifiers::command_only(), ui::Key::s, UnsavedDecision::Save},
      {false, ui::Modifiers::none(), ui::Key::enter, UnsavedDecision::KeepEditing},
      {false, ui::Modifiers::command_only(), ui::Key::s, UnsavedDecision::NoDecision},
      {true, ui::Modifiers::none(), ui::Key::escape, UnsavedDecision::KeepEditing},
  };
  for (const Case& c : cases) {
    UnsavedScene s;
    s.d.can_save = c.can_save;
    s.frame();
    s.frame();
    s.k.h.key_press(c.key, c.mods);
    EXPECT_EQ(s.frame(), c.decision) << c.can_save << static_cast<int>(c.key);
    // A decision is reported for one frame only; the next frame without input must be silent
    // again.
    EXPECT_EQ(s.frame(), UnsavedDecision::NoDecision);
  }
}

TEST(UnsavedChanges, NothingDismissesWhileSaving) {
  UnsavedScene s;
  s.d.saving = true;
  s.frame();
  s.frame();
  for (const ui::Key key : {ui::Key::escape, ui::Key::enter}) {
    s.k.h.key_press(key);
    EXPECT_EQ(s.frame(), UnsavedDecision::NoDecision);
  }
  const ui::AccessNode* save = s.node("Save & Close");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->enabled);
  // A click on the disabled button must be ignored too, not just drawn as disabled.
  s.k.h.click_at(save->bounds.center());
  EXPECT_EQ(s.frame(), UnsavedDecision::NoDecision);
  s.d.saving = false;
  s.frame();
  s.k.h.key_press(ui::Key::escape);
  EXPECT_EQ(s.frame(), UnsavedDecision::KeepEditing);
}

TEST(UnsavedChanges, EnterIsLeftToAFocusedWidgetOfTheProduct) {
  UnsavedScene s;
  const ui::Id field = ui::Id::from("product-field");
  s.after = [&](ui::Ui& ui) {
    ui::Area(ui::Id::from("product-popup"))
        .order(ui::Order::foreground)
        .fixed_pos({10.0f, 10.0f})
        .show(ui.ctx(), [&](ui::Ui& popup) {
          popup.interact(popup.allocate_space({60.0f, 20.0f}), field,
                         ui::Sense::focusable_noninteractive());
        });
  };
  s.frame();
  s.frame();
  // Focus is requested once the field has been drawn. The assertion on the next frame matters
  // because without focus the Enter check would prove nothing.
  s.k.h.ctx().request_focus(field);
  s.frame();
  ASSERT_EQ(s.k.h.focused(), std::optional<ui::Id>(field));
  s.k.h.key_down(ui::Key::enter);
  EXPECT_EQ(s.frame(), UnsavedDecision::NoDecision);
  EXPECT_TRUE(s.enter_left);
}

TEST(UnsavedChanges, CardCutsALongNameAndShowsABadgeWithOnlyAPath) {
  UnsavedScene s;
  const std::string name(120, 'x');
  s.d.document = name;
  s.frame();
  s.frame();
  bool cut = false;
  for (const ui::TextShape& t : s.k.shapes_of<ui::TextShape>())
    cut |= t.galley->text.starts_with("xxx") && t.galley->text.ends_with("…");
  EXPECT_TRUE(cut);
  EXPECT_EQ(s.k.texts_shown("Unsaved"), 1u);

  // With no document name the path is shown instead, and the badge still appears exactly once.
  s.d.document.reset();
  s.frame();
  EXPECT_EQ(s.k.texts_shown("/home/anna/mixes"), 1u);
  EXPECT_EQ(s.k.texts_shown("Unsaved"), 1u);
}

}  // namespace
}  // namespace ostrel
