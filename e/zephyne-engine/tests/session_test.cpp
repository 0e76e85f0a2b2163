/*
 * Checks the grid labels, the queries of DrumSession and the quantizing of hits. A label is parsed
 * to a QuantizeGrid, and steps_per_beat gives that grid's steps in a beat; quantize_score takes
 * the grid, while quantized takes a number of subdivisions directly. The session queries read an
 * optional score and must also answer without one. Scores here keep the default tempo of 120 BPM
 * unless a case sets another, so a beat is 500 ms and a 1/16 step 125 ms.
 */
#include "zephyne/domain/session.h"

#include <gtest/gtest.h>

#include <vector>

#include "zephyne/domain/rhythm.h"

namespace zephyne {
namespace {

using onset::DrumPiece;

TEST(QuantizeGridText, ParsesTrimmedLabelsOnly) {
  struct Case {
    const char* text;
    QuantizeGrid want;
  };
  // Outer whitespace is dropped and the triplet letter may be in either case, but a space inside
  // the label makes it unknown. Unknown labels, including triplets that have no grid such as 1/4T,
  // fall back to a sixteenth. The ideographic space is a separate literal because a hex escape
  // takes in all hex digits that follow, so the 1 of 1/8T would become part of it.
  const Case cases[] = {
      {"1/4", QuantizeGrid::quarter},
      {"1/8", QuantizeGrid::eighth},
      {" 1/8t ", QuantizeGrid::eighth_triplet},
      {"\xE3\x80\x80"
       "1/8T\t",
       QuantizeGrid::eighth_triplet},  // ideographic space
      {"1/16t", QuantizeGrid::sixteenth_triplet},
      {"1/16T", QuantizeGrid::sixteenth_triplet},
      {"1/32", QuantizeGrid::thirty_second},
      {"1/8 T", QuantizeGrid::sixteenth},
      {"1/32t", QuantizeGrid::sixteenth},
      {"1/4T", QuantizeGrid::sixteenth},
      {"", QuantizeGrid::sixteenth},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnalysisOptions{.quantization = c.text}.quantize_grid(), c.want) << c.text;
  }
  // The table is indexed by the enum's numeric value, so reordering QuantizeGrid breaks this test.
  // The loop also checks that a grid set through set_grid is read back unchanged.
  const std::uint8_t steps[] = {1, 2, 3, 4, 6, 8};
  for (std::uint8_t i = 0; i < 6; ++i) {
    AnalysisOptions options;
    options.set_grid(static_cast<QuantizeGrid>(i));
    EXPECT_EQ(options.quantize_grid(), static_cast<QuantizeGrid>(i)) << options.quantization;
    EXPECT_EQ(steps_per_beat(static_cast<QuantizeGrid>(i)), steps[i]);
  }
}

onset::DrumScore score_in(onset::TimeSignature signature) {
  onset::DrumScore s;
  s.timeSignature = signature;
  s.durationMs = 9000;
  return s;
}

TEST(DrumSessionQueries, BarAndBeat) {
  struct Case {
    std::optional<onset::TimeSignature> signature;  // none: no score
    std::uint64_t t;
    BarBeat want;
  };
  // Bars and beats count from 1. In 4/4, 1999 ms is 1999 / 500 = 3.998 beats in, hence beat 4.998;
  // one millisecond later bar 2 starts. In 6/8 a beat is an eighth of 250 ms and a bar 1500 ms, so
  // 1600 ms is 100 / 250 = 0.4 into bar 2. Without a score the answer is bar 1, beat 1 of 4 at any
  // time.
  const Case cases[] = {
      {std::nullopt, 9000, {1, 1.0, 4}},
      {onset::TimeSignature{4, 4}, 0, {1, 1.0, 4}},
      {onset::TimeSignature{4, 4}, 1999, {1, 4.998, 4}},
      {onset::TimeSignature{4, 4}, 2000, {2, 1.0, 4}},
      {onset::TimeSignature{6, 8}, 1600, {2, 1.4, 6}},
      {onset::TimeSignature{0, 4}, 10, {11, 1.0, 1}},  // not normalised: 1 ms bars of one beat
  };
  for (const Case& c : cases) {
    DrumSession session;
    if (c.signature) session.score = score_in(*c.signature);
    const BarBeat got = session.bar_beat_at(c.t);
    EXPECT_EQ(got.bar, c.want.bar) << c.t;
    EXPECT_NEAR(got.beat, c.want.beat, 1e-12) << c.t;
    EXPECT_EQ(got.beats_per_bar, c.want.beats_per_bar) << c.t;
  }
}

TEST(DrumSessionQueries, TitleReadinessTimelineAndRecentPieces) {
  DrumSession empty;
  EXPECT_FALSE(empty.is_ready());
  EXPECT_EQ(empty.display_title(), "Untitled Groove");
  EXPECT_EQ(empty.timeline_ms(), 0u);
  EXPECT_TRUE(empty.recent_pieces(100, 120).empty());
  EXPECT_EQ(empty.revision, 1u);

  DrumSession session;
  session.score = score_in({4, 4});
  struct TitleCase {
    const char* title;
    const char* want;
  };
  // Whitespace, including a no-break space, only decides whether a title counts as blank. A title
  // with text is returned untrimmed.
  const TitleCase titles[] = {{"   ", "Untitled Groove"},
                              {"", "Untitled Groove"},
                              {"Beat ", "Beat "},
                              {"\xC2\xA0", "Untitled Groove"}};
  for (const TitleCase& c : titles) {
    session.score->title = c.title;
    EXPECT_EQ(session.display_title(), c.want);
  }
  EXPECT_TRUE(session.is_ready());
  EXPECT_EQ(session.timeline_ms(), 9000u);

  session.score->events = {{.id = "old", .timestampMs = 879, .piece = DrumPiece::crash},
                           {.id = "edge", .timestampMs = 880, .piece = DrumPiece::snare},
                           {.id = "k", .timestampMs = 900, .piece = DrumPiece::kick},
                           {.id = "s2", .timestampMs = 950, .piece = DrumPiece::snare},
                           {.id = "now", .timestampMs = 1000, .piece = DrumPiece::ride},
                           {.id = "late", .timestampMs = 1001, .piece = DrumPiece::open_hat}};
  // The window runs from 1000 - 120 = 880 to 1000 with both ends included, so the hits at 879 and
  // 1001 drop out. The snare at 880 and 950 is listed once, at its first place.
  EXPECT_EQ(session.recent_pieces(1000, 120),
            (std::vector<DrumPiece>{DrumPiece::snare, DrumPiece::kick, DrumPiece::ride}));
  EXPECT_EQ(session.recent_pieces(50, 120), std::vector<DrumPiece>{});
}

TEST(Quantize, MovesHitsTowardTheGrid) {
  struct Case {
    float tempo;
    QuantizeGrid grid;
    float strength;
    std::uint64_t at, duration;
    std::uint64_t want_at, want_duration;
  };
  using G = QuantizeGrid;
  // At full strength a hit goes to the nearest step: 62 / 125 = 0.496 gives 0 and 63 / 125 = 0.504
  // gives 125. At strength 0.5, 190 moves half of the 60 ms to 250, giving 220. Strength is
  // limited to 0 through 1 and NaN acts as 1. A duration below one step grows to one step, except
  // at strength 0, which changes nothing.
  const Case cases[] = {
      {120, G::sixteenth, 1.0f, 130, 125, 125, 125},
      {120, G::sixteenth, 1.0f, 190, 125, 250, 125},
      {120, G::sixteenth, 1.0f, 62, 125, 0, 125},
      {120, G::sixteenth, 1.0f, 63, 125, 125, 125},
      {120, G::sixteenth, 0.5f, 190, 125, 220, 125},
      {120, G::sixteenth, 1.0f, 500, 10, 500, 125},
      {120, G::sixteenth, 1.0f, 500, 0, 500, 125},
      {120, G::sixteenth, 0.0f, 190, 10, 190, 10},
      {120, G::sixteenth, 2.0f, 190, 10, 250, 125},
      {120, G::sixteenth, NAN, 190, 10, 250, 125},
      {120, G::sixteenth, -1.0f, 190, 10, 190, 10},
      {90, G::eighth_triplet, 1.0f, 230, 222, 222, 222},
      {NAN, G::sixteenth, 1.0f, 130, 125, 125, 125},
      {120, G::quarter, 1.0f, 9990, 10000, 10000, 10000},
  };
  for (const Case& c : cases) {
    onset::DrumScore s;
    s.tempoBpm = c.tempo;
    s.events = {{.id = "a", .timestampMs = c.at, .durationMs = c.duration}};
    const auto q = quantize_score(s, c.grid, c.strength);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->events[0].timestampMs, c.want_at) << c.at << " at strength " << c.strength;
    EXPECT_EQ(q->events[0].durationMs, c.want_duration) << c.duration;
    // NaN never equals itself, so the case with an unusable tempo is compared with the 120 that
    // replaces it.
    EXPECT_EQ(q->tempoBpm, std::isnan(c.tempo) ? 120.0f : c.tempo);
    EXPECT_EQ(s.events[0].timestampMs, c.at);  // the input stays
  }
}

