/*
 * Runs the score edits on one small fixed score and checks the hits they leave, the flags and
 * counts they return, and the undo history kept beside them. Hits are looked up by id, since an
 * edit can reorder the events. Piece, time, velocity and articulation edits share one table of
 * cases, each run on a fresh groove; adding, deleting, clearing and duplicating are checked in
 * sequence, where a step depends on the ones before. ScoreHistory is tested with scores told apart
 * by title alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zephyne/domain/edit.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using onset::DrumScore;
using onset::DrumScoreEvent;

DrumScore groove() {
  DrumScore s;
  // The times sit around bar edges: with bars of 2000 ms, c2 opens bar 1 (counted from 0), h3
  // falls on its last millisecond and k4 opens bar 2.
  s.events = {{.id = "k0", .timestampMs = 0, .piece = DrumPiece::kick, .velocity = 100},
              {.id = "s1", .timestampMs = 300, .piece = DrumPiece::snare, .velocity = 90},
              {.id = "c2", .timestampMs = 2000, .piece = DrumPiece::crash, .velocity = 120},
              {.id = "h3", .timestampMs = 3999, .piece = DrumPiece::closed_hat, .velocity = 40},
              {.id = "k4", .timestampMs = 4000, .piece = DrumPiece::kick, .velocity = 58}};
  s.normalize();
  return s;
}

std::vector<std::string> ids(const DrumScore& s) {
  std::vector<std::string> out;
  for (const DrumScoreEvent& e : s.events) out.push_back(e.id);
  return out;
}

// Returns a reference into the score, good only until an edit moves the events. With a repeated id
// the first match wins; an absent one throws, which fails the test.
const DrumScoreEvent& find(const DrumScore& s, const std::string& id) {
  for (const DrumScoreEvent& e : s.events)
    if (e.id == id) return e;
  throw std::out_of_range(id);
}

TEST(ScoreEdits, AddDeleteClearAndDuplicate) {
  DrumScore s = groove();
  // A length of 10 is raised to 40 and a velocity of 0 to 1.
  EXPECT_EQ(add_hit(s, "new", 150, DrumPiece::ride, Articulation::bell, 0, 10), "new");
  const DrumScoreEvent& added = find(s, "new");
  EXPECT_EQ(added.durationMs, 40u);
  EXPECT_EQ(added.velocity, 1);
  EXPECT_EQ(added.source, onset::HitSource::manual);
  EXPECT_EQ(ids(s)[1], "new");  // in time order
  add_hit(s, "loud", 0, DrumPiece::snare, Articulation::normal, 200, 500);
  EXPECT_EQ(find(s, "loud").velocity, 127);
  EXPECT_EQ(find(s, "loud").durationMs, 500u);

  // The unknown id is skipped and not counted.
  const std::vector<std::string> gone{"new", "loud", "nothing"};
  EXPECT_EQ(delete_hits(s, gone), 2u);
  EXPECT_EQ(ids(s), ids(groove()));

  EXPECT_EQ(clear_bar(s, 1), 2u);  // 2000 and 3999 go, 4000 stays
  EXPECT_EQ(ids(s), (std::vector<std::string>{"k0", "s1", "k4"}));
  EXPECT_EQ(clear_bar(s, 7), 0u);

  DrumScore d = groove();
  const std::vector<std::string> third{"c2"};
  // The suffix is the source hit's place in the event list, not a running number: c2 is at 2 both
  // times, as its copies at 2100 land after it.
  EXPECT_EQ(duplicate_hits(d, third, 100, "dup"), std::vector<std::string>{"dup-2"});
  EXPECT_EQ(find(d, "dup-2").timestampMs, 2100u);
  EXPECT_EQ(duplicate_hits(d, third, 100, "dup"), std::vector<std::string>{"dup-2"});
  EXPECT_EQ(d.events.size(), 7u);  // the same id twice: ids are not made unique
  const std::vector<std::string> two{"k4", "k0"};
  // The two copies have moved k4 to place 6. The result follows score order, not selection order,
  // and 4000 + UINT64_MAX stops at the maximum instead of wrapping.
  EXPECT_EQ(duplicate_hits(d, two, UINT64_MAX, "x"), (std::vector<std::string>{"x-0", "x-6"}));
  EXPECT_EQ(d.durationMs, UINT64_MAX);
  EXPECT_TRUE(duplicate_hits(d, {}, 5, "none").empty());
}

// An edit of the groove and what the named hit should look like afterwards.
struct Case {
  const char* name;
  std::vector<std::string> selection;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  bool (*edit)(DrumScore&, Selection);
  // False when the edit left the hits as they were. An accent on a hit of velocity 120 still
  // counts as a change, because its articulation differs.
  bool want_changed;
  const char* id;  // the hit to look at afterwards
  DrumPiece want_piece;
  std::uint64_t want_at;
  std::uint8_t want_velocity;
};
using P = DrumPiece;
// One edit on the groove and the hit it should leave.
const Case kCases[] = {
    {"shift crash up",
     {"c2"},
     [](DrumScore& s, Selection x) { return shift_piece(s, x, 1); },
     false,
     "c2",
     P::crash,
     2000,
     120},
    {"shift snare down",
     {"s1"},
     [](DrumScore& s, Selection x) { return shift_piece(s, x, -1); },
     true,
     "s1",
     P::low_tom,
     300,
     90},
    {"shift kick up 3",
     {"k0"},
     [](DrumScore& s, Selection x) { return shift_piece(s, x, 3); },
     true,
     "k0",
     P::mid_tom,
     0,
     100},
    {"shift far down",
     {"k0"},
     [](DrumScore& s, Selection x) { return shift_piece(s, x, INT32_MIN); },
     true,
     "k0",
     P::pedal_hat,
     0,
     100},
    {"shift by 0",
     {"k0"},
     [](DrumScore& s, Selection x) { return shift_piece(s, x, 0); },
     false,
     "k0",
     P::kick,
     0,
     100},
    {"set piece",
     {"k0"},
     [](DrumScore& s, Selection x) { return set_piece(s, x, P::ride); },
     true,
     "k0",
     P::ride,
     0,
     100},
    {"set same piece",
     {"k0"},
     [](DrumScore& s, Selection x) { return set_piece(s, x, P::kick); },
     false,
     "k0",
     P::kick,
     0,
     100},
    {"nudge to 0",
     {"s1"},
     [](DrumScore& s, Selection x) { return nudge_hits(s, x, -500); },
     true,
     "s1",
     P::snare,
     0,
     90},
    {"nudge past min",
     {"s1"},
     [](DrumScore& s, Selection x) { return nudge_hits(s, x, INT64_MIN); },
     true,
     "s1",
     P::snare,
     0,
     90},
    {"nudge later",
     {"s1"},
     [](DrumScore& s, Selection x) { return nudge_hits(s, x, 25); },
     true,
     "s1",
     P::snare,
     325,
     90},
    {"nudge none",
     {},
     [](DrumScore& s, Selection x) { return nudge_hits(s, x, 25); },
     false,
     "s1",
     P::snare,
     300,
     90},
    {"velocity 0",
     {"s1"},
     [](DrumScore& s, Selection x) { return set_velocity(s, x, 0); },
     true,
     "s1",
     P::snare,
     300,
     1},
    {"velocity same",
     {"s1"},
     [](DrumScore& s, Selection x) { return set_velocity(s, x, 90); },
     false,
     "s1",
     P::snare,
     300,
     90},
    {"velocity 255",
     {"s1"},
     [](DrumScore& s, Selection x) { return set_velocity(s, x, 255); },
     true,
     "s1",
     P::snare,
     300,
     127},
    {"accent 100",
     {"k0"},
     [](DrumScore& s, Selection x) { return set_articulation(s, x, Articulation::accent); },
     true,
     "k0",
     P::kick,
     0,
     118},
    {"accent 120",
     {"c2"},
     [](DrumScore& s, Selection x) { return set_articulation(s, x, Articulation::accent); },
     true,
     "c2",
     P::crash,
     2000,
     120},
    {"ghost 90",
     {"s1"},
     [](DrumScore& s, Selection x) { return set_articulation(s, x, Articulation::ghost); },
     true,
     "s1",
     P::snare,
     300,
     44},
    {"ghost 40",
     {"h3"},
     [](DrumScore& s, Selection x) { return set_articulation(s, x, Articulation::ghost); },
     true,
     "h3",
     P::closed_hat,
     3999,
     40},
    {"ghost 58",
     {"k4"},
     [](DrumScore& s, Selection x) { return set_articulation(s, x, Articulation::ghost); },
     true,
     "k4",
     P::kick,
     4000,
     58},
    {"normal again",
     {"k0"},
     [](DrumScore& s, Selection x) { return set_articulation(s, x, Articulation::normal); },
     false,
     "k0",
     P::kick,
     0,
     100},
};

// shift_piece stops at the ends of its order, crash above and pedal hat below, even for INT32_MIN,
// and nudge_hits stops at 0 ms. An accent lifts 100 to 118 but leaves 120. A ghost drops 90 to 44
// but leaves 58 and 40, so it is not a plain cap at 44.
TEST(ScoreEdits, PieceTimeVelocityAndArticulationChanges) {
  for (const Case& c : kCases) {
    DrumScore s = groove();
    EXPECT_EQ(c.edit(s, c.selection), c.want_changed) << c.name;
    const DrumScoreEvent& e = find(s, c.id);
    EXPECT_EQ(e.piece, c.want_piece) << c.name;
    EXPECT_EQ(e.timestampMs, c.want_at) << c.name;
    EXPECT_EQ(e.velocity, c.want_velocity) << c.name;
  }
  DrumScore s = groove();  // a nudge that moves a hit before another re-sorts
  const std::vector<std::string> last{"k4"};
  // 4000 - 3900 = 100 puts k4 between k0 at 0 and s1 at 300.
  nudge_hits(s, last, -3900);
  EXPECT_EQ(ids(s), (std::vector<std::string>{"k0", "k4", "s1", "c2", "h3"}));
}

DrumScore titled(int n) {
  DrumScore s;
  s.title = std::to_string(n);
  return s;
}

TEST(ScoreHistoryTest, KeepsAHundredStepsAndForgetsRedoOnANewEdit) {
  ScoreHistory h;
  EXPECT_FALSE(h.undo(titled(0)));
  for (int i = 1; i <= 101; ++i) h.record(titled(i));
  int undone = 0;
  std::string last;
  // undo takes the current score for the redo side and hands back the newest record, so the titles
  // run from 101 down to 2.
  while (auto back = h.undo(titled(999))) {
    ++undone;
    last = back->title;
  }
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(last, "2");  // the first record was dropped
  EXPECT_FALSE(h.can_undo());
  EXPECT_TRUE(h.can_redo());

  ScoreHistory r;
  r.record(titled(1));
  r.record(titled(2));
  // Undo gives 2 and sets 3 aside; redo gives 3 back and returns 2 to the undo side, where the
  // next undo finds it again. Recording 5 then drops the waiting redo step.
  EXPECT_EQ(r.undo(titled(3))->title, "2");
  EXPECT_EQ(r.redo(titled(2))->title, "3");
  EXPECT_EQ(r.undo(titled(3))->title, "2");
  r.record(titled(5));
  EXPECT_FALSE(r.can_redo());
  EXPECT_FALSE(r.redo(titled(5)));

  ScoreHistory e;  // an empty snapshot restores nothing and keeps no redo step
  e.record(std::nullopt);
  // The step is used up even though nothing comes back.
  EXPECT_FALSE(e.undo(titled(1)));
  EXPECT_FALSE(e.can_undo());
  EXPECT_FALSE(e.can_redo());
}

}  // namespace
}  // namespace zephyne
