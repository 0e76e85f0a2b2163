// The piano roll's scroll bars: thumb geometry as tables, and scripted drags, clicks and
// double clicks on both bars.

#include <gtest/gtest.h>

#include <optional>

#include "ostrel/studio/piano_roll/scrollbar.h"
#include "support/studio_frame.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

TEST(PitchThumb, LengthAndPositionFollowTheOffset) {
  const ui::Rect bar{{500, 100}, {513, 500}};
  struct Case {
    const char* name;
    ui::Rect bar;
    std::optional<float> content;
    float offset;
    std::optional<float> pending;
    // The length is track * visible / content: 400 * 400 / 2048 = 78.125. That leaves 321.875
    // points of travel for 1648 points of offset, so offset 824 moves the top by half of it,
    // 160.9375.
    float top, bottom;
  } cases[] = {
      {"at the top", bar, 2048.0f, 0.0f, std::nullopt, 100.0f, 178.125f},
      {"half-way", bar, 2048.0f, 824.0f, std::nullopt, 260.9375f, 339.0625f},
      {"a pending offset wins, clamped", bar, 2048.0f, 0.0f, 5000.0f, 421.875f, 500.0f},
      {"content that fits keeps the top", bar, 400.0f, 0.5f, std::nullopt, 100.0f, 500.0f},
      {"no content height: the visible one", bar, std::nullopt, 30.0f, std::nullopt, 100.0f, 500.0f},
      {"never shorter than 24 points", bar, 400.0f * 100.0f, 0.0f, std::nullopt, 100.0f, 124.0f},
      {"unless the track is", ui::Rect{{500, 100}, {513, 110}}, 2048.0f, 0.0f, std::nullopt, 100.0f, 110.0f},
  };
  for (const Case& c : cases) {
    PianoRollState s;
    s.pitch_offset = c.offset;
    s.pending_pitch_offset = c.pending;
    // A content of 40000 would give a 4-point thumb, so the 24-point minimum applies; on the
    // 10-point track the track's own length wins over that minimum.
    const PitchThumb t = pitch_thumb(c.bar, 400.0f, c.content, s);
    EXPECT_FLOAT_EQ(t.top, c.top) << c.name;
    EXPECT_FLOAT_EQ(t.bottom, c.bottom) << c.name;
  }
}

TEST(TimeThumb, SpansTheVisibleTimeAtLeast22Points) {
  const ui::Rect row{{0, 0}, {600, 13}};
  struct Case {
    const char* name;
    float zoom, scroll;
    // The track is 600 - 40 - 17 = 543 points long. The left edge marks the start time: at zoom 4
    // and scroll 0.5 the view starts at 3.75 of 10 s, so 40 + 543 * 0.375 = 243.625.
    float left, right;
  } cases[] = {
      {"whole song", 1.0f, 0.0f, 40.0f, 583.0f},
      {"a quarter in the middle", 4.0f, 0.5f, 243.625f, 379.375f},
      {"deep zoom: 22 points", 100.0f, 0.5f, 308.785f, 330.785f},
      {"deep zoom at the end", 100.0f, 1.0f, 561.0f, 583.0f},
  };
  for (const Case& c : cases) {
    PianoRollState s;
    s.zoom = c.zoom;
    s.scroll = c.scroll;
    // At zoom 100 the thumb would be 5.43 points, so it is widened to 22 from its left edge. At
    // the song's end that would overrun the track, so it is pushed back to finish at 583.
    const TimeThumb t = time_thumb(row, 40.0f, 17.0f, s.viewport(10.0));
    EXPECT_EQ(t.x0, 40.0f);
    EXPECT_EQ(t.x1, 583.0f);
    EXPECT_NEAR(t.left, c.left, 1e-3) << c.name;
    EXPECT_NEAR(t.right, c.right, 1e-3) << c.name;
  }
  PianoRollState narrow;
  // The insets leave nothing of a 50-point row, so the track keeps 32 points: 40 + 32 = 72.
  EXPECT_EQ(time_thumb({{0, 0}, {50, 13}}, 40.0f, 17.0f, narrow.viewport(10.0)).x1, 72.0f);

  PianoRollState v;  // the shortest span is 0.1 s
  v.set_view(600.0, 0.0, 0.01);
  EXPECT_EQ(v.zoom, 6000.0f);
}

