// The Groove Grid: its geometry and drawing sizes as tables, the following rule, and
// scripted pointer frames through the input core that check the commands pushed.

#include "views/workspace/grid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "view_fixture.h"
#include "views/workspace/gridinput.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;
using onset::DrumPiece;

onset::DrumScore groove(std::uint32_t bars = 2) {
  return onset::DrumScore::blank("Groove", 120.0f, bars);
}

TEST(GridGeometry, StepsMeasuresAndWidths) {
  struct Case {
    QuantizeGrid grid;
    float zoom;
    float width;  // available, lane header included
    double step;
    std::uint64_t steps;
    float measure_width;
    bool scrolls;
  };
  const Case cases[] = {
      // 300 points of view showing 2 measures: the fill rule beats clamp(78, 92, 320).
      {QuantizeGrid::sixteenth, 0.5f, 426.0f, 125.0, 16, 150.0f, false},
      {QuantizeGrid::eighth_triplet, 1.0f, 426.0f, 2000.0 / 12.0, 12, 156.0f, true},
      {QuantizeGrid::quarter, 2.5f, 426.0f, 500.0, 4, 320.0f, true},
      {QuantizeGrid::thirty_second, 1.0f, 0.0f, 62.5, 32, 156.0f, true},  // view at least 220
  };
  for (const Case& c : cases) {
    const GridGeometry g = grid_geometry(groove(), c.grid, {c.width, 400.0f}, c.zoom, 10.0f);
    EXPECT_NEAR(g.step_ms, c.step, 1e-9);
    EXPECT_EQ(g.steps_per_measure, c.steps);
    EXPECT_FLOAT_EQ(g.measure_width, c.measure_width);
    EXPECT_EQ(g.shown_measures, 2u);
    EXPECT_DOUBLE_EQ(g.shown_ms, 4000.0);
    EXPECT_EQ(g.scrolls, c.scrolls);
  }
}

TEST(GridGeometry, HeightsAndTheShownLength) {
  onset::DrumScore long_score = groove(2);
  long_score.durationMs = 9000;  // beyond the bars: 5 measures
  struct Case {
    float height;
    float scroll_bar;
    float velocity, lane;
  };
  const Case cases[] = {
      {400.0f, 0.0f, 62.0f, 31.4f},             // 0.16 × 400 is above the 62 cap
      {200.0f, 0.0f, 32.0f, 14.4f},             // 0.16 of the height
      {100.0f, 0.0f, 28.0f, 11.2f},             // K is at least 164, the lane at least 28
      {400.0f, 20.0f, 0.16f * 380.0f, 29.52f},  // the scroll bar takes its height
  };
  for (const Case& c : cases) {
    const GridGeometry g =
        grid_geometry(long_score, QuantizeGrid::sixteenth, {1000.0f, c.height}, 2.5f, c.scroll_bar);
    EXPECT_FLOAT_EQ(g.velocity_height, c.velocity) << c.height;
    EXPECT_NEAR(g.lane_height, c.lane, 1e-4) << c.height;
    EXPECT_EQ(g.shown_measures, 5u);
  }
}

// The lane header's "VELOCITY" label stays whole when the pane cuts the velocity lane
// (at 860 x 480 the grid pane shows only its top 11 points).
TEST(GridDrawing, TheVelocityLabelStaysInsideAPaneThatCutsItsLane) {
  struct Case {
    const char* what;
    float line_y, lane_bottom, visible_bottom, expected;
  };
  const Case cases[] = {
      {"the whole lane shown", 400.0f, 440.0f, 600.0f, 420.0f},
      {"the lane cut 11 points below its rule", 437.0f, 475.0f, 448.0f, 443.25f},
      {"less room than the label: at the rule", 437.0f, 475.0f, 440.0f, 441.75f},
  };
  for (const Case& c : cases) {
    const float y = velocity_label_y(c.line_y, c.lane_bottom, c.visible_bottom);
    EXPECT_NEAR(y, c.expected, 1e-3) << c.what;
    EXPECT_GE(y - 4.75f + 1e-3f, c.line_y) << c.what << ": below the rule";
  }
}

TEST(GridDrawing, DiamondsStemsAndVelocitiesFromThePointer) {
  EXPECT_FLOAT_EQ(diamond_half_size(0, 20.0f), 4.05f);  // the 0.15 floor, under min(6.8)
  EXPECT_FLOAT_EQ(diamond_half_size(127, 20.0f), 6.6f);
  EXPECT_FLOAT_EQ(diamond_half_size(127, 40.0f), 6.6f);
  EXPECT_FLOAT_EQ(diamond_half_size(127, 10.0f), 3.4f);
  EXPECT_FLOAT_EQ(velocity_stem_length(0, 48.0f), 0.15f * 40.0f);
  const GridGeometry g = grid_geometry(groove(), QuantizeGrid::sixteenth, {1000.0f, 400.0f}, 1, 0);
  const float height = g.usable_height;
  EXPECT_EQ(velocity_at(g, height, height), 3);                  // the very bottom
  EXPECT_EQ(velocity_at(g, height, g.velocity_top()), 127);      // the top
  EXPECT_EQ(velocity_at(g, height, height - 3.0f - 27.0f), 64);  // half of 54
}

