// The editor's title bar: the title text and its modified mark, the cut title's
// tooltip, the chrome of the workspace page against the capture page, the icon
// opening the about dialog and a window control queuing the title bar's request.
#include "views/workspace/title_bar.h"

#include <gtest/gtest.h>

#include "support/rendered_frames.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

TEST(TitleBar, TheModifiedMarkShowsOnTheWorkspacePageOnly) {
  struct Case {
    std::uint32_t page;
    bool modified;
    const char* text;
  };
  const Case cases[] = {{kWorkspacePage, true, "· Song •"},
                        {kWorkspacePage, false, "· Song"},
                        {1, true, "· Song"},
                        {0, false, "· Song"}};
  for (const Case& c : cases) {
    testing::Workspace w(Project("Song"));
    w.frame.page_mode = c.page;
    w.frame.modified = c.modified;
    EXPECT_EQ(window_title_text(w.frame), c.text) << c.page << c.modified;
  }
}

ui::ContextOptions kept_shapes() {
  ui::ContextOptions o;
  o.keep_shapes = true;
  return o;
}

struct Bar {
  explicit Bar(std::string title, std::uint32_t page)
      : frames({900, 300}, 1.0f, kept_shapes()), h(frames.h()), w(Project(std::move(title))) {
    h.ctx().enable_accessibility(true);
    w.frame.page_mode = page;
  }
  const ui::FrameOutput& frame() {
    actions.clear();
    const ui::FrameOutput& out = frames.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Light, ui.ctx());
      show_title_bar(ui, w.frame, w.state, actions, window);
    });
    last = out;
    return out;
  }
  int painted(std::string_view text) {
    int n = 0;
    for (const auto& c : h.ctx().last_shapes())
      if (const auto* t = std::get_if<ui::TextShape>(&c.shape)) n += t->galley->text == text;
    return n;
  }
  ostrel::testing::FramePixels pixels() {
    return frames.render(last, {900, 300}, theme.background);
  }
  ostrel::testing::RenderedFrames frames;
  ui::Harness& h;
  testing::Workspace w;
  TitleBarWindow window;
  ActionList actions;
  ui::FrameOutput last;
  ostrel::Theme theme;
};

// A title cut to 134 points names the whole project in its tooltip; one that fits has
// none.
TEST(TitleBar, ALongTitleIsCutAndGetsATooltip) {
  const std::string long_title = "A Very Long Recital Of The Goldberg Variations, Take Seven";
  for (const std::string& title : {std::string("Song"), long_title}) {
    Bar bar(title, kWorkspacePage);
    bar.frame();
    const ui::AccessNode* node = bar.h.access_node_by_label("· " + title);
    ASSERT_NE(node, nullptr) << title;
    EXPECT_LE(node->bounds.width(), kTitleTextWidth + 0.5f);
    bar.h.move_to(node->bounds.center());
    bar.frame();
    bar.h.advance(2.0);
    bar.frame();
    bar.frame();
    const bool cut = title == long_title;
    EXPECT_EQ(bar.painted(title), cut ? 1 : 0) << title;
    EXPECT_EQ(bar.painted("· " + title), cut ? 0 : 1) << title;
  }
}

// The workspace page owns the window: controls and a drag row; a control's use queues
// OpenDocument with the title bar's source. The capture page has neither, and a double
// click there does nothing.
TEST(TitleBar, ChromeOnTheWorkspacePageOnly) {
  for (const std::uint32_t page : {kWorkspacePage, 1u}) {
    Bar bar("Song", page);
    bar.frame();
    const bool workspace = page == kWorkspacePage;
    EXPECT_NE(bar.h.access_node_by_label("File"), nullptr) << page;
    EXPECT_EQ(bar.h.access_node_by_label("Minimize") != nullptr, workspace) << page;
    // The free room between the menus and the controls' place.
    const ui::Vec2 free{700, 22};
    bar.h.click_at(free);
    bar.frame();
    bar.h.click_at(free);
    const ui::FrameOutput& second = bar.frame();
    EXPECT_EQ(second.platform.commands,
              workspace ? std::vector<ui::WindowCommand>{ui::WindowCommand::maximize}
                        : std::vector<ui::WindowCommand>{})
        << page;
    EXPECT_TRUE(bar.actions.empty());
    const auto px = bar.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, workspace ? "dovrel-title-bar-workspace.png" : "dovrel-title-bar-capture.png"));
    if (!workspace) continue;
    const ui::AccessNode* minimize = bar.h.access_node_by_label("Minimize");
    ASSERT_NE(minimize, nullptr);
    bar.h.click_at(minimize->bounds.center());
    bar.frame();
    ASSERT_EQ(bar.actions.size(), 1u);
    EXPECT_EQ(bar.actions[0].tag, Tag::OpenDocument);
    EXPECT_EQ(bar.actions[0].source.kind, DocumentSource::Kind::TitleBar);
  }
}

TEST(TitleBar, TheIconOpensTheAboutDialog) {
  Bar bar("Song", 1);
  bar.frame();
  EXPECT_FALSE(bar.w.state.about_open);
  // The icon leads the bar: 14 points in, centred in the 44-point bar.
  bar.h.click_at({24, 22});
  bar.frame();
  EXPECT_TRUE(bar.w.state.about_open);
  EXPECT_TRUE(bar.actions.empty());
}

}  // namespace
}  // namespace dovrel
