// Canvas gestures driven by scripted frames of pointer facts against a small score.

#include "views/score/interact/score_gestures.h"

#include <gtest/gtest.h>

#include <variant>

namespace zephyne::score {
namespace {

using onset::DrumPiece;
namespace cmd = editor::cmd;

// One 4/4 bar at 120 BPM (a 1/16 step is 125 ms): a snare and a kick at 500 ms.
struct Board {
  DrumSession session;
  DrumLayout layout;
  CanvasEdit edit;
  std::vector<editor::EditorCommand> commands;

  Board() {
    onset::DrumScore s;
    s.events = {{.id = "s", .timestampMs = 500, .piece = DrumPiece::snare},
                {.id = "k", .timestampMs = 500, .piece = DrumPiece::kick}};
    s.normalize();
    session.score = s;
    layout = DrumLayout::build(s, LayoutMetrics::make(1200.0f, 1.0f, 3));
  }
  const LayoutMeasure& bar() const { return layout.measures[0]; }
  const LayoutNotehead& head(const std::string& id) const {
    for (const LayoutNotehead& h : bar().noteheads)
      if (h.hit_id == id) return h;
    throw std::out_of_range(id);
  }
  ui::Vec2 at(const std::string& id) const { return {head(id).x, head(id).y}; }
  // An empty staff point at a fraction of the content range, on the snare's step.
  ui::Vec2 empty_at(float fraction) const {
    const LayoutMeasure& m = bar();
    return {m.content_start_x + fraction * (m.content_end_x - m.content_start_x),
            DrumLayout::y_for_step(m, 5, layout.metrics.line_spacing)};
  }
  GestureOutcome frame(GesturePointer g) {
    return score_gestures(g, layout, session, edit, commands);
  }
  // A press at `from`, moved to `to` over frames, released there.
  void drag(ui::Vec2 from, ui::Vec2 to, bool additive = false) {
    frame({.point = from, .additive = additive, .drag_started = true, .press = from});
    frame({.point = to, .additive = additive, .dragging = true, .press = from});
    frame({.point = to, .additive = additive, .drag_stopped = true, .press = from});
  }
  template <typename T>
  std::vector<T> pushed() const {
    std::vector<T> out;
    for (const auto& c : commands)
      if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
  }
};

TEST(ScoreGestures, DoubleClickOnEmptyStaffWritesAfterTheFirstClickSought) {
  for (bool alt : {false, true}) {
    Board b;
    b.edit.selection = {"s"};
    const ui::Vec2 p = b.empty_at(0.52f);  // 1040 ms: snaps to 1000
    const std::uint64_t exact = b.layout.time_at_x(b.bar(), p.x, false);
    b.frame({.point = p, .alt = alt, .click = true});
    EXPECT_TRUE(b.edit.selection.empty());
    ASSERT_EQ(b.pushed<cmd::Seek>().size(), 1u);
    EXPECT_EQ(b.pushed<cmd::Seek>()[0].ms, static_cast<std::int64_t>(exact));
    EXPECT_EQ(b.frame({.point = p, .alt = alt, .double_click = true}), GestureOutcome::hit_written);
    const auto writes = b.pushed<cmd::WriteHit>();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].ms, alt ? exact : 1000u) << alt;
    EXPECT_EQ(writes[0].piece, DrumPiece::snare);
    EXPECT_EQ(b.pushed<cmd::Seek>().size(), 1u);  // the writing frame seeks nothing more
  }
  // On a hit a double click writes nothing and selects it.
  Board b;
  b.frame({.point = b.at("s"), .double_click = true});
  EXPECT_TRUE(b.pushed<cmd::WriteHit>().empty());
  EXPECT_EQ(b.edit.selection, std::vector<std::string>{"s"});
}

TEST(ScoreGestures, DragsMoveHitsOnlyBeyondTheSlop) {
  struct Case {
    float dy;  // upwards, points
    bool moves;
  } cases[] = {{3.0f, false}, {5.0f, true}};
  for (const Case& c : cases) {
    Board b;
    const ui::Vec2 from = b.at("s");
    // Straight up: 5 points is a staff step on, so the moved snare lands on the mid tom.
    b.drag(from, {from.x, from.y - c.dy});
    const auto moves = b.pushed<cmd::MoveHits>();
    EXPECT_EQ(moves.empty(), !c.moves) << c.dy;
    if (c.moves) {
      EXPECT_EQ(moves[0].ids, std::vector<std::string>{"s"});
      EXPECT_EQ(moves[0].pieces[0], DrumPiece::mid_tom);
    }
  }
}

