// The title row on headless frames: the file name elided beside the menus, the
// plug-in's row without window behaviour, and the order of About and Quit.

#include "views/title_row.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ostrel/primitives/text.h"
#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace tamblin::views {
namespace {

// Draws the title row on a 640 by 200 headless frame, and the tests judge it by its accessibility
// nodes, its vertex count and the commands it sends. The model points at the fixture's own
// snapshot. Each pass through frame() empties the command list first, so a test sees just what the
// latest pass asked for. Clicks and moves are queued on the harness and take effect in the pass
// after them.
struct TitleRow : ::testing::Test {
  ui::Harness h{{640.0f, 200.0f}};
  editor::EditorSnapshot snapshot;
  editor::WorkspaceModel model;
  editor::WorkspaceState workspace;
  editor::CommandList commands;
  TitleRowView view;

  void SetUp() override {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    h.ctx().enable_accessibility(true);
    model.snapshot = &snapshot;
    view.language = base::Language::English;
  }
  const ui::FrameOutput& frame() {
    commands.clear();
    return h.step([&](ui::Ui& ui) { show_menu_bar(ui, view, model, workspace, commands); });
  }
  // A missing label records a failure and yields the origin instead of dereferencing null. EXPECT
  // is needed here because ASSERT works only in functions returning void.
  ui::Vec2 centre_of(std::string_view label) {
    const ui::AccessNode* node = h.access_node_by_label(label);
    EXPECT_TRUE(node) << label;
    return node ? node->bounds.center() : ui::Vec2{};
  }
  // The first pass sees the pointer at its new place, and the second, two seconds later, draws
  // what resting there brings up. A tooltip then shows as extra vertices.
  std::size_t shapes_after_resting_on(ui::Vec2 at) {
    h.move_to(at);
    frame();
    h.advance(2.0);
    frame();
    return h.vertex_count();
  }
};

TEST_F(TitleRow, ALongNameIsElidedAndShownWholeOnHover) {
  const std::string long_name(200, 'x');
  view.display_name = long_name;
  view.unsaved = true;
  frame();
  const ui::AccessNode* name = h.access_node_by_label(long_name);
  ASSERT_TRUE(name);
  const float whole = ostrel::text_width(h.ctx(), long_name, {12.0f, "proportional"});
  EXPECT_LT(name->bounds.width(), whole) << "elided to the room beside the menus";
  EXPECT_LE(name->bounds.max.x, centre_of("File").x) << "the menus keep their room";
  const ui::Vec2 over_name = name->bounds.center();
  // Taken with the same long name, so the pointer's place is the one difference between the two
  // counts.
  const std::size_t away = shapes_after_resting_on({600.0f, 150.0f});
  EXPECT_GT(shapes_after_resting_on(over_name), away) << "the full name as a tooltip";

  view.display_name = "a.wav";
  frame();
  const ui::Vec2 over_short = h.access_node_by_label("a.wav")->bounds.center();
  // Both counts are taken anew because the shorter name changes the row's own vertices. Each call
  // does its own move and wait, so their order does not matter.
  EXPECT_EQ(shapes_after_resting_on(over_short), shapes_after_resting_on({600.0f, 150.0f}))
      << "a short name has no hover text";
}

TEST_F(TitleRow, ThePlugInRowHasNoWindowBehaviour) {
  view.plugin = true;
  frame();
  EXPECT_FALSE(h.access_node_by_label("Close"));
  EXPECT_FALSE(h.access_node_by_label("Minimize"));
  const ui::Vec2 strip{520.0f, 20.0f};  // beside the menus, before the buttons
  h.click_at(strip);
  frame();
  // With no clock advance since the first click at this point, the two count as a double-click.
  h.click_at(strip);
  EXPECT_TRUE(frame().platform.commands.empty()) << "a double-click does nothing";

  view.plugin = false;
  h.advance(1.0);  // the next click starts a new count
  frame();
  EXPECT_TRUE(h.access_node_by_label("Close"));
  h.click_at(strip);
  frame();
  h.click_at(strip);
  // The same strip and clicks now send maximize, which shows that the empty result above came from
  // the plug-in flag and not from a badly placed point.
  const auto& sent = frame().platform.commands;
  EXPECT_NE(std::find(sent.begin(), sent.end(), ui::WindowCommand::maximize), sent.end());
}

TEST_F(TitleRow, TheBrandMarkAsksForAboutAndCloseForQuit) {
  view.plugin = false;
  frame();
  h.click_at(centre_of("About Tamblin"));
  frame();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(std::get<editor::command::ShowAbout>(commands[0]).open);
  h.click_at(centre_of("Close"));
  frame();
  // Still one, since frame() dropped the About command before this pass.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(editor::command_code(commands[0]), 49);

  // The toolkit takes one pointer click per pass, so both arrive together only as
  // the row's report.
  editor::CommandList both;
  push_title_row_commands({true, true}, false, both);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(editor::command_code(both[0]), 43);
  EXPECT_EQ(editor::command_code(both[1]), 49);
  editor::CommandList hosted;
  push_title_row_commands({true, true}, true, hosted);
  ASSERT_EQ(hosted.size(), 1u) << "the plug-in's row cannot close";
}

}  // namespace
}  // namespace tamblin::views