TEST(GridFollow, PlayingKeepsThePlayheadAt28PercentUnlessTheUserScrolled) {
  GridGeometry g = grid_geometry(groove(16), QuantizeGrid::sixteenth, {526.0f, 400.0f}, 1, 0);
  ASSERT_TRUE(g.scrolls);  // 16 × 156 in a 400-point view
  GridViewState state;
  const std::uint64_t playhead = 8000;  // 2 × 2000 ms bars = 312 points in
  EXPECT_FLOAT_EQ(*follow_scroll(g, state, playhead, true), 624.0f - 0.28f * 400.0f);
  state.user_scrolled = true;
  EXPECT_FALSE(follow_scroll(g, state, playhead, true));
  // Stopped: a playhead in view (with the margin) stays, one outside jumps to 30 %.
  state = {};
  state.scroll = 500.0f;
  EXPECT_FALSE(follow_scroll(g, state, playhead, false));
  state.scroll = 0.0f;
  EXPECT_FLOAT_EQ(*follow_scroll(g, state, playhead, false), 624.0f - 0.3f * 400.0f);
  state.last_playhead = playhead;
  EXPECT_FALSE(follow_scroll(g, state, playhead, false));
}

// Scripted pointer frames over a two-bar groove with a snare at 500 ms and a kick at
// 1000 ms, in a grid of 1/16 at 120 BPM.
class GridInput : public ::testing::Test {
 protected:
  GridInput() {
    score_.events.push_back({.id = "sd", .timestampMs = 500, .piece = DrumPiece::snare});
    score_.events.push_back(
        {.id = "kd", .timestampMs = 1000, .piece = DrumPiece::kick, .velocity = 64});
    g_ = grid_geometry(score_, QuantizeGrid::sixteenth, {1000.0f, 400.0f}, 1.0f, 0.0f);
  }
  ui::Vec2 at(double ms, DrumPiece piece) const {
    return {g_.x_of(ms),
            g_.lanes_top() + (static_cast<float>(lane_of(piece)) + 0.5f) * g_.lane_height};
  }
  float run(GridPointer p) {
    out_.clear();
    return groove_grid_input(p, score_, g_, g_.usable_height, state_, {&selection_, &pen_}, out_);
  }
  static GridPointer pointer(ui::Vec2 point) {
    GridPointer p;
    p.gesture.point = point;
    return p;
  }
  onset::DrumScore score_ = groove();
  GridGeometry g_;
  GridViewState state_;
  std::vector<std::string> selection_;
  score::Pen pen_;
  std::vector<editor::EditorCommand> out_;
};

TEST_F(GridInput, ADoubleClickOnAnEmptyLaneWritesASnappedHitWithThePen) {
  GridPointer p = pointer(at(1060.0, DrumPiece::ride));  // between steps 1000 and 1125
  p.gesture.double_click = true;
  run(p);
  ASSERT_EQ(out_.size(), 1u);
  const auto& write = std::get<cmd::WriteHit>(out_[0]);
  EXPECT_EQ(write.ms, 1000u);
  EXPECT_EQ(write.piece, DrumPiece::ride);
  EXPECT_EQ(write.velocity, pen_.velocity);
  EXPECT_EQ(pen_.piece, DrumPiece::ride);
}

TEST_F(GridInput, ClicksSelectSeekAndARightClickDeletes) {
  GridPointer hit = pointer(at(500.0, DrumPiece::snare));
  hit.gesture.click = true;
  run(hit);
  EXPECT_EQ(selection_, (std::vector<std::string>{"sd"}));
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(std::get<cmd::SetPen>(out_[0]).piece, DrumPiece::snare);

  GridPointer add = pointer(at(1000.0, DrumPiece::kick));
  add.gesture.click = add.gesture.additive = true;
  run(add);
  EXPECT_EQ(selection_, (std::vector<std::string>{"sd", "kd"}));

  GridPointer right = pointer(at(500.0, DrumPiece::snare));
  right.gesture.context = true;
  run(right);
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(std::get<cmd::DeleteHits>(out_[0]).ids, (std::vector<std::string>{"sd"}));
  EXPECT_EQ(selection_, (std::vector<std::string>{"kd"}));

  GridPointer empty = pointer(at(1530.4, DrumPiece::crash));
  empty.gesture.click = true;
  run(empty);
  EXPECT_TRUE(selection_.empty());
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_NEAR(std::get<cmd::Seek>(out_[0]).ms, 1530, 3);  // unsnapped
}

