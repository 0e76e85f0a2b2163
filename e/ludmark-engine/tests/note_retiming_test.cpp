// Retiming a note through its clip's time map: snapping onto neighbours, the
// overlap refusal, ripple, the tail past the last note, the stretch limits and
// the failures that must leave the map as it was.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ludmark/domain/editing/notes.h"
#include "ludmark/domain/project.h"

namespace resample {
// Drives Clip::retime_note and checks the time map it leaves behind, marker by marker. A marker
// pairs a source frame with the render frame it plays at, so moving a note means giving its two
// source edges new render positions. Small helpers build a clip from plain numbers, a table runs
// one request per row on its own clip, and two further tests cover a neighbour without render
// length and notes taken from the analysis. GoogleTest finds this printer by argument-dependent
// lookup, so it has to stay in the marker's own namespace.
void PrintTo(const WarpMarker& m, std::ostream* os) {
  *os << "(" << m.source << ", " << m.render << ")";
}
}  // namespace resample

namespace {

using ludmark::AnalysisResult;
using ludmark::Clip;
using pitch::NoteId;
using resample::TimeMap;
using resample::WarpMarker;
using Points = std::vector<WarpMarker>;

// The overflow row puts its last marker at kMax - 10 and moves the note's end from 4000 to 4011,
// so the ripple of 11 frames passes the largest value by one.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The range is in source frames; pitch and the remaining fields are fixed because the cases differ
// only in timing.
pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
  return pitch::Note{NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(220.0f), 0.5f, {}, {}};
}

// The points must form a map that from_points accepts, since its result is dereferenced unchecked.
TimeMap map_of(Points points) {
  return *TimeMap::from_points(std::move(points));
}

// Three notes, 1000 frames each, with 1000-frame gaps, on a 10000-frame source
// played at unit speed unless the case says otherwise.
Clip clip_with(Points points = {{0, 0}, {10000, 10000}},
               std::vector<pitch::Note> notes = {note(1, 1000, 2000), note(2, 3000, 4000),
                                                 note(3, 5000, 6000)}) {
  Clip c;
  // This id comes back as text in the missing-analysis message expected further down.
  c.asset = ludmark::AssetId{base::Uuid{7, 7}};
  c.time_map = map_of(std::move(points));
  c.notes = pitch::NoteSequence{48000, 10000, std::move(notes), 9};
  return c;
}

// Folds success and refusal into one string, so a table row can state either in the same field.
std::string outcome(const std::expected<void, ludmark::ProjectError>& r) {
  return r ? "ok" : r.error().text();
}

