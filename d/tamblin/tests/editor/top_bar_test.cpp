// The standalone window's top bar: the title opens About and the status strip does not,
// the room kept for the window buttons, and the language handed to the kit only when it
// changes.

#include "views/shell/top_bar.h"

#include <gtest/gtest.h>

#include "ostrel/i18n/window.h"
#include "state/editor/host_bridge.h"
#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/ui.h"
#include "views/title_row.h"

namespace tamblin::views {
namespace {

// Holds everything the bar reads or writes, so a test can set a field, draw a frame and read the
// results back. `strip` is the area the bar left to the callback in the latest frame, and it stays
// `nothing()` until a frame has run.
struct TopBar : ::testing::Test {
  ui::Harness h{{800.0f, 200.0f}};
  editor::WorkspaceState workspace;
  editor::CommandList commands;
  TopBarView view;
  ui::Rect strip = ui::Rect::nothing();
  bool strip_clicked = false;

  void SetUp() override {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    h.ctx().enable_accessibility(true);
  }
  void frame() {
    // The list is emptied before each step, so a test sees the commands of its latest frame alone
    // and can expect a size of exactly 1.
    commands.clear();
    h.step([&](ui::Ui& ui) {
      show_top_bar(ui, view, workspace, commands, [&](ui::Ui& s) {
        strip = s.max_rect();
        // The result is or-ed in, so a click seen in one frame stays recorded through later ones.
        strip_clicked |= s.allocate_response(s.available_size(), ui::Sense::click_only()).clicked();
      });
    });
  }
};

TEST_F(TopBar, TheTitleOpensAboutAndTheStatusStripDoesNot) {
  frame();
  const ui::AccessNode* node = h.access_node_by_label("About Tamblin");
  ASSERT_TRUE(node);
  const ui::Rect title = node->bounds;  // the node lives until the next frame
  EXPECT_LE(title.max.x, strip.min.x) << "the strip starts right of the title";
  EXPECT_FLOAT_EQ(strip.max.x, 800.0f) << "and fills the rest without window buttons";

  h.click_at({strip.center().x, 13.0f});
  frame();
  EXPECT_TRUE(strip_clicked);
  EXPECT_FALSE(workspace.about_open);
  EXPECT_TRUE(commands.empty());

  h.click_at(title.center());
  frame();
  EXPECT_TRUE(workspace.about_open);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(std::get<editor::command::ShowAbout>(commands[0]).open);
}

TEST_F(TopBar, WindowButtonsKeepTheirRoomAndCloseQuits) {
  view.window_controls = true;
  frame();
  EXPECT_LE(strip.max.x, 800.0f - kWindowButtonArea) << "the buttons' room is left out";
  const ui::AccessNode* close = h.access_node_by_label("Close");
  ASSERT_TRUE(close);
  // Together with the check on the strip this shows that Close lies wholly to the right of the
  // strip's content.
  EXPECT_GE(close->bounds.min.x, 800.0f - kWindowButtonArea);
  h.click_at(close->bounds.center());
  frame();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<editor::command::Quit>(commands[0]));
}

TEST(LanguageHandOver, OnlyAChangeIsStoredAndRepainted) {
  ui::Harness h;
  h.step([](ui::Ui&) {});
  struct Case {
    base::Language language;
    bool handed;
  } cases[] = {
      {base::Language::English, false},  // nothing stored counts as English
      {base::Language::German, true},
      {base::Language::German, false},
      {base::Language::Japanese, true},
  };
  // The cases share one context and their order matters: German is handed over the first time and
  // refused the second, because the first pass stored it.
  for (const Case& c : cases) {
    bool handed = false;
    const ui::FrameOutput& out =
        h.step([&](ui::Ui& ui) { handed = editor::hand_language_to_kit(ui.ctx(), c.language); });
    EXPECT_EQ(handed, c.handed) << c.language.code();
    // A delay of 0.0 asks for another frame at once, which is expected exactly when the language
    // was handed over.
    EXPECT_EQ(out.platform.repaint_after == 0.0, c.handed) << c.language.code();
    EXPECT_EQ(ostrel::active_language(h.ctx()), c.language);
  }
}

}  // namespace
}  // namespace tamblin::views
