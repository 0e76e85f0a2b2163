/*
 * Checks how a drum score becomes drawn notation: bars grouped into systems, rests, stems, beams,
 * flags and noteheads. The tests build a score from (milliseconds, piece) pairs with score_of and
 * pass it to layout_of, which derives the metrics from width, zoom and grid and calls
 * DrumLayout::build. They then read the resulting measures. Many positions are expected relative
 * to the bar's own content edges, stems and line spacing rather than as pixel numbers. Since y
 * grows downwards, a height above the bottom staff line is subtracted from staff_bottom.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zephyne/domain/analysis_options.h"
#include "zephyne/domain/layout.h"

namespace zephyne {
namespace {

using onset::DrumPiece;
using onset::DrumScore;
using onset::DrumScoreEvent;

// LayoutMetrics::make receives the grid as a std::uint8_t, so the enum values are cast once here.
constexpr auto kSixteenth = static_cast<std::uint8_t>(QuantizeGrid::sixteenth);
constexpr auto kEighth = static_cast<std::uint8_t>(QuantizeGrid::eighth);
constexpr auto kThirtySecond = static_cast<std::uint8_t>(QuantizeGrid::thirty_second);

// A 120 BPM score of one bar or more; a 1/16 step is 125 ms, a 1/32 step 62.5 ms.
DrumScore score_of(std::vector<std::pair<std::uint64_t, DrumPiece>> hits,
                   onset::TimeSignature sig = {}, std::uint64_t duration = 0) {
  DrumScore s;
  s.timeSignature = sig;
  s.durationMs = duration;
  // Events keep the order of the hits and get the ids h0, h1 and so on, so a test can reach a hit
  // by its index to change it afterwards.
  for (std::size_t i = 0; i < hits.size(); ++i)
    s.events.push_back(
        {.id = "h" + std::to_string(i), .timestampMs = hits[i].first, .piece = hits[i].second});
  return s;
}

// By default a 4/4 bar has 16 steps. With another grid, step numbers and lengths must be counted
// in that grid's steps.
DrumLayout layout_of(const DrumScore& s, std::uint8_t grid = kSixteenth, float width = 1200.0f,
                     float zoom = 1.0f) {
  return DrumLayout::build(s, LayoutMetrics::make(width, zoom, grid));
}

TEST(ScoreLayout, EmptyScoreIsOneBarWithAMeasureRest) {
  const DrumLayout l = layout_of(DrumScore{});
  // A failed ASSERT ends the test, which keeps the indexing below from reading an empty vector.
  ASSERT_EQ(l.systems.size(), 1u);
  ASSERT_EQ(l.measures.size(), 1u);
  const LayoutMeasure& m = l.measures[0];
  ASSERT_EQ(m.rests.size(), 1u);
  EXPECT_EQ(m.rests[0].kind, RestKind::whole);
  EXPECT_TRUE(m.rests[0].measure_rest);
  // The centre is that of the content area, not of the whole bar. The measure rest sits three line
  // spacings above the bottom line, while the quarter rest in RestsFillOnlyEmptyHandBeats sits at
  // two.
  EXPECT_FLOAT_EQ(m.rests[0].x, (m.content_start_x + m.content_end_x) / 2.0f);
  EXPECT_FLOAT_EQ(m.rests[0].y, m.staff_bottom - 3.0f * l.metrics.line_spacing);
  EXPECT_TRUE(m.clef);
  EXPECT_TRUE(m.time_signature);
}

// A hit far away (an edit can move one there) lays out the first bars only, and
// the hits beyond them are left out rather than piled into the last bar.
TEST(ScoreLayout, StopsAtTheBarBound) {
  // A 4/4 bar lasts 2000 ms, so the snare would belong to bar 100,000,000 / 2000 = 50,000, counted
  // from 0, which is past the bound.
  const DrumLayout l = layout_of(score_of({{0, DrumPiece::kick}, {100'000'000, DrumPiece::snare}}));
  ASSERT_EQ(l.measures.size(), onset::kMaxDrumScoreBars);
  std::size_t heads = 0;
  for (const LayoutMeasure& m : l.measures) heads += m.noteheads.size();
  EXPECT_EQ(heads, 1u);
}

TEST(ScoreLayout, BarsPerSystemFollowWidthAndZoom) {
  struct Case {
    float width, zoom;
    std::size_t bars_in_first_system;
  } cases[] = {{2000.0f, 1.0f, 4},
               {460.0f, 1.8f, 1},
               {1000.0f, 1.0f, 3},
               {700.0f, 0.7f, 3},
               {300.0f, 1.0f, 1}};
  // Eight bars are more than any count expected above, so width and zoom decide the first break,
  // not the end of the score. Zooming out makes room: 700 wide at zoom 0.7 fits as many bars as
  // 1000 wide at zoom 1, since 700 / 0.7 = 1000.
  const DrumScore eight_bars = score_of({}, {}, 8 * 2000);
  for (const Case& c : cases) {
    const DrumLayout l = layout_of(eight_bars, kSixteenth, c.width, c.zoom);
    const LayoutSystem& first = l.systems.front();
    EXPECT_EQ(first.end_bar - first.first_bar, c.bars_in_first_system) << c.width << " " << c.zoom;
  }
}

TEST(ScoreLayout, TenBarsGiveFourFourTwoWithWeightedBars) {
  const DrumLayout l = layout_of(score_of({}, {}, 10 * 2000), kSixteenth, 2000.0f);
  ASSERT_EQ(l.systems.size(), 3u);
  EXPECT_EQ(l.systems[2].end_bar - l.systems[2].first_bar, 2u);
  auto width = [&](std::size_t bar) { return l.measures[bar].right_x - l.measures[bar].left_x; };
  // The opening bar of a system is wider than the next one. The factor is 1.24 in the first
  // system, which shows a time signature beside the clef, and 1.1 in the later ones.
  EXPECT_NEAR(width(0) / width(1), 1.24f, 1e-4);
  EXPECT_NEAR(width(4) / width(5), 1.1f, 1e-4);
  EXPECT_NEAR(width(8) / width(9), 1.1f, 1e-4);
  // With a margin of 28 on both sides, 1944 is usable. The last system has two bars where four
  // fit, and they take half of that, 972, instead of being stretched to the right margin.
  const float usable = 2000.0f - 2.0f * 28.0f;
  EXPECT_NEAR(width(8) + width(9), usable / 2.0f, 1e-2);
  EXPECT_NEAR(l.measures[4].left_x, 28.0f, 1e-4);
  EXPECT_TRUE(l.measures[4].clef);
  EXPECT_FALSE(l.measures[4].time_signature);
  // This is 36 above, three systems of 138 each and 28 below, 478 in total.
  EXPECT_FLOAT_EQ(l.content_height, 36.0f + 3.0f * 138.0f + 28.0f);
}

// The hands stems of bar 0 as (step, length, beamed) and the beams and flags.
struct Spelled {
  std::vector<std::uint32_t> steps, lengths;
  std::vector<bool> beamed;
  std::size_t primary_beams = 0, flags = 0;
};

Spelled spelled(const LayoutMeasure& m) {
  Spelled out;
  for (const LayoutStem& s : m.stems) {
    out.steps.push_back(s.step);
    out.lengths.push_back(s.length);
    out.beamed.push_back(s.beamed);
  }
  // The comparison adds 1 for a level 1 beam and 0 for deeper ones, so a beamed group counts once
  // however many beams are stacked in it.
  for (const LayoutBeam& b : m.beams) out.primary_beams += b.level == 1;
  out.flags = m.flags.size();
  return out;
}

// Lengths are in grid steps: an eighth is 2 at 1/16 and 1 at 1/8. In these cases a hit lasts until
// the next one, but at most one beat and never past the bar. With hits on steps 0, 2, 4 and 6, the
// last gets 4 although ten steps remain; on step 14 only 2 remain. The eighth on step 4 is flagged
// because its neighbour in the beat is a quarter, which takes no beam.
TEST(ScoreLayout, SpellsLengthsBeamsAndFlags) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> hat_times;
    onset::TimeSignature sig;
    std::uint8_t grid;
    std::vector<std::uint32_t> lengths;
    std::vector<bool> beamed;
    std::size_t primary_beams, flags;
  } cases[] = {
      {"eight eighths beam in pairs per beat",
       {0, 250, 500, 750, 1000, 1250, 1500, 1750},
       {},
       kSixteenth,
       {2, 2, 2, 2, 2, 2, 2, 2},
       {true, true, true, true, true, true, true, true},
       4,
       0},
      {"a pair, a flagged eighth and a quarter",
       {0, 250, 500, 750},
       {},
       kSixteenth,
       {2, 2, 2, 4},
       {true, true, false, false},
       1,
       1},
      {"a lone late hit is a quarter", {375}, {}, kSixteenth, {4}, {false}, 0, 0},
      {"six eighths in 6/8 form two groups of three",
       {0, 250, 500, 750, 1000, 1250},
       {6, 8},
       kEighth,
       {1, 1, 1, 1, 1, 1},
       {true, true, true, true, true, true},
       2,
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::uint64_t, DrumPiece>> hits;
    for (std::uint64_t t : c.hat_times) hits.push_back({t, DrumPiece::closed_hat});
    const DrumLayout l = layout_of(score_of(hits, c.sig), c.grid);
    const Spelled got = spelled(l.measures[0]);
    EXPECT_EQ(got.lengths, c.lengths) << c.name;
    EXPECT_EQ(got.beamed, c.beamed) << c.name;
    EXPECT_EQ(got.primary_beams, c.primary_beams) << c.name;
    EXPECT_EQ(got.flags, c.flags) << c.name;
  }
}

TEST(ScoreLayout, BeamedStemsEndOnOneLine) {
  // Snare then crash as eighths: the crash's higher head sets the beam line for both.
  const DrumLayout l = layout_of(
      score_of({{0, DrumPiece::snare}, {250, DrumPiece::crash}, {500, DrumPiece::snare}}));
  const LayoutMeasure& m = l.measures[0];
  ASSERT_EQ(m.stems.size(), 3u);
  const float v = l.metrics.line_spacing;
  // The crash head is on staff step 10 and its stem is 3.35 line spacings long. The snare's stem
  // starts lower and is lengthened to reach the same line.
  const float crash_y = DrumLayout::y_for_step(m, 10, v);
  EXPECT_FLOAT_EQ(m.stems[1].end_y, crash_y - 3.35f * v);
  EXPECT_FLOAT_EQ(m.stems[0].end_y, m.stems[1].end_y);
  // The snare at 500 ms opens the second beat as a quarter, so only the first two stems share a
  // beam.
  ASSERT_EQ(m.beams.size(), 1u);
  EXPECT_FLOAT_EQ(m.beams[0].start_x, m.stems[0].x);
  EXPECT_FLOAT_EQ(m.beams[0].end_x, m.stems[1].x);
}

TEST(ScoreLayout, SecondaryBeamsAndStubs) {
  // At 1/32 (s = 8): a sixteenth on step 5 and a thirty-second on step 7 close the
  // first beat; the quarter on step 8 starts the next. Level 2 joins both stems,
  // level 3 is a left-pointing stub on the last of the run.
  const DrumLayout l = layout_of(
      score_of({{312, DrumPiece::snare}, {437, DrumPiece::snare}, {500, DrumPiece::snare}}),
      kThirtySecond);
  const LayoutMeasure& m = l.measures[0];
  ASSERT_EQ(m.stems.size(), 3u);
  std::vector<std::uint8_t> counts, levels;
  for (const LayoutStem& s : m.stems) counts.push_back(s.beam_count);
  for (const LayoutBeam& b : m.beams) levels.push_back(b.level);
  // Steps are 62.5 ms, so 312 and 437 ms round to steps 5 and 7. The first hit lasts 2 steps, a
  // sixteenth with two beams; the second lasts 1 step, a thirty-second with three; the quarter has
  // none.
  EXPECT_EQ(counts, (std::vector<std::uint8_t>{2, 3, 0}));
  ASSERT_EQ(levels, (std::vector<std::uint8_t>{1, 2, 3}));
  const float v = l.metrics.line_spacing;
  // Stacked beams are 0.42 of a line spacing apart but at least 4 units, and each deeper level
  // lies further down, towards the heads.
  const float gap = std::max(0.42f * v, 4.0f);
  EXPECT_FLOAT_EQ(m.beams[1].start_x, m.stems[0].x);
  EXPECT_FLOAT_EQ(m.beams[1].end_x, m.stems[1].x);
  EXPECT_FLOAT_EQ(m.beams[1].start_y, m.beams[0].start_y + gap);
  const LayoutBeam& stub = m.beams[2];
  EXPECT_FLOAT_EQ(stub.end_x, m.stems[1].x);
  EXPECT_FLOAT_EQ(stub.start_x, m.stems[1].x - std::max(0.72f * v, 6.5f));
  EXPECT_FLOAT_EQ(stub.start_y, m.beams[0].start_y + 2.0f * gap);
  EXPECT_TRUE(m.flags.empty());
}

TEST(ScoreLayout, RestsFillOnlyEmptyHandBeats) {
  const DrumLayout l =
      layout_of(score_of({{0, DrumPiece::snare}, {0, DrumPiece::kick}, {1000, DrumPiece::kick}}));
  const LayoutMeasure& m = l.measures[0];
  // The hands play on beat 1 only. Beat 2 gives a quarter rest over steps 4 to 8, centred at 6/16,
  // and beats 3 and 4 merge into a half rest over steps 8 to 16, centred at 12/16. The kick at
  // 1000 ms does not split the half rest, because rests follow the hands alone.
  ASSERT_EQ(m.rests.size(), 2u);
  EXPECT_EQ(m.rests[0].kind, RestKind::quarter);
  EXPECT_EQ(m.rests[1].kind, RestKind::half);
  const float room = m.content_end_x - m.content_start_x;
  EXPECT_FLOAT_EQ(m.rests[0].x, m.content_start_x + 6.0f / 16.0f * room);
  EXPECT_FLOAT_EQ(m.rests[1].x, m.content_start_x + 12.0f / 16.0f * room);
  EXPECT_FLOAT_EQ(m.rests[0].y, m.staff_bottom - 2.0f * l.metrics.line_spacing);
  // Feet only: no rests at all.
  EXPECT_TRUE(layout_of(score_of({{0, DrumPiece::kick}})).measures[0].rests.empty());
}

TEST(ScoreLayout, VoicesNoteheadsAndMarks) {
  DrumScore s = score_of({{0, DrumPiece::kick},
                          {0, DrumPiece::snare},
                          {500, DrumPiece::open_hat},
                          {1000, DrumPiece::ride}});
  // These indices follow the input order, where the kick comes first; the layout below lists it
  // last.
  s.events[1].articulation = onset::Articulation::ghost;
  s.events[3].articulation = onset::Articulation::bell;
  const DrumLayout l = layout_of(s);
  const LayoutMeasure& m = l.measures[0];
  ASSERT_EQ(m.stems.size(), 4u);
  // Hands first (snare, open hat, ride), then the kick on its own down stem.
  EXPECT_EQ(m.stems[3].voice, kFeetVoice);
  // A down stem stands left of its head and an up stem right of it. Index 3 is the kick in both
  // lists because each of the four hits has its own stem.
  EXPECT_LT(m.stems[3].x, m.noteheads[3].x);
  EXPECT_GT(m.stems[0].x, m.noteheads[0].x);
  struct Head {
    DrumPiece piece;
    std::uint8_t kind;
    std::vector<NoteMark> marks;
    bool stem_down;
  } want[] = {{DrumPiece::snare, kHeadNormal, {NoteMark::ghost}, false},
              {DrumPiece::open_hat, kHeadCross, {NoteMark::open_hat}, false},
              {DrumPiece::ride, kHeadDiamond, {NoteMark::bell}, false},
              {DrumPiece::kick, kHeadNormal, {}, true}};
  ASSERT_EQ(m.noteheads.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.noteheads[i].piece, want[i].piece) << i;
    EXPECT_EQ(m.noteheads[i].kind, want[i].kind) << i;
    EXPECT_EQ(m.noteheads[i].marks, want[i].marks) << i;
    EXPECT_EQ(m.noteheads[i].stem_down, want[i].stem_down) << i;
  }
}

}  // namespace
}  // namespace zephyne
