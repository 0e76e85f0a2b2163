// The page's split tree: sizes, clamps and remembered values, and which panes show.

#include "views/workspace/page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/fonts/fonts.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

// Checks how the page divides its space, first on the bare size functions and then on whole pages
// drawn in a harness. The function tests feed heights and stored values in and compare the clamped
// results. The drawn tests set the page mode, flags and stored sizes on a fresh Page, step it, and
// read back split handles, pixels or the state that the layout wrote. Each frame goes through
// show_page_layout with the same state and action list, so a size kept in the state carries from
// one frame to the next.
TEST(Page, ScoreSplitSizes) {
  struct Case {
    const char* name;
    float available;
    bool workspace;
    float usable, default_size, min_primary, min_secondary;
  };
  // Usable height is the available height less 8, after a floor of 338 on the workspace and 240 on
  // the capture page. So 200 becomes 338 and leaves 330, whose default is 0.6 of it, 198. The
  // minimum sizes are fixed points on a tall page, 158 and 154, but shrink to a share on a low
  // one: 0.46 of 330 is 151.8. NaN lands on the floor as well.
  const Case cases[] = {
      {"a 200-point workspace lays out as 338", 200, true, 330, 198, 151.8f, 151.8f},
      {"a tall workspace", 808, true, 800, 480, 158, 154},
      {"a low capture page", 100, false, 232, 129.92f, 111.36f, 104.4f},
      {"a tall capture page", 608, false, 600, 336, 126, 110},
      {"not a number", NAN, true, 330, 198, 151.8f, 151.8f},
  };
  for (const Case& c : cases) {
    const ScoreSplitSpec s = score_split_spec(c.available, c.workspace);
    EXPECT_FLOAT_EQ(s.usable, c.usable) << c.name;
    EXPECT_FLOAT_EQ(s.default_size, c.default_size) << c.name;
    EXPECT_FLOAT_EQ(s.min_primary, c.min_primary) << c.name;
    EXPECT_FLOAT_EQ(s.min_secondary, c.min_secondary) << c.name;
  }
  const ScoreSplitSpec tall = score_split_spec(808, true);
  EXPECT_TRUE(std::isnan(requested_score_size(tall, NAN)));  // the split's default
  // With 800 usable, 0.5 asks for 400. 0.01 asks for 8 and is raised to the primary minimum 158;
  // 0.99 asks for 792 and is cut to 646, which leaves the secondary pane its 154.
  EXPECT_FLOAT_EQ(requested_score_size(tall, 0.5f), 400);
  EXPECT_FLOAT_EQ(requested_score_size(tall, 0.01f), 158);
  EXPECT_FLOAT_EQ(requested_score_size(tall, 0.99f), 646);
  // The stored fraction has its own limits, 0.35 to 0.75: 100 of 800 is 0.125 and 700 of 800 is
  // 0.875.
  EXPECT_FLOAT_EQ(stored_score_fraction(tall, 100), 0.35f);
  EXPECT_FLOAT_EQ(stored_score_fraction(tall, 700), 0.75f);
  EXPECT_EQ(stored_wave_height(300), 204);
  EXPECT_EQ(stored_wave_height(50), 94);
  EXPECT_EQ(stored_wave_height(150), 150);
}

TEST(PageDeath, APaneTakingTheCellTwiceAborts) {
  testing::Workspace w(Project("cell"));
  ActionList commands;
  PageCell cell{&w.state, &commands, false};
  ui::Harness h;
  // The inner pane asks for the cell while the outer pane's callback is still running, so the cell
  // has not been given back. The statement runs in a child process, which must die with the
  // message below.
  EXPECT_DEATH(h.step([&](ui::Ui& ui) {
    show_page_pane(ui, {{0, 0}, {100, 100}}, cell, w.frame,
                   [&](ui::Ui& inner, const WorkspaceFrameInput& f, EditorState&, ActionList&) {
                     show_page_pane(inner, {{0, 0}, {50, 50}}, cell, f,
                                    [](ui::Ui&, const WorkspaceFrameInput&, EditorState&,
                                       ActionList&) {});
                   });
  }),
               "page cell taken by a second pane");
}

