/*
 * Steps a manual clock through the dialog animations and checks values at chosen moments, above
 * all just before and exactly at their ends. The animation functions keep their state in the
 * context under an id, so a test calls the same function with the same id in successive frames.
 * Alongside the values, the tests check whether a frame still asks for another, because a finished
 * animation that kept asking would never let the window go idle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ostrel/dialogs/motion.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

// A harness whose clock moves only when the test moves it.
struct MotionHarness : testing::KitHarness {
  MotionHarness() { h.set_frame_step(0.0); }
  const ui::Id dialog = ui::Id::from("dialog");
  // A finite delay means the last frame asked for another one; infinity means nothing is moving.
  bool repaints() const { return std::isfinite(h.output().platform.repaint_after); }
  // Runs one frame at an absolute time by advancing the clock by the difference. Times within a
  // test must therefore not go backwards.
  template <class F>
  void at(double t, F&& f) {
    h.advance(t - h.time());
    step([&](ui::Ui& ui) { f(ui.ctx()); });
  }
};

// The parts finish at different times: at 0.13 s the content is fully in while the backdrop is
// still fading. The samples at 0.2199 and 0.22 s pin the end, where every field must be exact and
// not merely close.
TEST(ModalEnterMotion, ReachesRestExactlyAtItsEndAndRestartsAfterAHiddenPass) {
  MotionHarness m;
  ModalEnterMotion e;
  auto show = [&](ui::Context& ctx) { e = modal_chrome_enter_motion(ctx, m.dialog, false); };
  m.at(0.0, show);
  EXPECT_EQ(e.progress, 0.0f);
  EXPECT_EQ(e.offset, 12.0f);
  EXPECT_EQ(e.backdrop, 0.0f);
  EXPECT_TRUE(m.repaints());
  m.at(0.13, show);
  EXPECT_EQ(e.content, 1.0f);
  EXPECT_LT(e.backdrop, 1.0f);
  m.at(0.2199, show);
  EXPECT_LT(e.progress, 1.0f);
  EXPECT_GT(e.offset, 0.0f);
  m.at(0.22, show);
  EXPECT_EQ(e, (ModalEnterMotion{1.0f, 1.0f, 1.0f, 0.0f}));
  m.at(0.3, show);
  EXPECT_FALSE(m.repaints());

  // Hidden for one pass: it enters again.
  m.at(0.4, [](ui::Context&) {});
  // The clock alone would put the motion long past its end here. It starts over only because the
  // frame at 0.4 s did not ask for it.
  m.at(0.5, show);
  EXPECT_EQ(e.progress, 0.0f);
  EXPECT_EQ(e.offset, 12.0f);
}

TEST(DialogMotion, ReducedMotionAndSkipJumpToTheEndWithoutFrames) {
  MotionHarness m;
  m.settings.reduced_motion = true;
  m.at(0.0, [&](ui::Context& ctx) {
    EXPECT_EQ(modal_chrome_enter_motion(ctx, m.dialog, false), ModalEnterMotion{});
    EXPECT_EQ(dialog_entrance_motion(ctx, m.dialog, false), DialogMotion{});
    EXPECT_EQ(dialog_hover(ctx, m.dialog, true), 1.0f);
    start_shake(ctx, m.dialog);
  });
  // The shake test measures more than 2 points of offset at this same delay with motion on, so a
  // zero here shows that the shake was suppressed and not merely sampled at a crossing.
  m.h.advance(0.05);
  m.step([&](ui::Ui& ui) {
    EXPECT_EQ(shake_offset(ui.ctx(), m.dialog), 0.0f);
    EXPECT_FALSE(copy_flash(ui.ctx(), m.dialog).has_value());
  });
  EXPECT_FALSE(m.repaints());

  m.settings.reduced_motion = false;
  m.at(1.0, [&](ui::Context& ctx) {
    // A fresh id keeps state from the first half out, so the skip flag alone has to produce the
    // end state.
    EXPECT_EQ(modal_chrome_enter_motion(ctx, ui::Id::from("other"), true), ModalEnterMotion{});
    const DialogMotion d = dialog_entrance_motion(ctx, ui::Id::from("other"), true);
    EXPECT_EQ(d, (DialogMotion{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, true}));
  });
  EXPECT_FALSE(m.repaints());
}

TEST(DialogEntranceMotion, SettlesWhenItsFramesEnd) {
  MotionHarness m;
  DialogMotion d;
  auto show = [&](ui::Context& ctx) { d = dialog_entrance_motion(ctx, m.dialog, false); };
  m.at(0.0, show);
  EXPECT_FALSE(d.settled);
  EXPECT_EQ(d.offset, 12.0f);
  m.at(0.23, show);
  EXPECT_EQ(d.progress, 1.0f);
  EXPECT_EQ(d.offset, 0.0f);
  EXPECT_FALSE(d.settled);  // the spring is home, the entrance still asks for frames
  EXPECT_TRUE(m.repaints());
  m.at(0.348, show);
  EXPECT_TRUE(d.settled);
  EXPECT_FALSE(m.repaints());
  EXPECT_NEAR(d.elapsed, 0.348f, 1e-6f);
}

TEST(DialogHover, StartsAtItsTargetAndCapsLongSteps) {
  MotionHarness m;
  float v = -1.0f;
  auto hover = [&](bool on) {
    return [&, on](ui::Context& ctx) { v = dialog_hover(ctx, m.dialog, on); };
  };
  m.at(0.0, hover(true));
  EXPECT_EQ(v, 1.0f);  // first shown while hovered
  // A 0.5 s step moves as far as a 0.08 s step.
  m.at(0.5, hover(false));
  // At rate 13 a step capped at 0.08 s leaves e^-1.04, about 0.353. Uncapped, the 0.5 s step would
  // leave e^-6.5, about 0.0015, and the hover would seem to jump after a stall.
  const float expected = 1.0f - (1.0f - static_cast<float>(std::exp(-13.0 * 0.08)));
  EXPECT_FLOAT_EQ(v, expected);
  EXPECT_TRUE(m.repaints());
  // Close to the target it snaps there and stops asking for frames.
  for (double t = 0.58; t < 1.5; t += 0.08) m.at(t, hover(false));
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(m.repaints());
}

TEST(DialogShake, OscillatesForAThirdOfASecond) {
  MotionHarness m;
  float x = 1.0f;
  auto read = [&](ui::Context& ctx) { x = shake_offset(ctx, m.dialog); };
  m.at(0.0, read);
  EXPECT_EQ(x, 0.0f);  // no shake started
  m.at(1.0, [&](ui::Context& ctx) {
    start_shake(ctx, m.dialog);
    x = shake_offset(ctx, m.dialog);
  });
  EXPECT_EQ(x, 0.0f);  // sin 0
  EXPECT_TRUE(m.repaints());
  m.at(1.05, read);
  // A decaying sine: 7.5 * 0.654 * 0.988, about 4.84 points at 0.05 s.
  EXPECT_NEAR(x, 7.5 * std::exp(-8.5 * 0.05) * std::sin(2.0 * 3.14159265358979 * 4.5 * 0.05), 1e-3);
  EXPECT_GT(x, 2.0f);
  // The sine has not died out at 0.32 s, where the formula still gives about 0.18, so the exact
  // zero shows that the shake is cut off.
  m.at(1.32, read);
  EXPECT_EQ(x, 0.0f);
  EXPECT_FALSE(m.repaints());
}

// The flash value is elapsed time over 0.46 s, so 0.23 s gives 0.5. Both ends are exclusive: the
// flash is gone at exactly 0.46 s and the feedback at exactly 1.8 s.
TEST(CopyFeedback, LingersForItsTimeWithAShortFlash) {
  struct Case {
    double after;
    bool active;
    std::optional<float> flash;
  };
  const Case cases[] = {{0.0, true, 0.0f},
                        {0.23, true, 0.5f},
                        {0.46, true, std::nullopt},
                        {1.79, true, std::nullopt},
                        {1.8, false, std::nullopt}};
  for (const Case& c : cases) {
    MotionHarness m;
    m.at(0.0, [&](ui::Context& ctx) {
      EXPECT_FALSE(copy_feedback_active(ctx, m.dialog));
      trigger_copy_feedback(ctx, m.dialog);
    });
    m.at(c.after, [&](ui::Context& ctx) {
      EXPECT_EQ(copy_feedback_active(ctx, m.dialog), c.active) << c.after;
      const std::optional<float> f = copy_flash(ctx, m.dialog);
      ASSERT_EQ(f.has_value(), c.flash.has_value()) << c.after;
      if (f) {
        EXPECT_NEAR(*f, *c.flash, 1e-6f) << c.after;
      }
    });
    EXPECT_EQ(m.repaints(), c.active) << c.after;
  }
}

// Each frame closes 1 - e^(-rate * dt) of the gap, with dt capped at 0.1 s. A 2 s stall at rate 20
// thus closes 1 - e^-2, about 0.865. Starting at 0 and aiming at 1 makes the returned value equal
// to that share.
TEST(SmoothValue, ClosesTheGapExponentiallyInRealTime) {
  struct Case {
    const char* name;
    float rate;
    double dt;
    double closed;  // share of the gap closed by the second frame
  };
  const Case cases[] = {
      {"rate 20 at 16 ms", 20.0f, 0.016, 1.0 - std::exp(-0.32)},
      {"a 2 s stall moves as 0.1 s", 20.0f, 2.0, 1.0 - std::exp(-2.0)},
      {"rate 0 acts as 1", 0.0f, 0.1, 1.0 - std::exp(-0.1)},
      {"negative rate acts as 1", -5.0f, 0.1, 1.0 - std::exp(-0.1)},
      {"rate NaN acts as 1", NAN, 0.1, 1.0 - std::exp(-0.1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionHarness m;
    const ui::Id id = ui::Id::from(c.name);
    float v = -1.0f;
    m.at(1.0, [&](ui::Context& ctx) { v = smooth_value(ctx, id, 0.0f, c.rate); });
    EXPECT_EQ(v, 0.0f);  // the first call shows the target
    m.at(1.0 + c.dt, [&](ui::Context& ctx) { v = smooth_value(ctx, id, 1.0f, c.rate); });
    EXPECT_NEAR(v, c.closed, 1e-5);
    EXPECT_TRUE(m.repaints());
  }
}

// A frame leaves e^-0.32, about 0.726, of the gap. After 29 frames roughly 0.00009 would remain,
// so reaching exactly 1 in under 30 takes a final snap. The limit of 100 only stops the loop if
// that never happens.
TEST(SmoothValue, SnapsAtTheTargetAndStopsAskingForFrames) {
  MotionHarness m;
  const ui::Id id = ui::Id::from("bar");
  float v = 0.0f;
  m.at(0.0, [&](ui::Context& ctx) { v = smooth_value(ctx, id, 0.0f, 20.0f); });
  int frames = 0;
  for (double t = 0.016; v != 1.0f && frames < 100; t += 0.016, ++frames)
    m.at(t, [&](ui::Context& ctx) { v = smooth_value(ctx, id, 1.0f, 20.0f); });
  EXPECT_EQ(v, 1.0f);
  EXPECT_LT(frames, 30);
  EXPECT_FALSE(m.repaints());
  m.at(1.0, [&](ui::Context& ctx) { v = smooth_value(ctx, id, INFINITY, 20.0f); });
  EXPECT_LT(v, 1.0f);  // a non-finite target counts as 0
}

// Two different targets for one id in the same frame both come back unchanged, which a stored,
// smoothed value could not do. A NaN target still reads 0.
TEST(SmoothValue, MotionOffReturnsTheTargetWithoutFramesOrState) {
  MotionHarness m;
  m.settings.reduced_motion = true;
  const ui::Id id = ui::Id::from("off");
  m.at(0.0, [&](ui::Context& ctx) {
    EXPECT_EQ(smooth_value(ctx, id, 0.25f, 20.0f), 0.25f);
    EXPECT_EQ(smooth_value(ctx, id, 0.75f, 20.0f), 0.75f);
    EXPECT_EQ(smooth_value(ctx, id, NAN, 20.0f), 0.0f);
  });
  EXPECT_FALSE(m.repaints());
}

}  // namespace
}  // namespace ostrel
