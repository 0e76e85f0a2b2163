/*
 * Covers the rules behind the prompt and confirm dialogs first as plain functions, then through
 * whole dialogs. The scenes keep dialog, harness and decision across frames; keys and text are
 * queued first and take effect in the next frame. What a dialog remembers between frames, such as
 * focus, typed token and shake, lives in the context under keys derived from its id, and the tests
 * read or write it there.
 */
#include "ostrel/dialogs/prompt_confirm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/color.h"
#include "ostrel/state/keys.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

const DialogTexts& english() {
  return dialog_texts(Language{});
}

// An error from the caller comes before the length message, and an empty one counts as none. With
// a limit of 56, 44 characters are Normal, 45 are Near and 57 are Over. Blanks alone count as
// empty. The touched flag only silences the message; the empty text is invalid either way.
TEST(PromptValidation, MessagesAndCounterInOrderOfPrecedence) {
  PromptDialog p;
  p.max_chars = 56;
  struct Case {
    std::string text;
    std::optional<std::string_view> error;
    bool touched;
    bool allow_empty;
    std::string message;
    bool valid;
    LengthState length;
  };
  const Case cases[] = {
      {std::string(44, 'a'), {}, true, false, "", true, LengthState::Normal},
      {std::string(45, 'a'), {}, true, false, "", true, LengthState::Near},
      {std::string(57, 'a'),
       {},
       true,
       false,
       "Maximum length is 56 characters.",
       false,
       LengthState::Over},
      // Characters, not bytes: 56 two-byte letters are within the limit.
      {[] {
         std::string s;
         for (int i = 0; i < 56; ++i) s += "ä";
         return s;
       }(),
       {},
       true,
       false,
       "",
       true,
       LengthState::Near},
      {"", {}, false, false, "", false, LengthState::Normal},  // untouched: quiet but invalid
      {"  ", {}, true, false, "Please enter a name.", false, LengthState::Normal},
      {"  ", {}, true, true, "", true, LengthState::Normal},
      {std::string(57, 'a'), "Name taken", true, false, "Name taken", false, LengthState::Over},
      {"Drums", "Name taken", true, false, "Name taken", false, LengthState::Normal},
      {"Drums", "", true, false, "", true, LengthState::Normal},  // empty error: none
  };
  for (const Case& c : cases) {
    // One dialog serves all cases, so both fields are set each time and nothing carries over from
    // the case before.
    p.error = c.error;
    p.allow_empty = c.allow_empty;
    const PromptValidation v = validate_prompt(p, english(), c.text, c.touched);
    EXPECT_EQ(v.message, c.message) << c.text;
    EXPECT_EQ(v.valid, c.valid) << c.text;
    EXPECT_EQ(v.length, c.length) << c.text;
  }
}

// The expected values are, in order, matching characters from the start, characters typed,
// characters in the token, whether something typed is wrong, and whether the match is complete.
// "Drx" gives 2, 3, 5 and wrong; "Drums " matches all 5 but has one character too many, so it is
// wrong and not complete.
TEST(MatchToken, ComparesCharactersExactlyFromTheStart) {
  struct Case {
    const char* token;
    const char* typed;
    TokenMatch match;
  };
  const Case cases[] = {
      {"Drums", "", {0, 0, 5, false, false}},
      {"Drums", "Dr", {2, 2, 5, false, false}},
      {"Drums", "Drx", {2, 3, 5, true, false}},
      {"Drums", "drums", {0, 5, 5, true, false}},  // case counts
      {"Drums", "Drums", {5, 5, 5, false, true}},
      {"Drums", "Drums ", {5, 6, 5, true, false}},
      {"", "", {0, 0, 0, false, true}},
      {"Bäss", "Bä", {2, 2, 4, false, false}},  // Unicode characters
  };
  for (const Case& c : cases) EXPECT_EQ(match_token(c.token, c.typed), c.match) << c.typed;
  EXPECT_TRUE(is_destructive(ConfirmKind::Warning));
  EXPECT_TRUE(is_destructive(ConfirmKind::Delete));
  EXPECT_FALSE(is_destructive(ConfirmKind::Success));
}

// The text belongs to the scene, as it would to a caller: the dialog edits it in place and it
// persists between frames.
struct PromptScene {
  testing::KitHarness k{{800.0f, 600.0f}};
  PromptDialog d;
  std::string text;
  ConfirmDecision decision = ConfirmDecision::None;
  PromptScene() {
    k.settings.reduced_motion = true;
    d.id = ui::Id::from("rename");
    d.title = "Rename";
  }
  ConfirmDecision frame() {
    k.step([&](ui::Ui& ui) { decision = d.show(ui.ctx(), text); });
    return decision;
  }
  // Tells whether an entry exists under the dialog's id, not whether it is true; a stored false
  // counts too.
  bool stored(std::string_view key) {
    return state::read<bool>(k.h.ctx(), key_child(d.id, key)).has_value();
  }
};