TEST_F(GridInput, TheVelocityLaneSetsTheNearestStemAndMiddleDragsOnlyPan) {
  GridPointer p = pointer({g_.x_of(1000.0) + 2.0f, g_.usable_height});
  p.gesture.click = true;
  run(p);
  ASSERT_EQ(out_.size(), 1u);
  const auto& set = std::get<cmd::SetHitsVelocity>(out_[0]);
  EXPECT_EQ(set.ids, (std::vector<std::string>{"kd"}));
  EXPECT_EQ(set.velocity, 3);
  EXPECT_EQ(selection_, (std::vector<std::string>{"kd"}));

  GridPointer pan = pointer(at(500.0, DrumPiece::snare));
  pan.panning = true;
  pan.pan_delta = -12.0f;
  pan.gesture.click = true;
  EXPECT_EQ(run(pan), -12.0f);
  EXPECT_TRUE(out_.empty());
}

TEST_F(GridInput, DraggingAHitMovesItBySnappedTimeAndLane) {
  GridPointer start = pointer(at(500.0, DrumPiece::snare));
  start.gesture.press = at(500.0, DrumPiece::snare);
  start.gesture.drag_started = start.gesture.dragging = true;
  start.primary_held = true;
  run(start);
  ASSERT_TRUE(state_.drag);
  GridPointer move = pointer(at(1240.0, DrumPiece::high_tom));
  move.gesture.dragging = true;
  move.primary_held = true;
  run(move);
  ASSERT_EQ(out_.size(), 1u);  // the pen follows the lane under the pointer
  EXPECT_EQ(std::get<cmd::SetPen>(out_[0]).piece, DrumPiece::high_tom);
  GridPointer stop = pointer(at(1240.0, DrumPiece::high_tom));
  stop.gesture.drag_stopped = true;
  run(stop);
  ASSERT_EQ(out_.size(), 1u);
  const auto& m = std::get<cmd::MoveHits>(out_[0]);
  EXPECT_EQ(m.ids, (std::vector<std::string>{"sd"}));
  EXPECT_EQ(m.times, (std::vector<std::uint64_t>{1250}));
  EXPECT_EQ(m.pieces, (std::vector<DrumPiece>{DrumPiece::high_tom}));
  EXPECT_FALSE(state_.drag);
}

TEST_F(GridInput, TheHitUnderThePointerIsAcceptedWithin12Points) {
  const ui::Vec2 snare = at(500.0, DrumPiece::snare);
  EXPECT_EQ(grid_hit_at(score_, g_, {snare.x + 11.0f, snare.y})->id, "sd");
  EXPECT_FALSE(grid_hit_at(score_, g_, {snare.x + 13.0f, snare.y}));
  EXPECT_FALSE(grid_hit_at(score_, g_, {snare.x, snare.y + 12.5f}));
}

}  // namespace
}  // namespace zephyne::workspace

namespace zephyne::workspace {
namespace {

// The whole view in frames: a grid of sixteen bars scrolls; a middle-button drag and
// the wheel both move it, and a click on a lane name makes that lane the pen piece.
class GridView : public testing::ViewFrames {
 protected:
  GridView() : ViewFrames({700.0f, 400.0f}) {
    session_.score = onset::DrumScore::blank("Groove", 120.0f, 16);
  }
  std::function<void(ui::Ui&)> drawer() {
    return [this](ui::Ui& ui) {
      groove_grid_view(ui, {&session_, base::Language::English, true, {&selection_, &pen_}}, state_,
                       commands_);
    };
  }
  DrumSession session_;
  GridViewState state_;
  std::vector<std::string> selection_;
  score::Pen pen_;
};

TEST_F(GridView, MiddleDragsAndTheWheelScrollAndALaneNameSetsThePen) {
  frame(drawer());
  h_.move_to({500.0f, 200.0f});
  frame(drawer());
  h_.press(ui::PointerButton::middle);
  frame(drawer());
  for (float x : {450.0f, 400.0f, 350.0f}) {
    h_.move_to({x, 200.0f});
    frame(drawer());
  }
  h_.release(ui::PointerButton::middle);
  frame(drawer());
  frame(drawer());
  EXPECT_GT(state_.scroll, 100.0f);
  const float panned = state_.scroll;
  h_.wheel({-3.0f, 0.0f});  // a sideways wheel over the view
  frame(drawer());
  frame(drawer());
  EXPECT_NE(state_.scroll, panned);
  EXPECT_TRUE(commands_.empty() || !std::holds_alternative<editor::cmd::WriteHit>(commands_[0]));

  click("Mid Tom", drawer());
  EXPECT_EQ(pen_.piece, onset::DrumPiece::mid_tom);
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(std::get<editor::cmd::SetPen>(commands_[0]).piece, onset::DrumPiece::mid_tom);
}

}  // namespace
}  // namespace zephyne::workspace
