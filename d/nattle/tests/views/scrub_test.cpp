// The fader scrub gesture under scripted pointer input: jumps, the kept grab offset,
// the fine relative mode and its latch.

#include "nattle/views/scrub.h"

#include <gtest/gtest.h>

#include "ui/harness.h"

namespace nattle::views {
namespace {

using ostrel::studio::FaderTrack;

// A 100-point track at (100, 50)-(120, 150) with a 10-point cap, value 0..100.
struct Fader {
  ui::Harness h{{400.0f, 300.0f}};
  FaderTrack track;
  ValueRange range = *ValueRange::make(0.0f, 100.0f);
  float value = 50.0f;

  explicit Fader(std::uint32_t orientation) {
    track.orientation = orientation;
    track.cap_width = 20.0f;
    track.cap_length = 10.0f;
    track.track = orientation == FaderTrack::kVertical ? ui::Rect{{100, 50}, {120, 150}}
                                                       : ui::Rect{{100, 50}, {200, 70}};
  }
  // One frame; the new value is taken as the control would.
  std::optional<float> step() {
    std::optional<float> out;
    h.step([&](ui::Ui& ui) {
      const ui::Rect area = track.track.expand(30.0f);
      const ui::Response r = ui.interact(area, ui.make_id("fader"), ui::Sense::click_and_drag());
      out = scrub_track(track, ui.ctx(), r, range, value);
      if (out) value = *out;
    });
    return out;
  }
  // The cap centre's y of a vertical fader at the current value.
  float cap_y() const { return 150.0f - value; }
};

TEST(NattleScrub, ClicksJumpExceptOnTheCap) {
  const struct {
    std::uint32_t orientation;
    ui::Vec2 click;
    std::optional<float> want;
  } cases[] = {{FaderTrack::kVertical, {110, 103}, std::nullopt},  // on the cap at y 100
               {FaderTrack::kVertical, {110, 130}, 20.0f},
               {FaderTrack::kVertical, {110, 25}, 100.0f},   // above the track
               {FaderTrack::kHorizontal, {150, 60}, 50.0f},  // on the cap: jumps anyway
               {FaderTrack::kHorizontal, {125, 60}, 25.0f}};
  for (const auto& c : cases) {
    Fader f(c.orientation);
    f.step();
    f.h.click_at(c.click);
    EXPECT_EQ(f.step(), c.want) << c.click.y;
  }
}

TEST(NattleScrub, GrabOffsetIsKeptWithoutAJump) {
  Fader f(FaderTrack::kVertical);
  f.step();
  f.h.move_to({110.0f, 96.0f});  // 4 points above the cap's centre at 100
  f.h.press();
  f.step();
  f.h.move_to({110.0f, 106.0f});
  f.step();
  EXPECT_FLOAT_EQ(f.value, 40.0f);
  f.h.move_to({110.0f, 80.0f});
  f.step();
  EXPECT_FLOAT_EQ(f.cap_y() - 4.0f, 80.0f);  // the pointer keeps its place on the cap
  f.h.move_to({110.0f, 300.0f});
  EXPECT_EQ(f.step(), 0.0f);
  f.h.release();
  f.step();
}

TEST(NattleScrub, ShiftMidDragLatchesRelativeMode) {
  Fader f(FaderTrack::kVertical);
  f.step();
  f.h.move_to({110.0f, 100.0f});
  f.h.press();
  f.step();
  f.h.move_to({110.0f, 90.0f});
  f.step();
  EXPECT_FLOAT_EQ(f.value, 60.0f);
  f.h.set_modifiers(ui::Modifiers::shift_only());
  f.h.move_to({110.0f, 80.0f});  // 10 points up at a tenth
  f.step();
  EXPECT_FLOAT_EQ(f.value, 61.0f);
  EXPECT_FALSE(f.step());  // no movement, no change
  f.h.set_modifiers({});
  f.h.move_to({110.0f, 70.0f});  // relative stays, at full speed
  f.step();
  EXPECT_FLOAT_EQ(f.value, 71.0f);
  f.h.release();
  f.step();
  // The next drag starts absolute again.
  f.h.move_to({110.0f, f.cap_y()});
  f.h.press();
  f.step();
  f.h.move_to({110.0f, 120.0f});
  f.step();
  EXPECT_FLOAT_EQ(f.value, 30.0f);
}

}  // namespace
}  // namespace nattle::views