TEST(ScoreGestures, DraggingTwoHitsOneRowUpMovesEachByARow) {
  Board b;
  b.edit.selection = {"s", "k"};
  const float step = b.layout.metrics.line_spacing / 2.0f;
  const ui::Vec2 from = b.at("s");
  b.drag(from, {from.x, from.y - step});  // snare row to mid tom row
  const auto moves = b.pushed<cmd::MoveHits>();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].ids, (std::vector<std::string>{"s", "k"}));
  EXPECT_EQ(moves[0].pieces, (std::vector<DrumPiece>{DrumPiece::mid_tom, DrumPiece::low_tom}));
  EXPECT_EQ(moves[0].times, (std::vector<std::uint64_t>{500, 500}));
  EXPECT_FALSE(b.edit.drag);
  // The row change set the pen.
  ASSERT_FALSE(b.pushed<cmd::SetPen>().empty());
  EXPECT_EQ(b.pushed<cmd::SetPen>().back().piece, DrumPiece::mid_tom);
}

TEST(ScoreGestures, SmallRectangleClicksLargerOneSelects) {
  struct Case {
    ui::Vec2 size;
    bool selects;
  } cases[] = {{{4, 4}, false}, {{5, 1}, true}};
  for (const Case& c : cases) {
    Board b;
    b.edit.selection = {"k"};
    const ui::Vec2 s = b.at("s");
    const ui::Vec2 start{s.x - 40.0f, s.y};  // empty staff: a press opens a rectangle
    b.drag(start, {start.x + c.size.x, start.y + c.size.y});
    // Both clear the selection (no head lies in the 5 x 1 box); only the click seeks.
    EXPECT_TRUE(b.edit.selection.empty());
    EXPECT_EQ(b.pushed<cmd::Seek>().size(), c.selects ? 0u : 1u);
  }
  // A rectangle around the snare selects it alone; additive keeps the kick.
  for (bool additive : {false, true}) {
    Board b;
    b.edit.selection = {"k"};
    const ui::Vec2 s = b.at("s");
    b.drag({s.x - 30.0f, s.y - 6.0f}, {s.x + 30.0f, s.y + 3.0f}, additive);
    const std::vector<std::string> want =
        additive ? std::vector<std::string>{"k", "s"} : std::vector<std::string>{"s"};
    EXPECT_EQ(b.edit.selection, want);
  }
}

TEST(ScoreGestures, ClicksSelectToggleAndSeek) {
  Board b;
  b.frame({.point = b.at("s"), .click = true});
  EXPECT_EQ(b.edit.selection, std::vector<std::string>{"s"});
  b.frame({.point = b.at("k"), .additive = true, .click = true});
  EXPECT_EQ(b.edit.selection, (std::vector<std::string>{"s", "k"}));
  b.frame({.point = b.at("s"), .additive = true, .click = true});
  EXPECT_EQ(b.edit.selection, std::vector<std::string>{"k"});
  EXPECT_EQ(b.pushed<cmd::SetPen>().size(), 3u);
  EXPECT_TRUE(b.pushed<cmd::Seek>().empty());
  // Above y = 32 outside the measures nothing seeks; below the last system it does.
  b.frame({.point = ui::Vec2{300.0f, 20.0f}, .click = true});
  EXPECT_TRUE(b.pushed<cmd::Seek>().empty());
  b.frame({.point = ui::Vec2{300.0f, b.bar().system_bottom + 50.0f}, .click = true});
  EXPECT_EQ(b.pushed<cmd::Seek>().size(), 1u);
}

TEST(ScoreGestures, ContextRequestSelectsTheHitAndOpensTheMenu) {
  Board b;
  b.edit.selection = {"k"};
  EXPECT_EQ(b.frame({.point = b.at("s"), .context = true}), GestureOutcome::menu_opened);
  EXPECT_EQ(b.edit.selection, std::vector<std::string>{"s"});
  ASSERT_TRUE(b.edit.menu);
  EXPECT_EQ(b.edit.menu->hit, std::optional<std::string>("s"));
  EXPECT_EQ(b.edit.menu->time_ms, 500u);
  // On a selected hit the whole selection stays.
  b.edit.selection = {"k", "s"};
  b.frame({.point = b.at("s"), .context = true});
  EXPECT_EQ(b.edit.selection.size(), 2u);
}

TEST(ScoreGestures, AltHoverFollowsThePointer) {
  Board b;
  const ui::Vec2 p = b.empty_at(0.75f);
  b.frame({.point = p, .alt = true});
  ASSERT_TRUE(b.edit.hover);
  EXPECT_EQ(b.edit.hover->target.time_ms, 1500u);
  EXPECT_EQ(b.edit.hover->target.piece, DrumPiece::snare);
  b.frame({.point = p});
  EXPECT_FALSE(b.edit.hover);
}

}  // namespace
}  // namespace zephyne::score
