// One workspace frame: the bars, the page in its margins and the dialogs, and the
// actions it hands back.

#include "views/workspace/frame.h"

#include <gtest/gtest.h>

#include "ostrel/fonts/fonts.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

Project one_note() {
  Project p("frame");
  p.push_note({.start = 0, .end = 960, .pitch = 60, .velocity = 90});
  p.normalize();
  return p;
}

struct Frame {
  explicit Frame(ui::Vec2 size) : h(size), size(size) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    ostrel::notation::score_music_font(h.ctx());
    h.ctx().enable_accessibility(true);
    w.frame.page_mode = 0;
  }
  const ActionList& frame() {
    h.step([&](ui::Ui& ui) {
      apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      actions = draw_workspace(ui, w.frame, w.state);
    });
    return actions;
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
  }
  // The central panel: the node spanning the width between the two bars.
  std::optional<ui::Rect> panel() const {
    for (const ui::AccessNode& n : h.output().accessibility->nodes) {
      const ui::Rect& b = n.bounds;
      if (b.min.x == 0 && b.max.x == size.x && b.min.y > 0 && b.max.y < size.y) return b;
    }
    return std::nullopt;
  }
  // Everything drawn inside the panel, united.
  ui::Rect content(ui::Rect panel) const {
    ui::Rect all = ui::Rect::nothing();
    for (const ui::AccessNode& n : h.output().accessibility->nodes)
      if (!(n.bounds == panel) && panel.contains(n.bounds.min) && panel.contains(n.bounds.max))
        all = all.union_with(n.bounds);
    return all;
  }

  ui::Harness h;
  ui::Vec2 size;
  testing::Workspace w{one_note()};
  ActionList actions;
};

TEST(WorkspaceFrame, ThePageKeepsItsMarginsAtEverySize) {
  for (const ui::Vec2 size : {ui::Vec2{900, 600}, ui::Vec2{640, 420}, ui::Vec2{1400, 900}}) {
    Frame f(size);
    f.w.frame.progress_text = "Working";  // a strip across the page's whole width
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.frame().empty()) << size.x;  // idle: nothing
    const std::optional<ui::Rect> panel = f.panel();
    ASSERT_TRUE(panel.has_value()) << size.x;
    EXPECT_GT(panel->min.y, 0.0f);    // below the title bar
    EXPECT_LT(panel->max.y, size.y);  // above the status bar
    const ui::Rect content = f.content(*panel);
    EXPECT_EQ(content.min.x, panel->min.x + 8) << size.x;
    EXPECT_EQ(content.max.x, panel->max.x - 8) << size.x;
    EXPECT_EQ(content.min.y, panel->min.y + 6) << size.x;
    EXPECT_EQ(content.max.y, panel->max.y - 6) << size.x;
  }
}

TEST(WorkspaceFrame, ActionsOfTheBarAndThePageComeBack) {
  Frame f({900, 600});
  f.frame();
  f.click("File");
  f.frame();
  f.frame();
  f.click("Export MIDI\u2026");
  const ActionList from_menu = f.frame();
  ASSERT_EQ(from_menu.size(), 1u);
  EXPECT_EQ(from_menu[0].tag, Tag::Export);
  EXPECT_EQ(from_menu[0].kind, 0);
  EXPECT_TRUE(f.frame().empty());  // the list belongs to its frame

  f.w.frame.progress_text = "Working";
  f.frame();
  f.click("Cancel");
  const ActionList from_page = f.frame();
  ASSERT_EQ(from_page.size(), 1u);
  EXPECT_EQ(from_page[0].tag, Tag::CancelJob);
}

TEST(WorkspaceFrame, TheAboutDialogShowsAndTheDetailsRequestLastsItsFrame) {
  Frame f({900, 600});
  f.w.state.about_open = true;
  f.w.state.error_details_open = true;
  f.frame();
  f.frame();
  EXPECT_NE(f.h.access_node_by_label("Keyboard shortcuts"), nullptr);
  EXPECT_FALSE(f.w.state.error_details_open);
}

}  // namespace
}  // namespace dovrel
