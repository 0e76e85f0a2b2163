#include "grumbolt/domain/note/timeline_hit.h"

#include <gtest/gtest.h>

#include <vector>

#include "note_helpers.h"

namespace grumbolt {
namespace {

using test::note;

// 0.1 px per ms from x = 100; four rows of 20 px, notes 15 px high.
TimelineView view() {
  return {.left = 100.0f,
          .width = 1000.0f,
          .top = 0.0f,
          .bottom = 80.0f,
          .rows = 4,
          .startMs = 0,
          .spanMs = 10'000.0};
}

TEST(TimelineNoteRect, TimesGiveXStringsGiveRows) {
  struct Case {
    EditorNote n;
    NoteRect want;
  };
  const Case cases[] = {
      {note("a", 1000, 2000, 40, 1), {200.0f, 22.5f, 300.0f, 37.5f}},
      {note("short", 1000, 1010, 40, 0), {200.0f, 2.5f, 208.0f, 17.5f}},  // at least 8 px
      {note("deep", 0, 500, 40, 9), {100.0f, 62.5f, 150.0f, 77.5f}},      // last row
  };
  for (const Case& c : cases) {
    const NoteRect r = timeline_note_rect(c.n, view());
    EXPECT_FLOAT_EQ(r.min_x, c.want.min_x) << c.n.id;
    EXPECT_FLOAT_EQ(r.min_y, c.want.min_y) << c.n.id;
    EXPECT_FLOAT_EQ(r.max_x, c.want.max_x) << c.n.id;
    EXPECT_FLOAT_EQ(r.max_y, c.want.max_y) << c.n.id;
  }
  // Rows under 2 px still draw a 1 px note; a note before the window sits left of it.
  TimelineView flat = view();
  flat.bottom = 4.0f;
  const NoteRect thin = timeline_note_rect(note("t", 0, 100, 40, 0), flat);
  EXPECT_FLOAT_EQ(thin.max_y - thin.min_y, 1.0f);
  TimelineView later = view();
  later.startMs = 5000;
  EXPECT_FLOAT_EQ(timeline_note_rect(note("e", 1000, 2000, 40, 0), later).min_x, -300.0f);
}

TEST(NoteUnderPointer, GrownBoundsAreInclusiveAndTheNearestWins) {
  const std::vector<EditorNote> notes = {
      note("a", 1000, 2000, 40, 1),  // x 200..300, y 22.5..37.5
      note("b", 2050, 3000, 40, 1),  // x 305..400
      note("c", 1000, 2000, 40, 2),  // y 42.5..57.5
  };
  struct Case {
    float x, y;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {250.0f, 30.0f, 0},             // inside
      {197.0f, 30.0f, 0},             // on the grown left edge
      {196.9f, 30.0f, std::nullopt},  // just outside it
      {250.0f, 39.5f, 0},             // on the grown bottom edge
      {250.0f, 40.0f, std::nullopt},  // in the gap between the rows
      {250.0f, 40.5f, 2},             // on c's grown top edge
      {302.0f, 30.0f, 0},             // between a and b: 2 px from a, 3 from b
      {303.0f, 30.0f, 1},             // 3 px from a, 2 from b
      {250.0f, 70.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(note_under_pointer(notes, view(), c.x, c.y), c.want) << c.x << ", " << c.y;
  }
}

TEST(NoteUnderPointer, EqualDistancesPickTheEarlierNote) {
  const std::vector<EditorNote> notes = {note("a", 1000, 2000, 40, 1),
                                         note("b", 1000, 2000, 45, 1)};
  EXPECT_EQ(note_under_pointer(notes, view(), 250.0f, 30.0f), 0u);
  EXPECT_EQ(note_under_pointer({}, view(), 250.0f, 30.0f), std::nullopt);
}

}  // namespace
}  // namespace grumbolt