// The pitch bar right of a 400-point grid at y 100..500 with 16-point rows.
struct PitchRig {
  void frame() {
    f.step([&](ui::Ui& ui) {
      show_pitch_scrollbar(ui, ui::Id::from("roll"), {{500, 100}, {513, 500}}, 400.0f,
                           std::max(400.0f, state.row_height * 128.0f), state);
    });
  }
  void drag(float from, float to) {
    frame();
    f.h.move_to({506, from});
    f.h.press();
    frame();
    for (int i = 1; i <= 5; ++i) {
      f.h.move_to({506, from + (to - from) * static_cast<float>(i) / 5.0f});
      frame();
    }
    f.h.release();
    frame();
  }
  StudioFrame f{{600, 700}};
  PianoRollState state;
};

TEST(PitchScrollbar, EndsZoomTheRowsAndTheThumbScrolls) {
  struct Case {
    const char* name;
    float from, to;
    // The results fit a doubling every 75 points: 37.5 points give 16 * sqrt(2), while 75 would
    // give 32 or 8 and stop at the limits 30 and 10. The bottom end works the other way round, so
    // moving it up makes the rows taller.
    float rows;
    // The thumb body scrolls 1648 / 321.875 = 5.12 content points per point moved: 824 + 512 =
    // 1336. Zooming by an end leaves no pending offset.
    std::optional<float> pending;
  } cases[] = {
      {"top end 75 points down: 16 to 30", 262.0f, 337.0f, 30.0f, std::nullopt},
      {"top end 75 points up: 16 to 10", 262.0f, 187.0f, 10.0f, std::nullopt},
      {"bottom end 37.5 points up: 16 to 22.6", 338.0f, 300.5f, 16.0f * std::sqrt(2.0f), std::nullopt},
      {"thumb body 100 points down", 300.0f, 400.0f, 16.0f, 1336.0f},
  };
  for (const Case& c : cases) {
    PitchRig r;
    r.state.pitch_offset = 824.0f;  // the thumb at 260.9..339.1
    r.drag(c.from, c.to);
    EXPECT_NEAR(r.state.row_height, c.rows, 1e-3) << c.name;
    ASSERT_EQ(r.state.pending_pitch_offset.has_value(), c.pending.has_value()) << c.name;
    if (c.pending) {
      EXPECT_NEAR(*r.state.pending_pitch_offset, *c.pending, 1e-2) << c.name;
    }
    // The drag record must be gone after the release, or a later press could find the old drag.
    EXPECT_FALSE(r.f.h.ctx().memory().contains<ScrollDrag>(ui::Id::from("roll").with("vscroll")));
  }
}

TEST(PitchScrollbar, TrackClickCentresAndDoubleClickResets) {
  PitchRig r;
  r.state.pitch_offset = 824.0f;
  r.frame();
  r.f.h.click_at({506, 400});  // 3/4 down the track, below the thumb
  r.frame();
  ASSERT_TRUE(r.state.pending_pitch_offset);
  // The click means content point 1536; taking off half the visible 400 centres it.
  EXPECT_FLOAT_EQ(*r.state.pending_pitch_offset, 0.75f * 2048.0f - 200.0f);

  PitchRig d;
  d.state.row_height = 25.0f;
  d.state.pitch_centred = true;
  d.state.pending_pitch_offset = 40.0f;
  d.frame();
  // With 25-point rows the content is 3200 high, and the pending offset of 40 puts the thumb at
  // 105..155, so the click lands on it and not on the bare track.
  d.f.h.click_at({506, 150});
  d.frame();
  d.f.h.click_at({506, 150});
  d.frame();
  EXPECT_EQ(d.state.row_height, 16.0f);
  EXPECT_FALSE(d.state.pitch_centred);
  EXPECT_FALSE(d.state.pending_pitch_offset);
}

