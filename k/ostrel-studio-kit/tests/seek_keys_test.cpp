// Keyboard seeking and the small hit tests of the studio views.

#include "ostrel/studio/analysis/seek_keys.h"

#include <gtest/gtest.h>

#include "support/studio_frame.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

// Seeking is tested through a small bar that is drawn frame by frame: focus it, press keys, draw
// again, then read the new position and whether the key was still there for a later widget. A
// result and a consumed key go together, so a key that does not seek must stay visible to others.
// The remaining tests cover pointer geometry without that bar: hits on a scrub grip, the layout,
// hit area and painting of a value strip, and two small mapping and rectangle helpers. Those call
// the functions directly and need a frame only where something is painted.
struct SeekRun {
  std::optional<std::uint64_t> result;
  bool later_widget_saw_key = false;
};

// Frames of a seek bar followed by a widget that looks for the key afterwards.
class SeekBar {
 public:
  // The first frame puts the widget on screen so that the click at its centre has something to
  // hit, and the second frame handles the click and gives it focus. Without focus only the first
  // frame is drawn.
  explicit SeekBar(bool focus = true) {
    frame(0, 1000);
    if (focus) {
      f.h.click_at({50.0f, 10.0f});
      frame(0, 1000);
    }
  }
  // Keys must be pressed before this call, which handles them in the frame it draws. The id is the
  // same in every frame, which is what lets focus carry over.
  SeekRun frame(std::uint64_t position, std::uint64_t duration, std::optional<ui::Key> watch = {}) {
    SeekRun run;
    f.step([&](ui::Ui& ui) {
      const ui::Response r =
          ui.interact({{0, 0}, {100, 20}}, ui.make_id("seek"), ui::Sense::click_and_drag());
      run.result = seek_by_keys(r, ui, position, duration);
      // Must come after seek_by_keys in the same frame: a consumed key is gone by now, an ignored
      // one is still reported.
      if (watch) run.later_widget_saw_key = ui.ctx().input().key_pressed(*watch);
    });
    return run;
  }
  // Initialised before the constructor body runs, which already draws with it.
  StudioFrame f{{200.0f, 100.0f}};
};

TEST(SeekByKeys, ArrowsHomeAndEndMoveInMillisecondsAndAreConsumed) {
  const ui::Modifiers none{};
  // As used here, the first flag is alt and the third is shift.
  const ui::Modifiers shift{false, false, true, false, false};
  const ui::Modifiers alt{true, false, false, false, false};
  const ui::Modifiers ctrl = ui::Modifiers::command_only();
  const ui::Modifiers alt_shift{true, false, true, false, false};
  // An arrow moves 10 ms, 1 ms with alt and 1000 ms with shift. The position is first limited to
  // the duration, so left from 5000 of 1000 gives 990. Near the top of the 64-bit range adding 10
  // would wrap round, so the move stops at the duration instead. Rows without a result use
  // modifiers that the key does not accept.
  struct Case {
    ui::Key key;
    ui::Modifiers mods;
    std::uint64_t position, duration;
    std::optional<std::uint64_t> result;
  } cases[] = {
      {ui::Key::arrow_left, none, 0, 1000, 0},  // consumed though it stays at 0
      {ui::Key::arrow_right, none, 500, 1000, 510},
      {ui::Key::arrow_right, alt, 500, 1000, 501},
      {ui::Key::arrow_left, shift, 1500, 3000, 500},
      {ui::Key::arrow_right, shift, 9500, 10000, 10000},  // stops at the duration
      {ui::Key::arrow_left, none, 5000, 1000, 990},       // clamped to the duration first
      {ui::Key::arrow_right, none, UINT64_MAX - 3, UINT64_MAX, UINT64_MAX},
      {ui::Key::home, none, 700, 1000, 0},
      {ui::Key::end, none, 700, 1000, 1000},
      {ui::Key::arrow_left, ctrl, 500, 1000, std::nullopt},
      {ui::Key::arrow_left, alt_shift, 500, 1000, std::nullopt},
      {ui::Key::home, alt, 500, 1000, std::nullopt},
      {ui::Key::end, shift, 500, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh bar for each row, so no focus or key state carries over from the row before.
    SeekBar bar;
    bar.f.h.key_press(c.key, c.mods);
    const SeekRun run = bar.frame(c.position, c.duration, c.key);
    EXPECT_EQ(run.result, c.result) << static_cast<int>(c.key) << " at " << c.position;
    EXPECT_EQ(run.later_widget_saw_key, !c.result.has_value()) << static_cast<int>(c.key);
  }
}

TEST(SeekByKeys, SeveralPressesApplyInOrderAndAFocusRingIsDrawn) {
  SeekBar bar;
  bar.f.h.key_press(ui::Key::arrow_right);
  bar.f.h.key_press(ui::Key::arrow_right, {false, false, true, false, false});
  bar.f.h.key_press(ui::Key::arrow_left, {true, false, false, false, false});
  // Each press starts from the result of the one before: 0 + 10 + 1000 - 1 = 1009. Were the left
  // arrow applied first it would stop at 0 and the sum would be 1010.
  EXPECT_EQ(bar.frame(0, 5000).result, 1009u);
  const auto rings = bar.f.shapes_of<ui::RectShape>();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].stroke.color, bar.f.theme().accent_text);
}