TEST(Quantize, ReordersCrossedHitsAndRefusesBadSubdivisions) {
  onset::DrumScore s;
  s.events = {{.id = "b", .timestampMs = 120, .piece = DrumPiece::snare},
              {.id = "a", .timestampMs = 130, .piece = DrumPiece::snare},
              {.id = "k", .timestampMs = 126, .piece = DrumPiece::kick},
              {.id = "late", .timestampMs = 200}};
  const auto q = quantized(s, 4, 1.0f);
  ASSERT_TRUE(q);
  std::vector<std::string> ids;
  for (const auto& e : q->events) ids.push_back(e.id);
  // The first three hits all land on 125. The expected order among them is neither the input order
  // nor the original times: the kick precedes the snares, and the snares follow their ids.
  EXPECT_EQ(ids, (std::vector<std::string>{"k", "a", "b", "late"}));
  // The hit at 200 moves to 250 and lasts one step of 125, so the score ends at 375.
  EXPECT_EQ(q->durationMs, 375u);

  for (std::uint8_t bad : {std::uint8_t{0}, std::uint8_t{17}}) {
    const auto refused = quantized(s, bad, 1.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "quantization subdivisions must be between 1 and 16");
  }
  EXPECT_TRUE(quantized(s, 16, 1.0f));
  EXPECT_TRUE(quantized(onset::DrumScore{}, 1, 1.0f)->events.empty());
}

}  // namespace
}  // namespace zephyne
