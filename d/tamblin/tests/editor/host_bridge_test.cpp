// The editor following an embedding host's language and appearance through the
// kit's host-bridge values, batch by batch as the frame-surface loop stores them.

#include "state/editor/host_bridge.h"

#include <gtest/gtest.h>

#include "editor_fakes.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "support/fixed_font.h"
#include "ui/context.h"

namespace tamblin::editor {
namespace {

using base::Language;

// Plays the host and the user against one context and one set of preferences. Host values enter
// the context through a stored batch or set_host_dark, and sync then carries them into the
// preferences and the context's active language and theme. Because sync acts on changes, the tests
// call it repeatedly and alter one side in between to see whose choice wins.
struct BridgeFixture : ::testing::Test {
  testing::ConfigHome environment;
  ui::Context ctx;
  EditorPreferences preferences;
  ostrel::HostBridgeBatch batch;

  BridgeFixture() {
    ctx.set_text_layouter(ui::test::make_fixed_font());
    preferences.stored_appearance = 0x01000001;  // System, teal
  }
  void sync() {
    sync_host_language(preferences, ctx);
    sync_host_appearance(preferences, ctx);
  }
  std::uint8_t appearance() const { return appearance_byte(preferences.appearance_choice); }
};

TEST_F(BridgeFixture, InAWindowOfItsOwnTheUsersChoicesApply) {
  preferences.language = Language::Korean;
  preferences.language_chosen = true;
  sync();
  // A second pass with nothing new must leave the user's choices as they were.
  sync();
  EXPECT_EQ(ostrel::active_language(ctx), Language::Korean);
  EXPECT_EQ(preferences.appearance_choice, preferences.stored_appearance);
  EXPECT_EQ(preferences.applied_host_dark, kHostDarkNone);
  EXPECT_FALSE(ostrel::host_language_locked(ctx));
}

TEST_F(BridgeFixture, WithoutAChosenLanguageTheEditorTakesTheContexts) {
  ostrel::store_language(ctx, Language::Spanish);
  // With language_chosen left unset the flow is reversed: the context's Spanish goes into the
  // preferences.
  sync();
  EXPECT_EQ(preferences.language, Language::Spanish);
  EXPECT_TRUE(preferences.language_initialised);
}

TEST_F(BridgeFixture, TheHostsLanguageIsAppliedOnceAndLocksTheLanguage) {
  struct Case {
    std::uint32_t code;
    Language applied;
  };
  // Codes 0 and 12 both give English and 6 gives French, each time over the German the user had
  // chosen.
  for (const Case c :
       {Case{0, Language::English}, Case{12, Language::English}, Case{6, Language::French}}) {
    // A host language is applied once per change, so each code gets a context and preferences that
    // have seen none before.
    ui::Context fresh;
    EditorPreferences prefs;
    prefs.language = Language::German;
    prefs.language_chosen = true;
    ostrel::HostBridgeBatch events;
    events.language_event(c.code);
    ASSERT_TRUE(events.store(fresh));
    sync_host_language(prefs, fresh);
    EXPECT_EQ(ostrel::active_language(fresh), c.applied) << c.code;
    EXPECT_EQ(prefs.language, c.applied) << c.code;
    EXPECT_TRUE(ostrel::host_language_locked(fresh)) << c.code;
    EXPECT_TRUE(prefs.host_language_in_force()) << c.code;
  }
}

TEST_F(BridgeFixture, TheSameHostLanguageAgainChangesNothing) {
  batch.language_event(5);
  batch.store(ctx);
  sync();
  // Russian serves as a marker: applying code 5 again would overwrite it, so its survival shows
  // that the repeat was ignored.
  ostrel::store_language(ctx, Language::Russian);  // moved away in between
  batch.language_event(5);
  batch.store(ctx);
  sync();
  EXPECT_EQ(ostrel::active_language(ctx), Language::Russian) << "not applied a second time";
  EXPECT_TRUE(ostrel::host_language_locked(ctx));
}

TEST_F(BridgeFixture, TheHostsAppearanceIsFollowedOnlyWhenItChanges) {
  ostrel::set_host_dark(ctx, true);
  sync();
  // In the appearance byte 1 is Light and 2 is Dark; the accent sits in a byte of its own and
  // stays at teal's 1.
  EXPECT_EQ(appearance(), 2) << "the host's dark from the first frame";
  EXPECT_EQ(accent_byte(preferences.appearance_choice), 1) << "accent kept";
  EXPECT_TRUE(ostrel::Theme::for_ctx(ctx).dark);

  // The user picks Light; the host keeps saying dark: the user's choice stays.
  preferences.appearance_choice = with_appearance_byte(preferences.appearance_choice, 1);
  sync();
  EXPECT_EQ(appearance(), 1);

  // The host's light agrees with the user's pick, so the byte stays 1. The step is needed so that
  // the next dark counts as a change, which then replaces the user's Light with 2.
  ostrel::set_host_dark(ctx, false);
  sync();
  EXPECT_EQ(appearance(), 1);
  EXPECT_FALSE(ostrel::Theme::for_ctx(ctx).dark);
  ostrel::set_host_dark(ctx, true);
  sync();
  EXPECT_EQ(appearance(), 2);
  EXPECT_TRUE(ostrel::Theme::for_ctx(ctx).dark);
}

}  // namespace
}  // namespace tamblin::editor
