/*
 * Runs small chord lists through clean_chord_timeline and compares the result event by event. The
 * table covers which events are dropped, which of two competing events wins, and where an event is
 * cut or merged. A second test checks that the remaining members of an event come through
 * unchanged and calls the keep_chord_event filter directly.
 */
#include "tamblin/chord_timeline_cleanup.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using tamblin::ChordTimelineEvent;

ChordTimelineEvent ev(const char* name, float start, std::optional<float> end,
                      std::optional<float> confidence = std::nullopt) {
  ChordTimelineEvent e;
  e.chordName = name;
  e.timestamp = start;
  e.endTimestamp = end;
  e.confidence = confidence;
  return e;
}

// The expected end is a plain float because an event that came in without an end must leave with
// one.
struct Span {
  std::string name;
  float start;
  float end;
  std::optional<float> confidence;
};

TEST(ChordTimelineCleanup, ResolvesOnsetsOverlapsAndMerges) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<ChordTimelineEvent> in;
    std::vector<Span> out;
  };
  // Pairs of cases bracket the two time limits. Starts 0.03 s apart count as one onset, 0.07 s
  // apart they do not; gaps of 0.05 s between equal names merge, 0.09 s do not. When G replaces C
  // at the same onset it takes over the start 0.0 and keeps its own end 2.0.
  const Case cases[] = {
      {"empty", {}, {}},
      {"one event without end", {ev("C", 1.0f, {})}, {{"C", 1.0f, 1.0f + 0.001f, {}}}},
      {"unknown and blank names are removed, N.C. stays",
       {ev("Unknown", 0, 1), ev("UNKNOWN chord", 1, 2), ev("   ", 2, 3), ev("N.C.", 3, 4)},
       {{"N.C.", 3, 4, {}}}},
      {"same onset, the more confident replaces",
       {ev("C", 0.0f, 1.0f, 0.5f), ev("G", 0.03f, 2.0f, 0.7f)},
       {{"G", 0.0f, 2.0f, 0.7f}}},
      {"same onset, equal confidence keeps the first",
       {ev("C", 0.0f, 1.0f, 0.7f), ev("G", 0.03f, 2.0f, 0.7f)},
       {{"C", 0.0f, 1.0f, 0.7f}}},
      {"overlap cuts the earlier event",
       {ev("C", 0.0f, 2.0f), ev("Am", 1.5f, 3.0f)},
       {{"C", 0.0f, 1.5f, {}}, {"Am", 1.5f, 3.0f, {}}}},
      {"equal start with lower confidence is dropped",
       {ev("C", 1.0f, 2.0f, 0.9f), ev("Am", 1.0f, 3.0f, 0.4f)},
       {{"C", 1.0f, 2.0f, 0.9f}}},
      {"a start 70 ms later cuts",
       {ev("C", 1.0f, 2.0f), ev("Am", 1.07f, 3.0f)},
       {{"C", 1.0f, 1.07f, {}}, {"Am", 1.07f, 3.0f, {}}}},
      {"equal names within the merge gap merge",
       {ev("C", 0.0f, 1.0f, 0.4f), ev("C", 1.05f, 2.0f, 0.6f)},
       {{"C", 0.0f, 2.0f, 0.6f}}},
      {"equal names beyond the merge gap stay apart",
       {ev("C", 0.0f, 1.0f), ev("C", 1.09f, 2.0f)},
       {{"C", 0.0f, 1.0f, {}}, {"C", 1.09f, 2.0f, {}}}},
      {"empty, reversed and NaN spans are removed",
       {ev("C", 1.0f, 1.0f), ev("D", 2.0f, 1.0f), ev("E", kNaN, 1.0f), ev("F", 0.0f, kNaN)},
       {}},
      {"reverse order comes out in time order",
       {ev("G", 2.0f, 3.0f), ev("F", 1.0f, 2.0f), ev("C", 0.0f, 1.0f)},
       {{"C", 0.0f, 1.0f, {}}, {"F", 1.0f, 2.0f, {}}, {"G", 2.0f, 3.0f, {}}}},
  };
  for (const Case& c : cases) {
    const auto out = tamblin::clean_chord_timeline(c.in);
    // Stops here on a different length, since the loop indexes the expected list by the output's
    // positions.
    ASSERT_EQ(out.size(), c.out.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].chordName, c.out[i].name) << c.what;
      // Exact float comparison works because the expected values are written as the same float
      // literals or sums.
      EXPECT_EQ(out[i].timestamp, c.out[i].start) << c.what;
      ASSERT_TRUE(out[i].endTimestamp) << c.what;
      EXPECT_EQ(*out[i].endTimestamp, c.out[i].end) << c.what;
      EXPECT_EQ(out[i].confidence, c.out[i].confidence) << c.what;
    }
  }
}

TEST(ChordTimelineCleanup, OtherMembersTravelWithTheirEvent) {
  ChordTimelineEvent e = ev("Am7", 0.5f, 1.5f, 0.8f);
  e.root = "A";
  e.degree = "6m7";
  e.alternatives.push_back({"C", "C", "", std::nullopt, 0.1f});
  const auto out = tamblin::clean_chord_timeline({e});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], e);
  // A missing end is no reason to drop an event, an empty name is.
  EXPECT_TRUE(tamblin::keep_chord_event(ev("C", 0.0f, {})));
  EXPECT_FALSE(tamblin::keep_chord_event(ev("", 0.0f, 1.0f)));
}

}  // namespace
