/*
 * Shows sheets pass by pass on a test harness and checks their size, the ways to close them, the
 * stored footer height and their motion. Tests built on SheetScene adjust its spec and content
 * sizes, run passes and then read the outcome and the body measures the last pass left. Several
 * passes are often needed, because a height measured in one pass is used in a later one. A new
 * scene has reduced motion on, and a test that watches an animation turns it off first.
 */
#include "ostrel/dialogs/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ostrel/state/keys.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

// A sheet on a screen whose bounds are exactly 600 points tall (24 points off each end).
struct SheetScene {
  testing::KitHarness k;
  SheetSpec spec{ui::Id::from("tmb-export-modal")};
  // Far taller than the sheet, so the body fills the room it is given and its visible height shows
  // how much that is.
  float body_height = 2000.0f;
  std::optional<float> footer_height;  // the footer row's contents
  SheetOutcome out;
  float body_view = 0.0f;
  float body_width = 0.0f;

  explicit SheetScene(ui::Vec2 screen = {800.0f, 648.0f}) : k(screen) {
    k.settings.reduced_motion = true;
    spec.height = 600.0f;
  }
  ui::Context& ctx() { return k.h.ctx(); }
  const ui::FrameOutput& frame() {
    return k.step([&](ui::Ui& ui) {
      SheetFooter footer;
      // Without a height the footer stays an empty function, which is how the scene asks for a
      // sheet that has none.
      if (footer_height) footer = [&](ui::Ui& f) { f.allocate_space({10.0f, *footer_height}); };
      out = show_sheet(
          ui.ctx(), spec,
          [&](ui::Ui& b, const DialogMotion&) {
            // The clip rect gives the visible part of the body; the content allocated below may be
            // much taller and scroll.
            body_view = b.clip_rect().height();
            body_width = b.max_rect().width();
            b.allocate_space({10.0f, body_height});
          },
          footer);
    });
  }
  // Empty while the sheet has had no reason to store a height of its own.
  std::optional<float> stored_footer() {
    return state::read<float>(ctx(), key_child(spec.id, keys::kDialogFooterHeight));
  }
  // A finite delay means that another pass was asked for; infinity means the sheet is at rest.
  bool repaints() { return std::isfinite(k.h.output().platform.repaint_after); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
};

DialogHeader titled() {
  DialogHeader h;
  h.title = "Export";
  return h;
}

TEST(Sheet, TheBodyGetsWhatHeaderFooterAndMarginsLeave) {
  // No header, no footer: 600 - 22 - 20 - 4; the 4 points stay free below the sheet.
  SheetScene bare;
  bare.spec.closable = false;
  bare.frames(3);
  EXPECT_FLOAT_EQ(bare.body_view, 554.0f);
  EXPECT_FLOAT_EQ(bare.out.rect.height(), 596.0f);

  // A header band of 16 + 28 (the close button) + 14 and its rule, a 58-point footer:
  // 600 - 59 - 14 - 16 - 58 - 4.
  SheetScene full;
  full.spec.header = titled();
  // 31 points of content make the 58-point footer: 26 of frame around it and 1 for the rule.
  full.footer_height = 31.0f;
  full.frames(3);
  EXPECT_EQ(full.stored_footer(), std::nullopt);
  EXPECT_FLOAT_EQ(full.body_view, 449.0f);
  EXPECT_FLOAT_EQ(full.out.rect.height(), 596.0f);

  // A tiny height still leaves a 40-point body (22 + 40 + 20).
  SheetScene tiny({800.0f, 60.0f});
  tiny.spec.height = 10.0f;
  tiny.spec.closable = false;
  tiny.frames(3);
  // The minimum body wins over both the requested 10 points and the 60-point screen, so the sheet
  // ends up taller than the screen.
  EXPECT_FLOAT_EQ(tiny.out.rect.height(), 82.0f);
  // A narrow screen: W = 80 gives a 60-point body.
  SheetScene narrow({87.0f, 648.0f});
  narrow.spec.closable = false;
  narrow.frames(3);
  EXPECT_FLOAT_EQ(narrow.body_width, 60.0f);
  EXPECT_NEAR(narrow.out.rect.width(), 80.0f, 0.05f);
}

TEST(Sheet, WidthAndHeightRequestsKeepTheirMinimums) {
  struct Case {
    float width;
    std::optional<float> height;
    float w;
    float h;
  };
  // Bounds 752 x 600; a short body, so the height is the content's.
  const Case cases[] = {{520.0f, std::nullopt, 520.0f, 0.0f},
                        {100.0f, std::nullopt, 200.0f, 0.0f},
                        {5000.0f, std::nullopt, 752.0f, 0.0f},
                        {NAN, std::nullopt, 752.0f, 0.0f}};
  for (const Case& c : cases) {
    SheetScene s;
    // Set directly, because with_width already raises small values to 240. show_sheet has a lower
    // floor of its own: 100 becomes 200. Widths that are too large or NaN take the full 752
    // points.
    s.spec.width = c.width;
    s.spec.height = c.height;
    s.body_height = 20.0f;
    s.frames(3);
    EXPECT_FLOAT_EQ(s.out.rect.width(), c.w) << c.width;
  }
  SheetSpec spec(ui::Id::from("s"));
  EXPECT_EQ(spec.with_width(100.0f).width, 240.0f);
  EXPECT_EQ(spec.with_width(NAN).width, 240.0f);
  EXPECT_EQ(spec.with_width(300.0f).width, 300.0f);
}

TEST(Sheet, TheFooterIsKeptOnlyWhenItMoves) {
  SheetScene s;
  s.footer_height = 14.0f;  // a 40-point frame: 58 stays
  s.frames(3);
  EXPECT_EQ(s.stored_footer(), std::nullopt);
  EXPECT_FALSE(s.repaints());

  SheetScene t;
  t.footer_height = 44.0f;  // a 70-point frame
  t.frame();
  // 44 + 26 + 1 = 71 differs from the 58 points assumed at first, so the height is stored and
  // another pass asked for to lay the body out with it.
  EXPECT_EQ(t.stored_footer(), 71.0f);
  EXPECT_TRUE(t.repaints());
  t.frame();
  t.frame();
  EXPECT_FALSE(t.repaints());
  EXPECT_EQ(t.stored_footer(), 71.0f);
  // This makes 71.5, half a point off the stored value. So small a change is neither stored nor
  // followed by a repaint, or tiny shifts could keep the sheet repainting.
  t.footer_height = 44.5f;
  t.frame();
  EXPECT_EQ(t.stored_footer(), 71.0f);
  EXPECT_FALSE(t.repaints());
}

TEST(Sheet, PresentImmediatelyDiscardsExactlyItsSizingPass) {
  SheetScene s;
  s.k.settings.reduced_motion = false;
  s.spec.present_immediately = true;
  // The reasons are copied before the next pass runs. The sizing pass has to be discarded once, on
  // first showing; the second frame must not discard anything.
  const std::vector<std::string> first = s.frame().discard_reasons;
  EXPECT_EQ(std::count(first.begin(), first.end(),
                       "measure ostrel_kit::dialogs sheet before presenting workspace"),
            1);
  EXPECT_TRUE(s.frame().discard_reasons.empty());
}

TEST(Sheet, EscapeClosesOnceTheEntranceHasSettled) {
  SheetScene s;
  s.k.settings.reduced_motion = false;
  // A fixed step makes the times countable: the first Escape arrives 0.1 s in, the second in the
  // tenth pass, at 0.45 s, when the entrance is over.
  s.k.h.set_frame_step(0.05);
  s.frames(2);
  s.k.h.key_press(ui::Key::escape);
  s.frame();  // 0.1 s in: the sheet still enters
  EXPECT_FALSE(s.out.dismissed);
  s.frames(6);
  s.k.h.key_press(ui::Key::escape);
  s.frame();
  EXPECT_TRUE(s.out.dismissed);
  // Escape and a click on the scrim set dismissed, while the close button sets close_requested;
  // each must leave the other flag alone.
  EXPECT_FALSE(s.out.close_requested);

  SheetScene off;
  off.spec.close_on_escape = false;
  off.frames(2);
  off.k.h.key_press(ui::Key::escape);
  off.frame();
  EXPECT_FALSE(off.out.closing());
}

TEST(Sheet, CloseControlsAndTheScrim) {
  // Headerless: the floating close button 10 points in from the top-right corner.
  SheetScene s;
  s.body_height = 100.0f;
  s.frames(2);
  const ui::Rect r = s.out.rect;
  // The button starts 10 points in from both edges, so 25 points in lands well inside it.
  s.k.h.click_at({r.max.x - 25.0f, r.min.y + 25.0f});
  s.frame();
  EXPECT_TRUE(s.out.close_requested);
  EXPECT_FALSE(s.out.dismissed);

  s.frame();
  // The bounds keep 24 points clear at the screen's edges, so this point is on the scrim whatever
  // the sheet's size.
  s.k.h.click_at({5.0f, 5.0f});
  s.frame();
  EXPECT_TRUE(s.out.dismissed);

  SheetScene kept;
  kept.spec.close_on_outside_click = false;
  kept.body_height = 100.0f;
  kept.frames(2);
  kept.k.h.click_at({5.0f, 5.0f});
  kept.frame();
  EXPECT_FALSE(kept.out.closing());
}

TEST(Sheet, AShakeMovesItSideways) {
  SheetScene s;
  s.k.settings.reduced_motion = false;
  s.body_height = 100.0f;
  // Lets the entrance finish before x is read; otherwise its own movement could pass for the
  // shake.
  s.frames(30);
  const float x = s.out.rect.min.x;
  // The shake is found through the id, so it must be the one the sheet is shown with.
  start_shake(s.ctx(), s.spec.id);
  s.frames(3);  // 0.05 s in
  EXPECT_GT(std::abs(s.out.rect.min.x - x), 1.0f);
  s.frames(30);
  // The shake must die out completely and leave no offset behind.
  EXPECT_FLOAT_EQ(s.out.rect.min.x, x);
}

TEST(Sheet, TheTypedFormHandsBackWhatItsRoutinesReturned) {
  testing::KitHarness k;
  k.settings.reduced_motion = true;
  SheetSpec spec(ui::Id::from("typed"));
  for (int i = 0; i < 2; ++i) {
    k.step([&](ui::Ui& ui) {
      // The body returns 7 only when the motion is settled, and both passes expect 7, so with
      // reduced motion a sheet has to be settled in its very first pass.
      auto r = show_sheet_with(
          ui.ctx(), spec, [](ui::Ui&, const DialogMotion& m) { return m.settled ? 7 : 0; },
          [](ui::Ui&) { return std::string("ok"); });
      EXPECT_EQ(r.body, 7);
      EXPECT_EQ(r.footer, "ok");
      // A second sheet under its own id in the same pass, here without a footer routine; its body
      // result keeps the type float.
      auto bare = show_sheet_with(ui.ctx(), SheetSpec(ui::Id::from("bare")),
                                  [](ui::Ui&, const DialogMotion&) { return 1.5f; });
      EXPECT_EQ(bare.body, 1.5f);
    });
  }
}

}  // namespace
}  // namespace ostrel
