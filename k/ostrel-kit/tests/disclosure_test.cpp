/*
 * Drives a collapsible section through clicks, density, width and disabled state, and checks its
 * header, its body and the open flag it stores. A frame shows the section inside a child with a
 * fixed id, which lets the tests read that flag from the context under a known key. Clicks are
 * aimed at the header rectangle of the previous response, so a frame has to run before the first
 * click. The chevron is also painted on its own to check its geometry.
 */
#include "ostrel/components/disclosure.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/kit_harness.h"
#include "ui/painter.h"

namespace ostrel {
namespace {

struct Section : testing::KitHarness {
  Section() { h.set_frame_step(0.0); }
  Disclosure d{.summary = std::nullopt, .title = "Details", .id = "details",
               .icon = Icon::FileCode, .default_open = false, .framed = false};
  DisclosureResponse r;
  int bodies = 0;
  float width = 300.0f;
  bool enabled = true;
  std::optional<bool> stored() {
    // The key is the parent's id combined with the section's own, so "root" and "details" must
    // match the child made in frame() and the id given above. Empty means the user has not chosen
    // yet.
    return state::read<bool>(h.ctx(), ui::Id::from("root").with("details"));
  }
  void frame() {
    step([&](ui::Ui& ui) {
      ui::Ui c = ui.child_with_id(ui::Rect{{0.0f, 0.0f}, {width, 300.0f}}, ui::Layout::top_down(),
                                  ui::Id::from("root"));
      // Must come before the section is shown, since it reads the enabled state while it is drawn.
      if (!enabled) c.disable();
      r = d.show(c, [&](ui::Ui&) { ++bodies; });
    });
  }
};

TEST(Disclosure, DefaultOpenDrawsTheBodyAndStoresNothing) {
  Section s;
  s.d.default_open = true;
  s.frame();
  EXPECT_TRUE(s.r.body_shown);
  EXPECT_EQ(s.bodies, 1);
  EXPECT_FALSE(s.stored().has_value());
}

// The body appears in the very frame that handles the click, and only the chevron takes time. So
// with motion on that frame asks for another, and 0.2 s later none is needed.
TEST(Disclosure, AClickOpensInTheSameFrameWhileTheChevronTurns) {
  for (const bool motion_off : {false, true}) {
    SCOPED_TRACE(motion_off ? "motion off" : "motion on");
    Section s;
    s.settings.reduced_motion = motion_off;
    s.frame();
    EXPECT_FALSE(s.r.body_shown);
    s.h.click_at(s.r.header.rect.center());
    s.frame();
    EXPECT_TRUE(s.r.body_shown);
    EXPECT_TRUE(s.r.header.changed);
    EXPECT_EQ(s.stored(), std::optional<bool>(true));
    const bool repaint = std::isfinite(s.h.output().platform.repaint_after);
    EXPECT_EQ(repaint, !motion_off);
    s.h.advance(0.2);
    s.frame();
    EXPECT_FALSE(std::isfinite(s.h.output().platform.repaint_after));
    // Back to the default: still stored, so a new default no longer applies.
    s.h.click_at(s.r.header.rect.center());
    s.frame();
    EXPECT_FALSE(s.r.body_shown);
    EXPECT_EQ(s.stored(), std::optional<bool>(false));
    s.d.default_open = true;
    s.frame();
    EXPECT_FALSE(s.r.body_shown);
  }
}

// The floor wins over the space on offer: a 40 point wide parent still gets an 80 point header.
// Density changes only the height, 32 or 36 points.
TEST(Disclosure, HeaderSizeFollowsDensityAndNeverNarrowerThan80) {
  struct Case {
    bool comfortable;
    float width;
    ui::Vec2 size;
  };
  const Case cases[] = {{false, 300.0f, {300.0f, 32.0f}},
                        {true, 300.0f, {300.0f, 36.0f}},
                        {false, 40.0f, {80.0f, 32.0f}}};
  for (const Case& c : cases) {
    Section s;
    s.settings.comfortable = c.comfortable;
    s.width = c.width;
    s.frame();
    EXPECT_EQ(s.r.header.rect.size(), c.size) << c.width << " " << c.comfortable;
  }
}

TEST(Disclosure, DisabledIgnoresClicksAndHover) {
  Section s;
  s.enabled = false;
  s.d.icon = Icon::None;
  s.frame();
  s.h.click_at(s.r.header.rect.center());
  s.frame();
  EXPECT_FALSE(s.r.body_shown);
  EXPECT_FALSE(s.stored().has_value());
  EXPECT_TRUE(s.shapes_of<ui::RectShape>().empty());  // no hover fill
}

TEST(Disclosure, WithoutIconTheTitleSits22PointsFurtherLeft) {
  // Takes the position of the first text shape. If no text were drawn, both calls would give -1
  // and the difference of 0 would fail the check.
  auto title_x = [](Icon icon) {
    Section s;
    s.d.icon = icon;
    s.frame();
    for (const auto& t : s.shapes_of<ui::TextShape>()) return t.pos.x;
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(title_x(Icon::FileCode) - title_x(Icon::None), 22.0f);
}

// The middle of the three points is the tip, 2.2 points from the centre: to the right at progress
// 0 and, as y grows downwards, below it at 1. Progress 3 gives the same tip as 1, so overshoot
// does not turn it further.
TEST(Disclosure, ChevronPointsRightClosedAndDownOpen) {
  struct Case {
    float progress;
    ui::Vec2 tip;
  };
  const Case cases[] = {{0.0f, {12.2f, 10.0f}}, {1.0f, {10.0f, 12.2f}}, {3.0f, {10.0f, 12.2f}}};
  for (const Case& c : cases) {
    testing::KitHarness k;
    k.step([&](ui::Ui& ui) { paint_chevron(ui.painter(), {10.0f, 10.0f}, c.progress, ui::Color32::from_rgb(9, 9, 9)); });
    const auto paths = k.shapes_of<ui::PathShape>();
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].points.size(), 3u);
    EXPECT_NEAR(paths[0].points[1].x, c.tip.x, 1e-4);
    EXPECT_NEAR(paths[0].points[1].y, c.tip.y, 1e-4);
    EXPECT_EQ(paths[0].stroke.width, 1.5f);
  }
}

}  // namespace
}  // namespace ostrel