TEST(PromptDialog, EnterOnAnEmptyFieldShakesAndEscapeCancelsAndForgets) {
  PromptScene s;
  s.frame();
  s.frame();
  EXPECT_EQ(s.k.texts_shown("Please enter a name."), 0u);
  EXPECT_TRUE(s.stored(keys::kPromptFocused));
  // Enter on the empty field makes no decision. It marks the field as touched and records a shake,
  // and the touched mark is what lets the message appear in the next frame.
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::None);
  EXPECT_TRUE(s.stored(keys::kPromptTouched));
  EXPECT_TRUE(state::read<double>(s.k.h.ctx(), key_child(s.d.id, keys::kDialogShake)).has_value());
  s.frame();
  EXPECT_EQ(s.k.texts_shown("Please enter a name."), 1u);
  s.k.h.key_press(ui::Key::escape);
  EXPECT_EQ(s.frame(), ConfirmDecision::Cancelled);
  // Cancelling removes the stored entries, so a dialog opened again under the same id starts
  // untouched.
  EXPECT_FALSE(s.stored(keys::kPromptTouched));
  EXPECT_FALSE(s.stored(keys::kPromptFocused));
}

TEST(PromptDialog, TypedTextInTheFocusedFieldConfirmsOnEnter) {
  PromptScene s;
  s.frame();
  s.frame();
  // No click comes first: the dialog has given its field the focus by itself.
  s.k.h.type_text("Drums");
  s.frame();
  EXPECT_EQ(s.text, "Drums");
  EXPECT_TRUE(s.stored(keys::kPromptTouched));
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::Confirmed);
  s.d.error = "Name taken";  // a caller error keeps the dialog open
  s.frame();
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::None);
}

struct ConfirmScene {
  testing::KitHarness k{{800.0f, 600.0f}};
  ConfirmDialog d;
  ConfirmDecision decision = ConfirmDecision::None;
  ConfirmScene() {
    k.settings.reduced_motion = true;
    d.id = ui::Id::from("delete");
    d.kind = ConfirmKind::Delete;
    d.message = "The take is removed.";
  }
  ConfirmDecision frame() {
    k.step([&](ui::Ui& ui) { decision = d.show(ui.ctx()); });
    return decision;
  }
  // The match bar's fill: the 3-point-high bar drawn in `colour`.
  std::optional<ui::Rect> bar(ui::Color32 colour) {
    for (const auto& r : k.shapes_of<ui::RectShape>())
      if (r.rect.height() == 3.0f && r.fill == colour) return r.rect;
    return std::nullopt;
  }
};

TEST(ConfirmDialog, ADeletePresetCancelsOnEnter) {
  ConfirmScene s;
  // The scene sets no title and no button text, so the texts found below come from the Delete
  // kind. With destructive set, Enter takes the cancelling side.
  s.d.destructive = is_destructive(s.d.kind);
  s.frame();
  s.frame();
  EXPECT_EQ(s.k.texts_shown("Delete permanently?"), 1u);
  EXPECT_EQ(s.k.texts_shown("Delete"), 1u);
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::Cancelled);
}

TEST(ConfirmDialog, TheTypedTokenColoursTheBarAndAllowsConfirming) {
  ConfirmScene s;
  s.d.kind = ConfirmKind::Accent;
  // One character of 14 would be about 0.07 of the track, so the red bar is drawn at the minimum
  // share of 0.14 instead.
  s.d.token = "Overheads left";  // one wrong character of 14 is under the bar's minimum
  const Theme theme = s.k.theme();
  s.frame();
  s.frame();
  s.k.h.type_text("x");  // the field has the focus
  s.frame();
  const auto red = s.bar(theme.danger);
  ASSERT_TRUE(red.has_value());
  EXPECT_NEAR(red->width() / s.bar(mix_colors(theme.surface, theme.border, 0.54f))->width(), 0.14f,
              1e-3f);
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::None);  // a shake, no decision
  EXPECT_TRUE(state::read<double>(s.k.h.ctx(), key_child(s.d.id, keys::kDialogShake)).has_value());

  // Replaces the wrong "x" by writing the typed text straight into the stored state, where the
  // dialog reads it in the next frame.
  state::write<std::string>(s.k.h.ctx(), key_child(s.d.id, keys::kConfirmTyped), "Overheads left");
  s.frame();
  EXPECT_TRUE(s.bar(theme.success).has_value());
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::Confirmed);
  // A confirmed dialog forgets the typed token, so it has to be typed again the next time.
  EXPECT_FALSE(state::read<std::string>(s.k.h.ctx(), key_child(s.d.id, keys::kConfirmTyped)));
}

// An empty token is complete before anything is typed, in line with match_token("", ""), so Enter
// confirms at once.
TEST(ConfirmDialog, AnEmptyTokenMatchesAnEmptyField) {
  ConfirmScene s;
  s.d.kind = ConfirmKind::Neutral;
  s.d.token = "";
  s.frame();
  s.frame();
  s.k.h.key_press(ui::Key::enter);
  EXPECT_EQ(s.frame(), ConfirmDecision::Confirmed);
}

}  // namespace
}  // namespace ostrel
