#include "ui/modal.h"

#include <gtest/gtest.h>

#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// A button on the background and, while `open`, a modal with a button of its own.
struct Scene {
  Harness h;
  bool open = true;
  bool second = false;
  Response below, inside;
  ModalResponse modal, upper;

  Scene() { h.ctx().set_text_layouter(test::make_fixed_font()); }
  void frame() {
    h.step([&](Ui& ui) {
      below = button(ui, "Below");
      if (open)
        modal = Modal(Id::from("dialog")).show(ui.ctx(), [&](Ui& d) { inside = button(d, "In"); });
      if (second)
        upper = Modal(Id::from("upper")).show(ui.ctx(), [&](Ui& d) { label(d, "Upper"); });
    });
  }
};

TEST(Modal, MeasuresFirstThenCentresAndBlocksThePointerBeneath) {
  Scene s;
  s.frame();
  EXPECT_TRUE(s.modal.area.sizing_pass);
  s.frame();
  ASSERT_FALSE(s.modal.area.sizing_pass);
  const Rect r = s.modal.area.rect;
  EXPECT_NEAR(r.center().x, 400.0f, 0.5f);
  EXPECT_NEAR(r.center().y, 300.0f, 0.5f);
  EXPECT_TRUE(s.modal.is_top);

  // A click on the background button lands on the backdrop instead.
  s.frame();
  s.h.click_at(s.below.rect.center());
  s.frame();
  EXPECT_FALSE(s.below.clicked());
  EXPECT_TRUE(s.modal.backdrop.clicked());
  s.h.click_at(s.inside.rect.center());
  s.frame();
  EXPECT_TRUE(s.inside.clicked());
  EXPECT_FALSE(s.modal.backdrop.clicked());

  // Closed, the background takes the pointer again.
  s.open = false;
  s.frame();
  s.h.click_at(s.below.rect.center());
  s.frame();
  EXPECT_TRUE(s.below.clicked());
}

TEST(Modal, AnchorOffsetMovesTheDialogInsideItsBounds) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  ModalResponse m;
  const Rect bounds{{100.0f, 100.0f}, {300.0f, 200.0f}};
  for (int i = 0; i < 2; ++i)
    h.step([&](Ui& ui) {
      m = Modal(Id::from("m"))
              .constrain_to(bounds)
              .anchor(Align2::center_center(), {0.0f, 12.0f})
              .frame(Frame::none())
              .show(ui.ctx(), [](Ui& d) {
                d.allocate_space({40.0f, 20.0f});
              });
    });
  EXPECT_FLOAT_EQ(m.area.rect.min.x, 180.0f);
  EXPECT_FLOAT_EQ(m.area.rect.min.y, 152.0f);
  // An offset past the bounds is held at their edge.
  h.step([&](Ui& ui) {
    m = Modal(Id::from("m"))
            .constrain_to(bounds)
            .anchor(Align2::center_center(), {0.0f, 500.0f})
            .frame(Frame::none())
            .show(ui.ctx(), [](Ui& d) {
              d.allocate_space({40.0f, 20.0f});
            });
  });
  EXPECT_FLOAT_EQ(m.area.rect.max.y, 200.0f);
}

TEST(Modal, ALaterModalIsOnTopAndKeyboardFocusStaysAboveTheTopModal) {
  Scene s;
  s.open = false;
  s.frame();
  s.h.click_at(s.below.rect.center());
  s.frame();
  ASSERT_EQ(s.h.focused(), s.below.id);

  // Opening the modal takes focus from the background, and Tab cycles inside it only.
  s.open = true;
  s.frame();
  s.frame();
  EXPECT_NE(s.h.focused(), s.below.id);
  for (int i = 0; i < 3; ++i) {
    s.h.key_press(Key::tab);
    s.frame();
    s.frame();  // the focus moves in the pass after the key
    EXPECT_EQ(s.h.focused(), s.inside.id);
  }

  s.second = true;
  s.frame();
  s.frame();
  EXPECT_TRUE(s.upper.is_top);
  EXPECT_FALSE(s.modal.is_top);
  s.second = false;
  s.frame();
  s.frame();
  EXPECT_TRUE(s.modal.is_top);
}

TEST(Modal, AScrollingBodyIsMeasuredAtItsContentsInTheSizingPass) {
  Harness h;
  ModalResponse m;
  auto build = [&](Ui& ui) {
    m = Modal(Id::from("m")).frame(Frame::none()).show(ui.ctx(), [](Ui& d) {
      ScrollArea::vertical().max_height(300.0f).show(d, [](Ui& body) {
        body.allocate_space({40.0f, 50.0f});
      });
    });
  };
  h.step(build);
  ASSERT_TRUE(m.area.sizing_pass);
  EXPECT_FLOAT_EQ(m.area.rect.height(), 50.0f);
  h.step(build);
  EXPECT_FLOAT_EQ(m.area.rect.height(), 50.0f);
  EXPECT_NEAR(m.area.rect.center().y, 300.0f, 0.5f);
}

}  // namespace
}  // namespace ui
