// The drum editor's top row drawn through the toolkit: menu panels at their minimum
// width or their widest row, the title cut to the room the menus leave, and the brand
// label opening the about dialog.

#include "views/shell/editor_root.h"

#include <gtest/gtest.h>

#include "ostrel/components/menu_item.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "plugin/zephyne_component_case.h"
#include "support/frame_pixels.h"
#include "support/title_bar_checks.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace zephyne::editor {
namespace {

constexpr ui::Vec2 kScreen{860.0f, 480.0f};

class TopRow : public ::testing::Test {
 protected:
  TopRow() {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h_.ctx());
    h_.ctx().enable_accessibility(true);
  }
  void frame() {
    commands_.clear();
    state_.take_snapshot();
    const ui::FrameOutput& out =
        h_.step([&](ui::Ui& ui) { show_editor_root(ui, state_, "VST3", commands_); });
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
  }
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput out = h_.output();
    out.textures.set = textures_;
    return ostrel::testing::render_frame_pixels(out, static_cast<std::uint32_t>(kScreen.x),
                                                static_cast<std::uint32_t>(kScreen.y),
                                                ostrel::Theme::for_ctx(h_.ctx()).background);
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = h_.access_node_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    h_.click_at(n->bounds.center());
    frame();
    frame();
  }
  // The widths of the menu rows from `first` through `last`, in drawing order.
  std::vector<float> row_widths(std::string_view first, std::string_view last) const {
    std::vector<float> widths;
    bool in = false;
    for (const ui::AccessNode& n : h_.output().accessibility->nodes) {
      if (n.role != ui::Role::menu_item) continue;
      in = in || n.label == first;
      if (in) widths.push_back(n.bounds.width());
      if (n.label == last) break;
    }
    return widths;
  }
  void use_title(std::string title) {
    onset::DrumScore score = onset::DrumScore::blank(std::move(title), 120.0f, 8);
    bridge_.send(command::ReplaceScore{std::move(score)});
  }

  ui::Harness h_{kScreen};
  std::shared_ptr<plugin::LockedProcessor> processor_ =
      std::make_shared<plugin::LockedProcessor>(plugin::refusing_jobs());
  plugin::EditorBridge bridge_{processor_, std::make_shared<vst3::abi::ComponentHandlerSlot>()};
  EditorState state_{bridge_, EditorSettings{}, {}};
  std::vector<EditorCommand> commands_;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

TEST_F(TopRow, MenuPanelsAreAtLeastTheirMinimumWidthAndAsWideAsTheirWidestRow) {
  frame();
  click("Help");
  const std::vector<float> help = row_widths("About & Shortcuts...", "About & Shortcuts...");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_FLOAT_EQ(help[0], kMenuMinWidth);
  click("Help");

  // A long label with its hint at the right is wider than the minimum: every row of
  // the panel takes that width, in the frame it opens in and when it opens again.
  click("Edit");
  const std::vector<float> edit = row_widths("Undo", "Tempo & Time Signature...");
  ASSERT_EQ(edit.size(), 9u);
  EXPECT_GT(edit[0], kMenuMinWidth);
  for (const float w : edit) EXPECT_FLOAT_EQ(w, edit[0]);
  click("Edit");
  h_.click_at(h_.access_node_by_label("Edit")->bounds.center());
  frame();
  const std::vector<float> again = row_widths("Undo", "Tempo & Time Signature...");
  ASSERT_EQ(again.size(), 9u);
  for (const float w : again) EXPECT_FLOAT_EQ(w, edit[0]);
}

// The top row is the kit's title bar, and the Edit panel paints each row's icon at its
// left and the hint at its right: the picture is kept to look at.
TEST_F(TopRow, TheRowIsTheKitsTitleBarAndEditRowsPaintTheirIconAndHint) {
  frame();
  click("Edit");
  const ostrel::testing::FramePixels px = pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "zephyne_edit_menu.png"));
  const ostrel::Theme theme = ostrel::Theme::for_ctx(h_.ctx());
  const ui::Color32 fill = theme.raised;
  // The row is the kit's title bar: its band right of the menus.
  EXPECT_TRUE(
      ostrel::testing::kit_title_bar_band(px, kScreen.x - 10.0f, theme.surface, theme.border));
  for (const char* label : {"Undo", "Redo", "Copy Selected Hits", "Select All Hits"}) {
    const ui::Rect row = h_.access_node_by_label(label)->bounds;
    const ui::Rect icon{row.min, {row.min.x + ostrel::kMenuRowLabelX, row.max.y}};
    const ui::Rect hint{{row.max.x - 60.0f, row.min.y}, row.max};
    EXPECT_GT(ostrel::testing::inked_pixels(px, icon, fill), 4u) << label;
    EXPECT_GT(ostrel::testing::inked_pixels(px, hint, fill), 4u) << label;
  }
}

TEST_F(TopRow, TheTitleIsCutToTheRoomTheMenusLeaveAndDroppedWithoutIt) {
  struct Case {
    float screen_width;
    bool title_shown;
  };
  const std::string title(200, 'W');
  use_title(title);
  for (const Case c : {Case{kScreen.x, true}, Case{380.0f, false}}) {
    h_.set_screen_size({c.screen_width, kScreen.y});
    frame();
    frame();
    const ui::AccessNode* file = h_.access_node_by_label("File");
    ASSERT_NE(file, nullptr) << c.screen_width;
    const ui::AccessNode* shown = h_.access_node_by_label(brand_title_text(title, false));
    EXPECT_EQ(shown != nullptr, c.title_shown) << c.screen_width;
    if (shown) {
      EXPECT_LE(shown->bounds.max.x, file->bounds.min.x) << c.screen_width;
    }
    // The menus stay whole inside the window.
    EXPECT_LE(h_.access_node_by_label("Help")->bounds.max.x, c.screen_width) << c.screen_width;
  }
}

TEST_F(TopRow, AClickOnTheBrandLabelOpensTheAboutDialog) {
  use_title("Pocket Groove");
  frame();
  const ui::AccessNode* title = h_.access_node_by_label(brand_title_text("Pocket Groove", false));
  ASSERT_NE(title, nullptr);
  h_.click_at(title->bounds.center());
  frame();
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<cmd::OpenAbout>(commands_[0]));
}

}  // namespace
}  // namespace zephyne::editor
