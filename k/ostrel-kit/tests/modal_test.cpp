#include "ostrel/components/modal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ostrel/state/keys.h"
#include "support/kit_harness.h"
#include "ui/area.h"

namespace ostrel {
namespace {

// A modal over a 600 x 400 workspace whose body and footer take the heights asked for.
struct ModalScene {
  testing::KitHarness k{{600.0f, 400.0f}};
  ModalSpec spec{ui::Id::from("modal"), "Export"};
  float body_height = 40.0f;
  std::optional<float> footer_height = 36.0f;  // the footer row's contents
  bool shown = true;
  ModalOutcome out;
  float body_view = 0.0f;  // the body viewport's height this frame

  ModalScene() { k.settings.reduced_motion = true; }
  ui::Context& ctx() { return k.h.ctx(); }
  const ui::FrameOutput& frame(const std::function<void(ui::Ui&)>& extra = nullptr) {
    return k.step([&](ui::Ui& ui) {
      if (extra) extra(ui);
      if (!shown) return;
      auto body = [&](ui::Ui& b) {
        body_view = b.clip_rect().height();
        b.allocate_space({10.0f, body_height});
      };
      std::function<void(ui::Ui&)> footer;
      if (footer_height) footer = [&](ui::Ui& f) { f.allocate_space({10.0f, *footer_height}); };
      out = show_modal(spec, ui.ctx(), body, footer);
    });
  }
  std::optional<float> stored_footer() {
    return state::read<float>(ctx(), key_child(spec.id, keys::kFooterHeight));
  }
  bool repaints() { return std::isfinite(k.h.output().platform.repaint_after); }
};

TEST(Modal, SizeFollowsTheRequestWithinTheWorkspace) {
  struct Case {
    float max_width;
    std::optional<float> max_height;
    float width;
    float height;  // with a body taller than the dialog may be
  };
  // The bounds are 576 x 384; the column keeps 2 points beyond its margins for rules.
  const Case cases[] = {
      {1000.0f, std::nullopt, 576.0f, 382.0f},
      {300.0f, 50.0f, 300.0f, 118.0f},  // never below 120
      {NAN, NAN, 576.0f, 382.0f},       // NaN reads as unlimited
      {10.0f, 250.0f, 180.0f, 248.0f},
  };
  for (const Case& c : cases) {
    ModalScene s;
    s.spec.max_width = c.max_width;
    s.spec.max_height = c.max_height;
    s.body_height = 2000.0f;
    s.footer_height.reset();
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_FLOAT_EQ(s.out.rect.width(), c.width) << c.max_width;
    EXPECT_FLOAT_EQ(s.out.rect.height(), c.height) << c.max_width;
    EXPECT_NEAR(s.out.rect.center().x, 300.0f, 0.5f);
    EXPECT_FALSE(s.out.close_requested);
  }
  // The builder keeps its minimums and ignores what is not a number.
  ModalSpec spec(ui::Id::from("m"), "t");
  EXPECT_EQ(spec.width(120.0f).max_width, 200.0f);
  EXPECT_EQ(spec.width(NAN).max_width, 200.0f);
  EXPECT_EQ(spec.height(60.0f).max_height, 140.0f);
  EXPECT_EQ(spec.height(INFINITY).max_height, 140.0f);
}

TEST(Modal, TheMeasuredFooterSizesTheBodyOfTheNextFrame) {
  ModalScene s;
  s.body_height = 2000.0f;
  s.footer_height = 16.0f;  // a 40-point frame: below the minimum
  s.frame();
  s.frame();
  EXPECT_EQ(s.stored_footer(), 54.0f);

  ModalScene t;
  t.body_height = 2000.0f;
  t.footer_height = 36.0f;  // a 60-point frame
  t.frame();                // laid out invisibly, with the assumed 54
  const float first = t.out.rect.height();
  EXPECT_EQ(t.stored_footer(), 61.0f);
  EXPECT_TRUE(t.repaints());
  t.frame();
  // The same footer under a body 7 points shorter.
  EXPECT_FLOAT_EQ(first - t.out.rect.height(), 7.0f);
  const float view = t.body_view;
  t.frame();
  EXPECT_FLOAT_EQ(t.body_view, view);
  t.frame();
  EXPECT_FALSE(t.repaints());

  // Less than half a point neither stores nor asks for a frame.
  t.footer_height = 36.4f;
  t.frame();
  EXPECT_EQ(t.stored_footer(), 61.0f);
  EXPECT_FALSE(t.repaints());
}

TEST(Modal, WithoutAFooterTheBodyKeepsTheWholeReserve) {
  ModalScene s;
  s.body_height = 2000.0f;
  s.footer_height.reset();
  s.frame();
  s.frame();
  EXPECT_FALSE(s.stored_footer().has_value());
  // 384 - header - 36 - 3, the header being the rest of the dialog's 382.
  EXPECT_FLOAT_EQ(s.out.rect.height(), 382.0f);
}

TEST(Modal, EscapeClosesOnlyTheTopModalWithNoPopupOpen) {
  ModalScene s;
  s.frame();
  s.frame();
  s.k.h.key_press(ui::Key::escape);
  s.frame();
  EXPECT_TRUE(s.out.close_requested);

  // A popup is open: the key stays for the popup.
  const ui::Id popup = ui::Id::from("popup");
  bool escape_left = false;
  s.ctx().open_popup(popup);
  s.frame();
  s.k.h.key_press(ui::Key::escape);
  s.k.step([&](ui::Ui& ui) {
    s.out = show_modal(s.spec, ui.ctx(), [](ui::Ui&) {});
    escape_left = ui.ctx().input().key_pressed(ui::Key::escape);
  });
  EXPECT_FALSE(s.out.close_requested);
  EXPECT_TRUE(escape_left);
  s.ctx().close_popup();

  // Another modal above: neither closes nor takes the key.
  ModalSpec upper(ui::Id::from("upper"), "Confirm");
  auto both = [&](ui::Ui& ui) {
    s.out = show_modal(s.spec, ui.ctx(), [](ui::Ui&) {});
    show_modal(upper, ui.ctx(), [](ui::Ui&) {});
  };
  s.k.step(both);
  s.k.step(both);
  s.k.h.key_press(ui::Key::escape);
  s.k.step([&](ui::Ui& ui) {
    s.out = show_modal(s.spec, ui.ctx(), [](ui::Ui&) {});
    escape_left = ui.ctx().input().key_pressed(ui::Key::escape);
    show_modal(upper, ui.ctx(), [](ui::Ui&) {});
  });
  EXPECT_FALSE(s.out.close_requested);
  EXPECT_TRUE(escape_left);

  ModalScene off;
  off.spec.close_on_escape = false;
  off.frame();
  off.frame();
  off.k.h.key_press(ui::Key::escape);
  off.frame();
  EXPECT_FALSE(off.out.close_requested);
}

TEST(Modal, OnlyAPressAndReleaseOnTheScrimClose) {
  const ui::Vec2 scrim{20.0f, 20.0f};
  ModalScene s;
  // The first frame shows nothing yet and never closes.
  s.k.h.click_at(scrim);
  s.frame();
  EXPECT_FALSE(s.out.close_requested);
  s.frame();
  const ui::Vec2 inside = s.out.rect.center();

  // Pressed inside, released on the scrim; pressed on the scrim, released inside.
  for (const auto& [from, to] : {std::pair{inside, scrim}, std::pair{scrim, inside}}) {
    s.k.h.move_to(from);
    s.k.h.press();
    s.frame();
    EXPECT_FALSE(s.out.close_requested) << from.x;
    s.k.h.move_to(to);
    s.k.h.release();
    s.frame();
    EXPECT_FALSE(s.out.close_requested) << from.x;
  }
  s.k.h.click_at(scrim);
  s.frame();
  EXPECT_TRUE(s.out.close_requested);

  ModalScene off;
  off.spec.close_on_scrim = false;
  off.frame();
  off.frame();
  off.k.h.click_at(scrim);
  off.frame();
  EXPECT_FALSE(off.out.close_requested);
}

TEST(Modal, TheCloseButtonAsksToClose) {
  ModalScene s;
  s.frame();
  s.frame();
  // The close button sits at the header's right.
  const ui::Rect r = s.out.rect;
  s.k.h.click_at({r.max.x - 30.0f, r.min.y + 28.0f});
  s.frame();
  EXPECT_TRUE(s.out.close_requested);
}

TEST(Modal, PresentImmediatelyDiscardsOnlyTheMeasuringPass) {
  ModalScene s;
  s.k.settings.reduced_motion = false;
  s.spec.present_immediately = true;
  const ui::FrameOutput& first = s.frame();
  const auto& reasons = first.discard_reasons;
  EXPECT_EQ(std::count(reasons.begin(), reasons.end(),
                       "measure startup dialog before presenting the workspace"),
            1);
  // Shown in place and fully entered in the first frame.
  EXPECT_GT(s.out.rect.height(), 50.0f);
  EXPECT_NEAR(s.out.rect.center().y, 200.0f, 0.5f);
  EXPECT_TRUE(s.frame().discard_reasons.empty());

  // Without it, the first frame only measures and the dialog slides in.
  ModalScene m;
  m.k.settings.reduced_motion = false;
  EXPECT_TRUE(m.frame().discard_reasons.empty());
  m.frame();
  EXPECT_GT(m.out.rect.center().y, 200.5f);
}

}  // namespace
}  // namespace ostrel