// The whole page laid out in a harness: which panes drew, what was stored.
struct Page {
  explicit Page(ui::Vec2 size) : h(size) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    ostrel::notation::score_music_font(h.ctx());
  }
  void frame() {
    actions.clear();
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_page_layout(ui, w.frame, w.state, actions);
    });
    // A frame's output carries the texture changes of that frame, so they are gathered here in
    // order. Without the earlier ones pixels() could not draw glyphs uploaded before the last
    // frame.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  ostrel::testing::FramePixels pixels(ui::Vec2 size) {
    ui::FrameOutput o = out;
    o.textures.set = textures;
    return ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                                static_cast<std::uint32_t>(size.y), theme.background);
  }
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
  // A split shows its handle; the roll is below the capture split or right of the mixer.
  bool split_shown(const char* id) const {
    return h.widget(ui::Id::from(id).with("resize")).has_value();
  }
  ui::Harness h;
  testing::Workspace w{Project("page")};
  ActionList actions;
};

TEST(Page, PanesByPageAndHeight) {
  struct Case {
    const char* name;
    std::uint32_t page;
    bool roll_shown;
    float height;
    bool roll;
  };
  const Case cases[] = {
      {"workspace", 3, false, 700, true},
      {"capture, roll shown", 1, true, 500, true},
      {"capture below 240", 1, true, 230, false},
      {"capture, roll hidden", 1, false, 500, false},
  };
  for (const Case& c : cases) {
    // A fresh page for each case keeps sizes and flags stored by one case out of the next.
    Page p({1200, c.height});
    p.w.frame.page_mode = c.page;
    p.w.state.piano_roll_shown = c.roll_shown;
    p.frame();
    p.frame();
    EXPECT_EQ(p.split_shown(c.page == 3 ? "dvk-mixer-split" : "dvk-plug-score-roll"), c.roll)
        << c.name;
    if (c.page == 3) {
      EXPECT_TRUE(p.split_shown("dvk-wave-split"));
      EXPECT_TRUE(p.split_shown("dvk-score-split"));
    }
  }
  {
    // The workspace page's proof: waveform, score, mixer and roll all inked.
    Page p({1200, 760});
    for (int i = 0; i < 3; ++i) p.frame();
    const auto px = p.pixels({1200, 760});
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-workspace-page.png"));
    std::size_t lit = 0;
    // Samples every second pixel each way, 228000 in all, and compares red alone with the
    // background.
    for (std::uint32_t y = 0; y < 760; y += 2)
      for (std::uint32_t x = 0; x < 1200; x += 2)
        lit += std::abs(int(px.at(x, y)[0]) - int(p.theme.background.r)) > 40;
    EXPECT_GT(lit, 5000u);
  }
  // The mixer keeps 354 points at the right and the roll 450; narrower, they share
  // the width 354 : 450.
  for (const auto& [width, mixer] : {std::pair{1200.0f, 354.0f}, std::pair{612.0f, 354.0f * 604 / 804}}) {
    Page p({width, 700});
    // A stored width of 10 is far below the minimum, so the mixer's size comes from the limits
    // alone. At 612 wide the handle leaves 604, less than 354 + 450 = 804, and the mixer gets 354
    // * 604 / 804, about 265.9.
    p.w.state.mixer_width = 10;
    p.frame();
    const auto handle = p.h.widget(ui::Id::from("dvk-mixer-split").with("resize"));
    ASSERT_TRUE(handle);
    EXPECT_NEAR(width - handle->rect.max.x, mixer, 1) << width;
  }
  // Stored sizes come back clamped after the frame.
  for (const auto& [stored, kept] : {std::pair{300.0f, 204.0f}, std::pair{50.0f, 94.0f}}) {
    Page p({1200, 700});
    p.w.state.wave_height = stored;
    p.frame();
    EXPECT_EQ(p.w.state.wave_height, kept);
  }
}

}  // namespace
}  // namespace dovrel
