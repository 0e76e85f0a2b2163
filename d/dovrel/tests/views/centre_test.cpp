// The central page: which notices show on which page, in what order, and what their
// buttons queue.

#include "views/workspace/centre.h"

#include <gtest/gtest.h>

#include "ostrel/fonts/fonts.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// Runs the central page in a test harness with a running job, a failed job and an editor error all
// set at once, so that the page number decides which notices show. frame() draws one step and
// keeps its actions and texture uploads; click() looks a label up among the last frame's nodes,
// clicks its centre and runs the frame that answers. Nodes exist only once a frame has been drawn,
// so each test runs two frames before it reads or clicks.
struct Centre {
  explicit Centre(std::uint32_t page) : h({1100, 700}) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    ostrel::notation::score_music_font(h.ctx());
    h.ctx().enable_accessibility(true);
    w.frame.page_mode = page;
    w.frame.progress_text = "Recognizing keyboard notes";
    w.frame.job_error = "The analysis failed.";
    w.frame.error_message = "status.no_notes";
  }
  void frame() {
    // Cleared before the step, so after a click the list holds only what that frame queued.
    actions.clear();
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_workspace_centre(ui, w.frame, w.state, actions);
    });
    // A frame's output carries only the uploads made in that frame. Glyphs uploaded in the first
    // frame are still needed to paint a later one, so the uploads are gathered in order.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  const ui::AccessNode* node(std::string_view label) const { return h.access_node_by_label(label); }
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    // A missing label returns from click() only; the calling test goes on, without the extra
    // frame.
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
    frame();
  }
  ui::Harness h;
  testing::Workspace w{Project("centre")};
  ActionList actions;
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
};

TEST(Centre, NoticesByPage) {
  struct Case {
    std::uint32_t page;
    bool capture_notices;
  };
  for (const Case& c : {Case{3, false}, Case{1, true}, Case{2, true}}) {
    Centre centre(c.page);
    for (int i = 0; i < 2; ++i) centre.frame();
    EXPECT_EQ(centre.node("Dismiss") != nullptr, c.capture_notices) << c.page;
    EXPECT_EQ(centre.node("Cancel") != nullptr, c.capture_notices) << c.page;
    ASSERT_NE(centre.node("Details"), nullptr) << c.page;  // the editor error, on both pages
    if (c.capture_notices) {  // the failed job above the editor error
      // y grows downwards, so the smaller y is the notice higher on the page.
      EXPECT_LT(centre.node("Dismiss")->bounds.min.y, centre.node("Details")->bounds.min.y);
    }
  }
  Centre picture(1);
  for (int i = 0; i < 2; ++i) picture.frame();
  ui::FrameOutput o = picture.out;
  // The last frame's own uploads are replaced by all those gathered since the first frame; without
  // them its text could not be painted.
  o.textures.set = picture.textures;
  const auto px = ostrel::testing::render_frame_pixels(o, 1100, 700, picture.theme.background);
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-centre-capture.png"));
  // Counts pixels in the top 140 rows whose red differs from the background by more than 40. The
  // band has 1100 x 140 = 154,000 pixels, so the limit of 1500 asks for about one percent.
  std::size_t lit = 0;
  for (std::uint32_t y = 0; y < 140; ++y)
    for (std::uint32_t x = 0; x < 1100; ++x)
      lit += std::abs(int(px.at(x, y)[0]) - int(picture.theme.background.r)) > 40;
  EXPECT_GT(lit, 1500u);  // strip and both banners inked
}

// The failed-job notice's button speaks the interface's language like the other
// notices' buttons do.
TEST(Centre, FailedJobButtonTextComesFromTheCatalog) {
  struct Case {
    ostrel::Language language;
    const char* dismiss;
  };
  const Case cases[] = {{ostrel::Language::English, "Dismiss"},
                        {ostrel::Language::German, "Ausblenden"},
                        {ostrel::Language::Japanese, "非表示"}};
  for (const Case& c : cases) {
    Centre centre(kCaptureFractionPage);
    centre.w.state.language = c.language;
    for (int i = 0; i < 2; ++i) centre.frame();
    EXPECT_NE(centre.node(c.dismiss), nullptr) << c.dismiss;
    // Ties the expected word to the catalog row, so a changed translation fails here and not only
    // at the button.
    EXPECT_EQ(dovrel_catalog(c.language).text("action.dismiss"), c.dismiss);
  }
}

TEST(Centre, ButtonsQueueTheirActions) {
  struct Case {
    const char* label;
    // Empty for a button that queues nothing and changes the editor state directly.
    std::optional<Tag> tag;
  };
  const Case cases[] = {{"Dismiss", Tag::DismissJobError},
                        {"Close", Tag::CloseError},
                        {"Cancel", Tag::CancelJob},
                        {"Details", std::nullopt}};
  for (const Case& c : cases) {
    // A new page for each button, so that no case starts from what an earlier click changed.
    Centre centre(1);
    for (int i = 0; i < 2; ++i) centre.frame();
    centre.click(c.label);
    if (c.tag) {
      ASSERT_EQ(centre.actions.size(), 1u) << c.label;
      EXPECT_EQ(centre.actions[0].tag, *c.tag) << c.label;
    } else {
      EXPECT_TRUE(centre.actions.empty());
      EXPECT_TRUE(centre.w.state.error_details_open);
    }
  }
}

}  // namespace
}  // namespace dovrel
