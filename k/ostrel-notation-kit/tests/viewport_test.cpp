// Hit tests of the staff: head boxes and their edges, ties between heads, rests,
// measures and seeks, and the rounding of pitch-drag steps.

#include "ostrel/notation/staff/viewport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::notation {
namespace {

// Places heads, rests and measures at hand-picked points and checks what a pointer position
// resolves to, then how far a vertical drag counts in pitch steps. Sizes are multiples of one
// constant, so the expected borders come from the same arithmetic as the points tried. Borders are
// probed in pairs where possible, once on the edge and once just beyond it. No window or frame is
// involved: the functions get plain engraving data.
constexpr float kS = 10;

// The span index is ten times the id, so a hit that mixes up the two fails: note 1 must report
// span 10.
engrave::PlacedNote head(std::uint64_t id, float x, float y, std::uint32_t code = 0x100) {
  engrave::PlacedNote n;
  n.note_id = id;
  n.span_index = id * 10;
  n.head_x = x;
  n.head_y = y;
  n.glyph_code = code;
  return n;
}

TEST(StaffHits, HeadBoxesEdgesAndTies) {
  engrave::NotationPlacement p;
  p.notes = {head(1, 100, 100), head(2, 110, 100), head(3, 300, 100, 0x1)};  // 3: whole
  // Half the head's width plus a margin: 5.9 + 2.5 = 8.4 points. Note 1 thus reaches 108.4 and
  // overlaps note 2, which begins at 101.6, so 105 and 106 test the choice between two hits.
  const float half = 1.18f * kS / 2 + 0.25f * kS;
  const float whole_half = 1.688f * kS / 2 + 0.25f * kS;
  struct Case {
    ui::Vec2 point;
    std::optional<std::uint64_t> id;
  };
  const Case cases[] = {
      {{100 - half, 100}, 1},            // the border still hits
      {{100 - half - 0.01f, 103}, {}},   // just outside
      {{100, 100 + 0.55f * kS}, 1},      // the lower edge
      {{105, 100}, 1},                   // equal distance: the first placed wins
      {{106, 100}, 2},
      {{300 + whole_half, 100}, 3},      // whole heads are wider
      {{300 + whole_half + 0.01f, 100}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.x);
    const engrave::PlacedNote* got = note_head_at(p, c.point, kS);
    EXPECT_EQ(got ? std::optional(got->note_id) : std::nullopt, c.id);
  }
}

TEST(StaffHits, RestsOnlyWithoutAHead) {
  engrave::NotationPlacement p;
  p.notes = {head(1, 100, 100)};
  engrave::PlacedRest r;
  r.rest_id = 9;
  r.span_index = 4;
  r.x = 104;
  r.y = 110;
  p.rests = {r};
  // This point is also just 4 across and 10 up from the rest, less than the 12.5 it reaches
  // downwards in the next check, yet the head must win.
  EXPECT_EQ(note_at(p, {100, 100}, kS), (NoteHit{1, 10, false}));
  EXPECT_EQ(note_at(p, {104, 110 + 1.25f * kS}, kS), (NoteHit{9, 4, true}));
  EXPECT_EQ(note_at(p, {104 + 0.96f * kS, 110}, kS), std::nullopt);
}

TEST(StaffHits, MeasuresAndSeeks) {
  StaffEngraving e;
  e.systems.resize(1);
  e.systems[0].top_y = 0;
  e.systems[0].bottom_y = 100;
  for (std::uint64_t k = 0; k < 2; ++k) {
    engrave::SystemMeasure m;
    m.span_index = k;
    m.left_x = 100.0f * static_cast<float>(k);
    m.right_x = m.left_x + 100;
    e.systems[0].measures.push_back(m);
    engrave::MeasureTimeMap map;
    map.points = {{0, m.left_x}, {1, m.right_x}};
    map.length = 4;
    e.placement.measure_maps.push_back(map);
  }
  StaffView view;
  for (std::uint64_t k = 0; k < 2; ++k) {
    engrave::MeasureSpan span;
    span.index = span.measure_index = k;
    span.start = k * 1920;
    span.end = span.start + 1920;
    view.input.spans.push_back(span);
  }
  EXPECT_EQ(measure_at(e.systems, {100, 100}), 0u);  // a shared edge: the first measure
  EXPECT_EQ(measure_at(e.systems, {150, 50}), 1u);
  EXPECT_EQ(measure_at(e.systems, {150, 101}), std::nullopt);
  const std::optional<Seek> seek = seek_at(view, e, {150, 50}, true);
  ASSERT_TRUE(seek);
  // x = 150 is halfway between the map's points at 100 and 200, so the tick is half of 1920 past
  // the span's start.
  EXPECT_EQ(*seek, (Seek{1, 1920 + 960, true}));
  EXPECT_EQ(seek_at(view, e, {250, 50}, false), std::nullopt);
}

TEST(StaffHits, PitchStepsRoundHalvesAwayFromZero) {
  const float step = kS / 2;
  struct Case {
    float moved;  // up, in steps
    std::int8_t want;
  };
  for (const Case c : {Case{1.4f, 1}, Case{1.5f, 2}, Case{-1.5f, -2}, Case{0.4f, 0},
                       Case{400, 127}, Case{-400, -127}}) {
    // y grows downwards, so moving up subtracts: 1.5 steps of 5 points end at 92.5. The result is
    // held to 127 either way, which fits its 8 bits.
    EXPECT_EQ(pitch_steps(100, 100 - c.moved * step, step), c.want) << c.moved;
  }
  EXPECT_EQ(pitch_steps(100, std::nullopt, step), 0);
  // A zero or NaN step cannot be divided by and must give no movement.
  EXPECT_EQ(pitch_steps(100, 50, 0), 0);
  EXPECT_EQ(pitch_steps(100, 50, std::nanf("")), 0);
}

}  // namespace
}  // namespace ostrel::notation
