// The roll area: the note model's effective bends, the roll's duration, the roll's
// events as selection changes and actions, and when a scroll turns following off.

#include "views/workspace/roll_area.h"

#include <gtest/gtest.h>

#include <limits>

#include "view_fixture.h"

namespace brisquel::views {
namespace {


TEST(RollArea, ModelHoldsBendsFlatWhileNotesOverlap) {
  SingleTrackScore s = testing::make_score({{0.0, 1.0, 60}, {0.5, 1.5, 64}, {2.0, 3.0, 67}});
  for (MidiNote& n : s.notes) n.bend = {{n.startS, 0.35f}, {n.endS, 0.35f}};
  const ostrel::studio::RollNotes model = piano_roll_model_from_score(s);
  ASSERT_EQ(model.size(), 3u);
  auto bends = [&](std::uint64_t id) {
    return ostrel::studio::NoteSource(model).find(id)->bend;
  };
  // The first two overlap with different pitches from 0.5 to 1.0 s: the first note's
  // curve drops to 0 there, the second's carries no bend before the overlap ends.
  bool first_drops = false;
  for (const auto& p : bends(1)) first_drops |= p.time == 0.5 && p.value == 0.0f;
  EXPECT_TRUE(first_drops);
  for (const auto& p : bends(2))
    if (p.time < 0.5) { EXPECT_EQ(p.value, 0.0f) << p.time; }
  ASSERT_FALSE(bends(2).empty());
  EXPECT_GE(bends(2).front().time, 0.5);
  // The third sounds alone and keeps its bend, with times from its start.
  const auto third = bends(3);
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(third.front().time, 0.0);
  EXPECT_EQ(third.front().value, 0.35f);
  EXPECT_EQ(model.latest_end(), 3.0);
}

TEST(RollArea, DurationIsTheLongerSide) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double source, end, want;
  } cases[] = {{8, 3, 8}, {8, 12.5, 12.5}, {nan, 3, 3}, {8, nan, 8}, {nan, nan, 0}};
  for (const auto& c : cases) EXPECT_EQ(roll_duration(c.source, c.end), c.want);
}

TEST(RollArea, ScrollTurnsFollowOffOnlyForTheUser) {
  const struct {
    bool playing, follow_moved;
    float before, after;
    bool off;
  } cases[] = {{true, false, 0.2f, 0.3f, true},   {true, true, 0.2f, 0.3f, false},
               {false, false, 0.2f, 0.3f, false}, {true, false, 0.2f, 0.20005f, false}};
  for (const auto& c : cases)
    EXPECT_EQ(user_scrolled(c.playing, c.follow_moved, c.before, c.after), c.off);
}

}  // namespace
}  // namespace brisquel::views