TEST(SeekByKeys, WithoutFocusNothingIsConsumedOrPainted) {
  SeekBar bar(false);
  bar.f.h.key_press(ui::Key::arrow_left);
  const SeekRun run = bar.frame(500, 1000, ui::Key::arrow_left);
  EXPECT_FALSE(run.result);
  EXPECT_TRUE(run.later_widget_saw_key);
  EXPECT_TRUE(bar.f.shapes().empty());
}

TEST(GripHit, OnlyAVerticalGripWithHeightHitsAndTheOffsetIsAlwaysGiven) {
  // The grip reaches 5 points to either side of x = 10 and half its height of 6, so 3 points, up
  // and down. A value of 0.5 centres it at y = 50 and 0.9 at y = 10, since higher values lie
  // nearer the top. The offset is the pointer's y less that centre: 12 - 10 = 2.
  const ScrubGeometry vertical{1, 10.0f, 6.0f, {{0, 0}, {20, 100}}};
  struct Case {
    std::optional<ScrubGeometry> geometry;
    float x, y, value;
    bool hit;
    float offset;
  } cases[] = {
      {vertical, 10.0f, 50.0f, 0.5f, true, 0.0f},
      {vertical, 15.0f, 53.0f, 0.5f, true, 3.0f},  // the corner counts
      {vertical, 16.0f, 50.0f, 0.5f, false, 0.0f},
      {vertical, 10.0f, 12.0f, 0.9f, true, 2.0f},
      {ScrubGeometry{1, 10.0f, 0.0f, {{0, 0}, {20, 100}}}, 10.0f, 50.0f, 0.5f, false, 0.0f},
  };
  for (const Case& c : cases) {
    const GripHit g = grip_hit(c.geometry, c.x, c.y, c.value);
    EXPECT_EQ(g.hit, c.hit) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(g.offset, c.offset) << c.x << "," << c.y;
  }
  EXPECT_FALSE(grip_hit(std::nullopt, 10.0f, 50.0f, 0.5f).hit);
  EXPECT_FALSE(
      grip_hit(ScrubGeometry{0, 10.0f, 6.0f, {{0, 0}, {20, 100}}}, 10.0f, 50.0f, 0.5f).hit);
}