// The time bar in a 600-point row: track 40..583 (543 points) over a 10 s song.
struct TimeRig {
  void frame() {
    f.step([&](ui::Ui& ui) {
      show_time_scrollbar(ui, ui::Id::from("roll"), 600.0f, 40.0f, 17.0f, 10.0, state);
    });
    cursor = f.h.output().platform.cursor_icon;
  }
  void drag(float from, float to) {
    frame();
    f.h.move_to({from, 6});
    f.h.press();
    frame();
    for (int i = 1; i <= 5; ++i) {
      f.h.move_to({from + (to - from) * static_cast<float>(i) / 5.0f, 6});
      frame();
    }
    f.h.release();
    frame();
  }
  StudioFrame f{{700, 100}};
  PianoRollState state;
  ui::CursorIcon cursor = ui::CursorIcon::default_;
};

TEST(TimeScrollbar, DragsClicksAndDoubleClicks) {
  TimeRig left;  // the left end all the way right stops at a 0.25 s span
  left.drag(41.0f, 650.0f);
  // The end of the view stays at 10 s. This floor is higher than the 0.1 s that set_view allows.
  EXPECT_NEAR(left.state.viewport(10.0).view_span, 0.25, 1e-4);
  EXPECT_NEAR(left.state.viewport(10.0).view_start, 9.75, 1e-3);

  TimeRig right;  // the right end half-way back: the start stays, 5 s shown
  // The end goes to the pointer itself: (311.5 - 40) / 543 * 10 = 5 s. Shifting it by the 270.5
  // points dragged would leave about 5.02 s and miss the tolerance.
  right.drag(582.0f, 311.5f);
  EXPECT_NEAR(right.state.viewport(10.0).view_start, 0.0, 1e-6);
  EXPECT_NEAR(right.state.viewport(10.0).view_span, 5.0, 1e-3);

  TimeRig move;  // the thumb of a 2.5 s view dragged 108.6 points: 2 s later
  move.state.zoom = 4.0f;
  // The thumb covers 40..175.75, so x 100 takes its body rather than an end, and 108.6 / 543 * 10
  // = 2 s.
  move.drag(100.0f, 208.6f);
  EXPECT_NEAR(move.state.viewport(10.0).view_start, 2.0, 1e-3);
  EXPECT_NEAR(move.state.viewport(10.0).view_span, 2.5, 1e-4);

  TimeRig click;  // a zoomed track click centres the view on the time clicked
  click.state.zoom = 4.0f;
  click.frame();
  // (474.4 - 40) / 543 * 10 = 8 s, less half the 2.5 s span gives 6.75.
  click.f.h.click_at({474.4f, 6});
  click.frame();
  EXPECT_NEAR(click.state.viewport(10.0).view_start, 6.75, 1e-3);

  TimeRig whole;  // at zoom 1 track clicks do nothing and the thumb shows no grab
  whole.frame();
  whole.f.h.move_to({300, 6});
  whole.frame();
  EXPECT_EQ(whole.cursor, ui::CursorIcon::default_);
  whole.f.h.click_at({300, 6});
  whole.frame();
  EXPECT_EQ(whole.state.zoom, 1.0f);

  TimeRig reset;
  reset.state.zoom = 8.0f;
  reset.state.scroll = 0.7f;
  reset.frame();
  // The thumb starts near x 373, so the first click falls on the bare track; the second must still
  // count as a double click and reset both values.
  reset.f.h.click_at({41, 6});
  reset.frame();
  reset.f.h.click_at({41, 6});
  reset.frame();
  EXPECT_EQ(reset.state.zoom, 1.0f);
  EXPECT_EQ(reset.state.scroll, 0.0f);
}

}  // namespace
}  // namespace ostrel::studio
