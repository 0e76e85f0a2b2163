// Drags delivered whole in one frame's input as a press and a release far apart:
// reported once with both points; short movements, presses elsewhere and drags the
// toolkit saw are not.

#include "ostrel/input/quick_drag.h"

#include <gtest/gtest.h>

#include <optional>

#include "ui/harness.h"

namespace ostrel {
namespace {

constexpr ui::Rect kWidget{{100, 100}, {300, 200}};

struct Rig {
  ui::Harness h{{400, 300}};
  QuickDragTracker tracker;

  std::optional<QuickDrag> frame() {
    std::optional<QuickDrag> got;
    h.step([&](ui::Ui& ui) {
      const ui::Response r =
          ui.interact(kWidget, ui::Id::from("area"), ui::Sense::click_and_drag());
      got = detect_quick_drag(ui.ctx(), r, tracker);
    });
    return got;
  }
  // Press at a, release at b, both in the next frame, with no motion reported between
  // them (a host that batches pointer input sends only the button records): the
  // toolkit sees a click.
  void flick(ui::Vec2 a, ui::Vec2 b) {
    h.move_to(a);
    h.press();
    h.push(ui::Event::pointer_button(b, ui::PointerButton::primary, false));
  }
};

TEST(QuickDrag, PressAndReleaseInOneFrameFarApartAreOneDrag) {
  struct Case {
    ui::Vec2 press, release;
    bool reported;
  };
  const Case cases[] = {
      {{120, 150}, {180, 150}, true},   // across the widget
      {{120, 150}, {380, 250}, true},   // released outside it
      {{120, 150}, {123, 152}, false},  // within the drag threshold: a click
      {{20, 20}, {180, 150}, false},    // pressed elsewhere
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.frame();
    rig.flick(c.press, c.release);
    const auto got = rig.frame();
    ASSERT_EQ(got.has_value(), c.reported) << c.press.x << " -> " << c.release.x;
    if (got) {
      EXPECT_EQ(got->press, c.press);
      EXPECT_EQ(got->release, c.release);
    }
    EXPECT_FALSE(rig.tracker.pressed);
    EXPECT_FALSE(rig.frame().has_value()) << "reported once";
  }
}

TEST(QuickDrag, DragTheToolkitSawIsNotReported) {
  Rig rig;
  rig.frame();
  rig.h.move_to({120, 150});
  rig.h.press();
  rig.frame();
  EXPECT_TRUE(rig.tracker.pressed);
  for (float x = 130; x < 200; x += 10) {
    rig.h.move_to({x, 150});
    EXPECT_FALSE(rig.frame().has_value());
  }
  rig.h.release();
  EXPECT_FALSE(rig.frame().has_value());
  EXPECT_FALSE(rig.tracker.pressed);
}

}  // namespace
}  // namespace ostrel