TEST(ValueStrip, LayoutAndHitAreaOfLineAndBoxModes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ValueStripHeader header;
    float left, right;
    float width, height, cy;
  } cases[] = {
      {{0, 3.0f, 0, 0.0f}, 0.0f, 60.0f, 8.0f, 1.0f, 10.0f + 4.0f + 12.0f - 1.5f},
      {{0, 100.0f, 0, 0.0f}, 0.0f, 30.0f, 26.0f, 1.0f, 24.5f},
      {{0, nan, 0, 0.0f}, 0.0f, 30.0f, 26.0f, 1.0f, 24.5f},
      {{1, 8.0f, 0, 0.0f}, 0.0f, 90.0f, 57.0f, 8.0f, 10.0f + 4.0f + 6.0f + 2.0f},
      {{1, nan, 0, 0.0f}, 0.0f, 40.0f, 40.0f, 12.0f, 22.0f},
  };
  for (const Case& c : cases) {
    const ValueStrip s = ValueStrip::layout(c.left, 10.0f, c.right, 4.0f, 12.0f, c.header);
    EXPECT_FLOAT_EQ(s.rect.width(), c.width);
    EXPECT_FLOAT_EQ(s.rect.height(), c.height);
    EXPECT_FLOAT_EQ(s.rect.center().y, c.cy);
    EXPECT_FLOAT_EQ(s.rect.center().x, (c.left + c.right) * 0.5f);
  }
  const ValueStrip line = ValueStrip::layout(0.0f, 0.0f, 60.0f, 4.0f, 12.0f, {0, 20.0f, 0, 0.0f});
  const float cy = line.rect.center().y;
  EXPECT_FALSE(line.contains(line.rect.min.x - 6.0f, cy));
  EXPECT_TRUE(line.contains(line.rect.min.x - 5.0f, cy));
  EXPECT_TRUE(line.contains(30.0f, line.rect.min.y - 7.0f));
  const ValueStrip box = ValueStrip::layout(0.0f, 0.0f, 60.0f, 4.0f, 12.0f, {1, nan, 0, 40.0f});
  // With 40 as the header's last value the area reaches 20 points above the box, and 21 is
  // outside.
  EXPECT_TRUE(box.contains(30.0f, box.rect.min.y - 20.0f));
  EXPECT_FALSE(box.contains(30.0f, box.rect.min.y - 21.0f));
  // A header starting with 2 is neither line nor box, and the strip cannot be hit.
  const ValueStrip none = ValueStrip::layout(0.0f, 0.0f, 60.0f, 4.0f, 12.0f, {2, 20.0f, 0, 0.0f});
  EXPECT_FALSE(none.contains(30.0f, 0.0f));
}

TEST(ValueStrip, PaintsTrackOriginFillAndKnobInLineModeOnly) {
  StudioFrame f({200.0f, 100.0f});
  // 100 wide and centred in 104, so the track starts at x = 2. The fill between 0.25 and 0.5
  // therefore runs from 27 to 52.
  const ValueStrip line = ValueStrip::layout(0.0f, 0.0f, 104.0f, 4.0f, 12.0f, {0, 100.0f, 0, 0.0f});
  const ui::Color32 colour = ui::Color32::from_rgb(200, 100, 0);
  f.step([&](ui::Ui& ui) { line.paint(ui, 0.25f, true, 0.5f, colour, true); });
  const auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 3u);  // track, origin tick, fill
  EXPECT_FLOAT_EQ(lines[2].a.x, 2.0f + 25.0f);
  EXPECT_FLOAT_EQ(lines[2].b.x, 2.0f + 50.0f);
  const auto dots = f.shapes_of<ui::CircleShape>();
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_FLOAT_EQ(dots[0].radius, 7.0f);
  EXPECT_FLOAT_EQ(dots[1].radius, 3.25f);
  const ValueStrip box = ValueStrip::layout(0.0f, 0.0f, 104.0f, 4.0f, 12.0f, {1, 100.0f, 0, 0.0f});
  f.step([&](ui::Ui& ui) { box.paint(ui, 0.25f, false, 0.0f, colour, false); });
  EXPECT_TRUE(f.shapes().empty());
}

TEST(FoldHitTests, LevelMappingAndEnabledRectangleHits) {
  // 84 points high for a range of 84 dB, so one decibel is one point: -42 lands at 42. Levels
  // beyond either end stay on the edge.
  const ui::Rect r{{0, 0}, {10, 84}};
  for (auto [db, y] :
       {std::pair{-84.0f, 84.0f}, {-200.0f, 84.0f}, {0.0f, 0.0f}, {6.0f, 0.0f}, {-42.0f, 42.0f}})
    EXPECT_FLOAT_EQ(db_to_y_84(r, db), y) << db;
  EXPECT_TRUE(rect_hit_if(r, 10.0f, 84.0f, true));
  EXPECT_FALSE(rect_hit_if(r, 5.0f, 5.0f, false));
  // A rectangle without width is not hit even by a point lying on it, whereas the far corner of a
  // normal one counts as inside.
  EXPECT_FALSE(rect_hit_if({{5, 5}, {5, 10}}, 5.0f, 6.0f, true));
  EXPECT_FALSE(rect_hit_if(r, 11.0f, 5.0f, true));
}

}  // namespace
}  // namespace ostrel::studio