// Note 2 sits between edges held at 2000 and 5000. An edge reaching up to 64 frames into a
// neighbour is pulled back to it, so a start of 1936 becomes 2000 while 1935 is refused. A small
// gap closes as well: 2004 becomes 2000, but 2005 stays.
TEST(NoteRetiming, SnapsRefusesAndRebuildsTheMap) {
  const char* kOverlap = "invalid project: retimed note overlaps neighboring note";
  struct Case {
    const char* name;
    Clip clip;
    std::uint64_t note;
    // The wanted render range, not source frames. Source 3000..4000 may become 3000..7000, exactly
    // four times its length, but not 3000..7001.
    std::uint64_t start, end;
    // When true, markers after the note move by the change of its end: 4000 to 5065 adds 1065, so
    // 7000 goes to 8065 and 10000 to 11065. When false the next note's start is held, and only a
    // last note carries its tail along.
    bool ripple;
    std::string result;
    // A gap too short for the 1/4 limit is cut, not squeezed: with the start at 2005, source
    // 2000..2005 plays at unit speed and 2005..3000 gets no render length.
    Points map;  // the map afterwards (unchanged on failure)
  } cases[] = {
      {"start 64 into the previous note snaps onto its end",
       clip_with(),
       2,
       1936,
       4000,
       false,
       "ok",
       {{0, 0}, {2000, 2000}, {3000, 2000}, {4000, 4000}, {5000, 5000}, {10000, 10000}}},
      {"start 65 into the previous note is refused",
       clip_with(),
       2,
       1935,
       4000,
       false,
       kOverlap,
       {{0, 0}, {10000, 10000}}},
      {"end 64 past the next start is pulled back",
       clip_with(),
       2,
       3000,
       5064,
       false,
       "ok",
       {{0, 0}, {2000, 2000}, {3000, 3000}, {4000, 5000}, {5000, 5000}, {10000, 10000}}},
      {"end 65 past the next start is refused",
       clip_with(),
       2,
       3000,
       5065,
       false,
       kOverlap,
       {{0, 0}, {10000, 10000}}},
      {"with ripple the end passes and later markers move",
       clip_with({{0, 0}, {7000, 7000}, {10000, 10000}}),
       2,
       3000,
       5065,
       true,
       "ok",
       {{0, 0}, {2000, 2000}, {3000, 3000}, {4000, 5065}, {7000, 8065}, {10000, 11065}}},
      {"ripple moves later markers back when the note shrinks",
       clip_with(),
       2,
       3000,
       3500,
       true,
       "ok",
       {{0, 0}, {2000, 2000}, {3000, 3000}, {4000, 3500}, {10000, 9500}}},
      {"start 4 after the previous end snaps onto it",
       clip_with(),
       2,
       2004,
       4000,
       false,
       "ok",
       {{0, 0}, {2000, 2000}, {3000, 2000}, {4000, 4000}, {5000, 5000}, {10000, 10000}}},
      {"start 5 after the previous end stays",
       clip_with(),
       2,
       2005,
       4000,
       false,
       "ok",
       {{0, 0},
        {2000, 2000},
        {2005, 2005},
        {3000, 2005},
        {4000, 4000},
        {5000, 5000},
        {10000, 10000}}},
      {"last note past the end carries the tail at unit speed",
       clip_with({{0, 0}, {10000, 10000}}, {note(1, 1000, 2000), note(2, 8000, 9000)}),
       2,
       8000,
       10500,
       false,
       "ok",
       {{0, 0}, {2000, 2000}, {8000, 8000}, {9000, 10500}, {10000, 11500}}},
      {"first note with nothing before it",
       clip_with(),
       1,
       500,
       2000,
       false,
       "ok",
       {{0, 0}, {1000, 500}, {2000, 2000}, {3000, 3000}, {10000, 10000}}},
      {"the previous note's squeezed tail gives way by a frame",
       clip_with({{0, 0}, {1000, 1000}, {1007, 1002}, {10000, 8995}},
                 {note(1, 1000, 1006), note(2, 1010, 2000)}),
       2,
       1001,
       1884,
       false,
       "ok",
       {{0, 0}, {1000, 1000}, {1006, 1002}, {1010, 1002}, {2000, 1884}, {10000, 8995}}},
      {"four times the source duration passes",
       clip_with(),
       2,
       3000,
       7000,
       true,
       "ok",
       {{0, 0}, {2000, 2000}, {3000, 3000}, {4000, 7000}, {10000, 13000}}},
      {"above four times the source duration is refused",
       clip_with(),
       2,
       3000,
       7001,
       true,
       "invalid project: time stretch on source frames 3000..4000 exceeds the supported 1/4 to 4 "
       "times duration",
       {{0, 0}, {10000, 10000}}},
      {"an empty render range is refused",
       clip_with(),
       2,
       3000,
       3000,
       true,
       kOverlap,
       {{0, 0}, {10000, 10000}}},
      {"a note cut out of the render is refused",
       clip_with({{0, 0}, {3000, 3000}, {4000, 3000}, {10000, 9000}}),
       2,
       3000,
       4000,
       false,
       "invalid project: note has no audible render span",
       {{0, 0}, {3000, 3000}, {4000, 3000}, {10000, 9000}}},
      {"ripple past the largest frame is refused",
       clip_with({{0, 0}, {10000, 10000}, {20000, kMax - 10}}),
       2,
       3000,
       4011,
       true,
       "invalid project: ripple timing overflow",
       {{0, 0}, {10000, 10000}, {20000, kMax - 10}}},
      {"an unknown note",
       clip_with(),
       8,
       3000,
       4000,
       false,
       "project object does not exist: note NoteId(8)",
       {{0, 0}, {10000, 10000}}},
  };
  // By non-const reference, because retiming changes the clip held in the row.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip before = c.clip;
    // No analysis is needed here, as the clip carries its own notes.
    EXPECT_EQ(outcome(c.clip.retime_note(nullptr, NoteId{c.note}, c.start, c.end, c.ripple)),
              c.result);
    // Copied into a plain vector so that the comparison covers the count and order of markers and
    // a failure prints them in full.
    EXPECT_EQ(Points(c.clip.time_map.markers().begin(), c.clip.time_map.markers().end()), c.map);
    // The notes keep their source ranges whatever happens to the map.
    EXPECT_EQ(c.clip.notes, before.notes);
    // Only accepted maps are held to the stretch limits. The overflow row keeps its input map,
    // whose last 10000 source frames spread over almost the whole number range. Cut gaps pass the
    // check, as the snapped rows show.
    if (c.result == "ok") {
      EXPECT_TRUE(c.clip.time_map.check_ratios());
    }
  }
}

// Source 1000..2000 has no render length here, and what follows plays 1000 frames early, so note 2
// starts out at render 2000..3000.
TEST(NoteRetiming, NeighboursOutsideTheRenderAreSkipped) {
  // The first note is cut out of the render, so it does not fence the second
  // note in: its start may move back over the first note's source range.
  Clip c = clip_with({{0, 0}, {1000, 1000}, {2000, 1000}, {10000, 9000}});
  // Render 1000 is the point where the first note collapsed. The new range is 2000 frames for 1000
  // source frames, well inside the limit of four times.
  ASSERT_TRUE(c.retime_note(nullptr, NoteId{2}, 1000, 3000, false));
  EXPECT_EQ(c.time_map.markers()[0], (WarpMarker{0, 0}));
  const auto spans = c.time_map.mapped_spans(3000, 4000);
  // Fatal on a mismatch, because the next line indexes the list.
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (resample::FrameSpan{1000, 3000}));
}

TEST(NoteRetiming, ReadsTheAnalysedNotesWhenTheClipHasNone) {
  Clip c = clip_with();
  AnalysisResult analysis;
  // The notes must be copied out before the reset below empties the clip's own.
  analysis.notes = *c.notes;
  c.notes.reset();
  // With notes in neither place the request fails, and the text names the clip's asset, Uuid{7,
  // 7}.
  EXPECT_EQ(outcome(c.retime_note(nullptr, NoteId{2}, 3000, 4000, false)),
            "project object does not exist: analysis for 00000000-0000-0007-0000-000000000007");

  // The same note is now found through the analysis; its end at 4500 stays clear of the next start
  // at 5000, so nothing snaps.
  ASSERT_TRUE(c.retime_note(&analysis, NoteId{2}, 3000, 4500, false));
  EXPECT_FALSE(c.notes);  // retiming never takes a copy of the notes
  const auto spans = c.time_map.mapped_spans(3000, 4000);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (resample::FrameSpan{3000, 4500}));
}

}  // namespace
