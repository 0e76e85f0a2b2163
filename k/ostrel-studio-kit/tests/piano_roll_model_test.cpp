// The piano roll's model: the note container against a plain list, the viewport, zoom,
// follow and framing rules, the mappings of a band, snap steps, the velocity ramp, the
// pitch viewport target, and the wheel handling through scripted input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/splitmix64.h"
#include "ostrel/studio/piano_roll/model.h"
#include "support/studio_frame.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Pitch and velocity are taken as int and narrowed to eight bits, so callers can pass plain
// arithmetic such as 40 + i % 10. Values outside 0..255 would wrap without notice.
RollNote note(std::uint64_t id, double start, double end, int pitch, int velocity = 100) {
  RollNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.pitch = static_cast<std::uint8_t>(pitch);
  n.velocity = static_cast<std::uint8_t>(velocity);
  return n;
}

// Random notes with ascending ids (so list order and id order agree), a few with bends and
// a few with NaN times, and the same notes pushed into a RollNotes.
struct RandomSong {
  explicit RandomSong(std::uint64_t seed, std::size_t count) {
    base::SplitMix64 rng(seed);
    std::uint64_t id = 0;
    // Sized once before the loop, so the slots can be filled by index and do not move while notes
    // are given their bends. Notes without a bend leave their slot empty.
    bends.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Steps of 1 to 3 keep the ids strictly ascending but leave gaps, so an id is not the same
      // as a position in the list.
      id += 1 + rng.next() % 3;
      const double start = rng.next_unit() * 60.0;
      RollNote n = note(id, start, start + rng.next_unit() * 2.0, static_cast<int>(rng.next() % 128));
      // Index 0 meets this condition and the next two, so one note has a NaN start, a NaN end and
      // a bend. The bend times come from the local start and stay finite.
      if (i % 17 == 0) n.end = kNan;
      if (i % 29 == 0) n.start = kNan;
      if (i % 5 == 0) {
        bends[i] = {{start, 0.5f}, {start + 0.1, -1.0f}};
        n.bend = bends[i];
      }
      list.push_back(n);
    }
    for (const RollNote& n : list) indexed.push_back(n);
    for (const RollNote& n : list) rolled.push(n);
  }
  std::vector<std::vector<BendPoint>> bends;
  std::vector<RollNote> list;
  std::vector<RollNote> indexed;
  RollNotes rolled;
};

// Ids are kept in the order of the walk, so comparing two results checks the order and any repeats
// as well as which notes were found.
std::vector<std::uint64_t> region_ids(const NoteSource& s, const NoteRegion& r) {
  std::vector<std::uint64_t> ids;
  s.for_each_in(r, [&](const RollNote& n) { ids.push_back(n.id); });
  return ids;
}

TEST(RollNotes, RegionAndSelectionWalksEqualThePlainList) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    RandomSong song(seed, 1000);
    const NoteSource plain{std::span<const RollNote>(song.list)};
    const NoteSource fast{song.rolled};
    base::SplitMix64 rng(seed * 77);
    for (int q = 0; q < 200; ++q) {
      // Regions begin between -2 and 62 s while notes start in 0..60 s, so some queries reach
      // before the song or begin after the last start.
      const double a = rng.next_unit() * 64.0 - 2.0;
      const double b = a + rng.next_unit() * 10.0;
      const auto p0 = static_cast<std::uint8_t>(rng.next() % 128);
      // The top pitch is at most 39 above the bottom one and is capped at 127, which keeps p0 <=
      // p1 and the cast within range.
      const auto p1 = static_cast<std::uint8_t>(std::min<int>(127, p0 + rng.next() % 40));
      const NoteRegion region{a, b, p0, p1};
      const auto ids = region_ids(plain, region);
      ASSERT_EQ(ids, region_ids(fast, region)) << "seed " << seed << " query " << q;
      // A plain list counts notes, RollNotes whole chunks: only the trivial answers agree.
      const std::uint64_t count = ids.size() / 3;
      // exceeds compares against three times the count, and count was rounded down. With 10 ids
      // the count is 3 and 10 > 9 is true; with 9 ids it is also 3 and 9 > 9 is false.
      EXPECT_EQ(plain.exceeds(region, count), ids.size() > 3 * count);
    }
    NoteIdSet set;
    // Index 0 is in the set although both its times are NaN. The size check below therefore also
    // requires that walking a selection does not drop notes for their times.
    for (std::size_t i = 0; i < song.list.size(); i += 7) set.insert(song.list[i].id);
    set.insert(999999);  // not in the notes
    std::vector<std::uint64_t> a, b;
    plain.for_each_selected(NoteSelection::many(set), [&](const RollNote& n) { a.push_back(n.id); });
    fast.for_each_selected(NoteSelection::many(set), [&](const RollNote& n) { b.push_back(n.id); });
    EXPECT_EQ(a, b);
    // The one id missing from the walk is 999999: ids grow by at most 3 for each of 1000 notes, so
    // none can pass 3000.
    EXPECT_EQ(a.size(), set.size() - 1);
    for (std::size_t i = 0; i < song.list.size(); i += 97) {
      const auto x = plain.find(song.list[i].id);
      const auto y = fast.find(song.list[i].id);
      // Has to be an ASSERT, because the lines below dereference both lookups.
      ASSERT_TRUE(x && y);
      EXPECT_EQ(x->bend.size(), y->bend.size());
      // Of the sampled indices only 0, 485 and 970 are multiples of 5 and carry a bend; the others
      // just have to agree on a size of zero.
      if (!x->bend.empty()) {
        EXPECT_EQ(x->bend[1].value, y->bend[1].value);
      }
    }
  }
}

TEST(RollNotes, ChunksSummariseRunsOf64AndLatestEndSkipsNaN) {
  RollNotes notes;
  for (int i = 0; i < 130; ++i) notes.push(note(i, i * 0.5, i * 0.5 + 0.25, 40 + i % 10));
  // This is the 131st note, so the chunks hold 64, 64 and 3. Its low pitch must show in the third
  // chunk's summary, while its NaN end must not disturb that chunk's latest end.
  notes.push(note(500, 1.0, kNan, 2));
  ASSERT_EQ(notes.chunks().size(), 3u);
  EXPECT_EQ(notes.chunks()[0].min_start, 0.0);
  // The first chunk ends with index 63, which starts at 31.5 s and ends at 31.75 s.
  EXPECT_EQ(notes.chunks()[0].max_end, 63 * 0.5 + 0.25);
  EXPECT_EQ(notes.chunks()[2].min_pitch, 2);
  EXPECT_EQ(notes.chunks()[2].max_end, 129 * 0.5 + 0.25);
  EXPECT_EQ(notes.latest_end(), 129 * 0.5 + 0.25);
  // note_at takes a position, not an id. The two agree here because the first 130 notes use their
  // index as id; position 64 is the first note of the second chunk.
  EXPECT_EQ(notes.note_at(64).id, 64u);
  EXPECT_FALSE(notes.get(12345));
}

TEST(RollNotes, RepeatedIdLaterNoteWinsTheLookupInBothForms) {
  const std::vector<RollNote> list = {note(7, 1.0, 2.0, 60), note(8, 1.0, 2.0, 61),
                                      note(7, 5.0, 6.0, 62)};
  RollNotes rolled;
  for (const RollNote& n : list) rolled.push(n);
  for (const NoteSource s : {NoteSource(std::span<const RollNote>(list)), NoteSource(rolled)}) {
    ASSERT_TRUE(s.find(7));
    // Only the lookup prefers the later note. The region walk below still yields both notes with
    // id 7, in the order they were added.
    EXPECT_EQ(s.find(7)->pitch, 62);
    EXPECT_EQ(region_ids(s, {0.0, 10.0, 0, 127}), (std::vector<std::uint64_t>{7, 8, 7}));
  }
}

TEST(RollNotes, ExceedsCountsNotesInAListAndChunksInRollNotes) {
  std::vector<RollNote> list;
  // Starts run from 0 to 1.99 s in ascending order, so RollNotes holds chunks of 64, 64, 64 and 8
  // notes, and a short time range touches only the first ones.
  for (int i = 0; i < 200; ++i) list.push_back(note(i, i * 0.01, i * 0.01 + 0.005, 60));
  RollNotes rolled;
  for (const RollNote& n : list) rolled.push(n);
  const NoteSource plain{std::span<const RollNote>(list)};
  const NoteSource fast{rolled};
  const NoteRegion all{0.0, 10.0, 0, 127};
  const NoteRegion early{0.0, 0.7, 0, 127};  // 71 notes in the first two chunks
  struct Case {
    NoteRegion region;
    std::uint64_t count;
    // The two forms have separate answers because chunks are coarser than notes. For a count of
    // 70, 4 chunks would exceed floor(210 / 64) = 3, so the total of 200 notes must be tested
    // against 210 first to give false.
    bool plain, fast;
  } cases[] = {
      {all, 70, false, false},    // 3 × 70 >= 200 notes: never dense
      {all, 66, true, true},      // 200 > 198 notes; 4 chunks > floor(198 / 64)
      {early, 23, true, true},    // 71 > 69 notes; 2 chunks > 1
      {early, 24, false, true},   // 71 notes are not more than 72, but 2 chunks are more than 1
      {all, std::numeric_limits<std::uint64_t>::max(), false, false},  // 3 × count saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain.exceeds(c.region, c.count), c.plain) << c.count;
    EXPECT_EQ(fast.exceeds(c.region, c.count), c.fast) << c.count;
  }
  // The last note ends before 2 s, so the region is empty, and zero is not more than 3.
  EXPECT_FALSE(plain.exceeds({50.0, 60.0, 0, 127}, 1));
}

TEST(PianoRollSetters, ClampAndIgnoreBadValues) {
  const std::vector<RollNote> none;
  struct Case {
    // Durations have a floor of 0.1 s, and NaN takes the floor too, so later divisions by the
    // duration have a positive value.
    double duration, expected;
  } durations[] = {{0.0, 0.1}, {0.1, 0.1}, {-5.0, 0.1}, {kNan, 0.1}, {0.2, 0.2}};
  for (const Case& c : durations)
    EXPECT_EQ(PianoRoll(ui::Id::from("r"), std::span<const RollNote>(none), c.duration).duration,
              c.expected);
  PianoRoll roll(ui::Id::from("r"), std::span<const RollNote>(none), 30.0);
  // The checks on this roll depend on their order, since NaN keeps whatever was set before: here
  // the tempo stays unset, and after 400 has been limited to 300 it stays 300.
  EXPECT_FALSE(roll.set_tempo(kNan).tempo);
  EXPECT_EQ(*roll.set_tempo(400.0).tempo, 300.0);
  EXPECT_EQ(*roll.set_tempo(kNan).tempo, 300.0);
  EXPECT_EQ(*roll.set_tempo(10.0).tempo, 20.0);
  // The origin is limited to 0..duration, hence 30 on this 30 s roll. The NaN call that follows
  // shows that value being kept.
  EXPECT_EQ(roll.set_beat_origin(45.0).beat_origin, 30.0);
  EXPECT_EQ(roll.set_beat_origin(kNan).beat_origin, 30.0);
  EXPECT_EQ(roll.set_beat_origin(-1.0).beat_origin, 0.0);
  EXPECT_EQ(roll.set_min_height(20.0f).min_height, 80.0f);
  EXPECT_EQ(roll.set_min_height(200.0f).min_height, 200.0f);
}

TEST(PianoRollState, ViewportClampsZoomScrollAndDuration) {
  struct Case {
    float zoom, scroll;
    double duration;
    // The expected span is duration / zoom, and the start is scroll × (duration - span). For zoom
    // 4 over 40 s the span is 10 s, and scroll 2 is limited to 1, giving a start of 30 s. A NaN
    // zoom acts as 1 and a NaN scroll as 0.
    double start, span, length;
  } cases[] = {
      {1.0f, 0.7f, 0.0, 0.0, 0.1, 0.1},            // 0 s behaves as 0.1 s
      {1.0f, 0.5f, 60.0, 0.0, 60.0, 60.0},          // the whole song
      {65536.0f * 4, 1.0f, 600.0, 599.9, 0.1, 600},  // at least 0.1 s
      {4.0f, 2.0f, 40.0, 30.0, 10.0, 40.0},         // scroll limited to 1
      {0.5f, -1.0f, 40.0, 0.0, 40.0, 40.0},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 40.0,
       0.0, 40.0, 40.0},
  };
  for (const Case& c : cases) {
    PianoRollState s;
    s.zoom = c.zoom;
    s.scroll = c.scroll;
    const RollViewport v = s.viewport(c.duration);
    EXPECT_NEAR(v.view_start, c.start, 1e-9) << c.zoom << " " << c.duration;
    EXPECT_NEAR(v.view_span, c.span, 1e-9);
    EXPECT_EQ(v.duration, c.length);
  }
  EXPECT_FALSE(PianoRollState{}.is_interacting());
}

TEST(PianoRollState, FollowSetViewAndZoomAbout) {
  PianoRollState s;
  s.zoom = 10.0f;  // 6 s of a 60 s song
  s.follow_playhead(60.0, 3.0);
  EXPECT_EQ(s.scroll, 0.0f);  // already in view
  s.follow_playhead(60.0, 59.5);
  EXPECT_EQ(s.scroll, 1.0f);  // the last second: to the end
  // The view now covers 54..60 s, so 20 s lies outside it and the view has to move. It starts 15 %
  // of 6 s before the playhead, at 19.1 s, which leaves most of the span ahead of it.
  s.follow_playhead(60.0, 20.0);
  EXPECT_NEAR(s.viewport(60.0).view_start, 20.0 - 0.9, 1e-4);  // 15 % of the span
  // A NaN playhead leaves the view where it was.
  s.follow_playhead(60.0, kNan);
  EXPECT_NEAR(s.viewport(60.0).view_start, 19.1, 1e-4);

  PianoRollState tiny;  // a song shorter than the minimum span cannot scroll
  // The 0.05 s song is treated as 0.1 s, all of it visible. The scroll range is then zero, and
  // scroll must stay 0 rather than become the result of a division by that range.
  tiny.follow_playhead(0.05, 1.0);
  EXPECT_EQ(tiny.scroll, 0.0f);

  PianoRollState v;
  // The arguments are duration, start and span: 20 of 100 s is zoom 5, and a start of 30 s in a
  // range of 80 s is scroll 0.375.
  v.set_view(100.0, 30.0, 20.0);
  EXPECT_NEAR(v.viewport(100.0).view_start, 30.0, 1e-4);
  EXPECT_NEAR(v.viewport(100.0).view_span, 20.0, 1e-4);
  v.set_view(100.0, 95.0, 0.0);  // the shortest span, start limited
  EXPECT_NEAR(v.viewport(100.0).view_span, 0.1, 1e-6);
  EXPECT_NEAR(v.viewport(100.0).view_start, 95.0, 1e-3);

  PianoRollState z;
  z.zoom = 2.0f;
  z.scroll = 0.5f;  // 25..75 of 100 s
  // The third argument is the new zoom, not a factor: 4 gives a span of 25 s. Keeping 37.5 s a
  // quarter of the way across puts the start at 37.5 - 6.25 = 31.25 s.
  zoom_about(z, 100.0, 4.0, 0.25);  // anchor at 37.5 s
  const RollViewport after = z.viewport(100.0);
  EXPECT_NEAR(after.view_span, 25.0, 1e-4);
  EXPECT_NEAR(after.view_start + 0.25 * after.view_span, 37.5, 1e-3);
  // A zoom below 1 is limited to 1. The whole song is then shown, so scroll returns to 0 whatever
  // the anchor.
  zoom_about(z, 100.0, 0.5, 0.9);
  EXPECT_EQ(z.zoom, 1.0f);
  EXPECT_EQ(z.scroll, 0.0f);
}

TEST(PianoRollState, FrameSelectionCentresAndShrinksRows) {
  const std::vector<RollNote> list = {note(1, 10.0, 10.2, 60), note(2, 20.0, 24.0, 40),
                                      note(3, 21.0, 22.0, 100)};
  const NoteSource notes{std::span<const RollNote>(list)};
  PianoRollState s;  // 120 BPM: one bar is 2 s
  // The 0.2 s note is far shorter than a bar, so the span is raised to one bar around its middle
  // at 10.1 s. The returned value is the pitch to centre on, and one row fits without changing the
  // row height.
  const auto centre = s.frame_selection(notes, NoteSelection::one(1), 60.0, 400.0f);
  ASSERT_TRUE(centre);
  EXPECT_EQ(*centre, 60.0f);
  const RollViewport v = s.viewport(60.0);
  EXPECT_NEAR(v.view_span, 2.0, 1e-4);
  EXPECT_NEAR(v.view_start + v.view_span / 2, 10.1, 1e-4);
  EXPECT_EQ(s.row_height, 16.0f);

  // Id 77 matches no note and is ignored. Notes 2 and 3 cover 20..24 s and pitches 40..100, so the
  // centre is 70 and the height needs 61 rows plus a margin of 2.
  NoteIdSet set = {2, 3, 77};
  PianoRollState m;
  EXPECT_EQ(*m.frame_selection(notes, NoteSelection::many(set), 60.0, 400.0f), 70.0f);
  EXPECT_NEAR(m.viewport(60.0).view_span, 5.0, 1e-4);  // 4 s × 1.25
  EXPECT_EQ(m.row_height, 10.0f);                      // 400 / 63 rows, limited to 10

  PianoRollState missing;
  NoteIdSet ghosts = {50, 51};
  // With nothing to frame the result is empty and the state must stay untouched, as the zoom check
  // below confirms.
  EXPECT_FALSE(missing.frame_selection(notes, NoteSelection::many(ghosts), 60.0, 400.0f));
  EXPECT_FALSE(missing.frame_selection(notes, NoteSelection::none(), 60.0, 400.0f));
  EXPECT_EQ(missing.zoom, 1.0f);
}

TEST(RollGeometry, TimePitchRowsAndNoteRectangles) {
  RollGeometry g;
  g.grid_rect = {{100, 0}, {600, 1280}};
  g.view_start = 10.0;
  g.view_span = 10.0;
  g.row_height = 10.0f;
  // The grid is 500 points wide for 10 s, so 50 points a second: 5 s after the view start is 250
  // points right of x = 100.
  EXPECT_EQ(g.x_of(15.0), 350.0f);
  // Positions left or right of the grid are limited to the ends of the view instead of being
  // extrapolated.
  EXPECT_EQ(g.time_at(50.0f), 10.0);
  EXPECT_EQ(g.time_at(700.0f), 20.0);
  EXPECT_EQ(g.row_top(127), 0.0f);
  EXPECT_EQ(g.row_top(0), 1270.0f);
  struct PitchCase {
    float y;
    // Rows run downwards from pitch 127. A y on the line between two rows belongs to the upper
    // one: 1270 is the top of row 0 but gives pitch 1. Values beyond the grid stick to 127 or 0.
    int pitch;
  } pitches[] = {{1279.0f, 0}, {1270.0f, 1}, {0.5f, 127}, {-50.0f, 127}, {2000.0f, 0}};
  for (const PitchCase& c : pitches) EXPECT_EQ(g.pitch_at(c.y), c.pitch) << c.y;
  // The pair is lowest then highest pitch, although y grows downwards: 1275 lies in row 0 and 1255
  // in row 2.
  const auto rows = g.pitch_rows(1255.0f, 1275.0f);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->first, 0);
  EXPECT_EQ(rows->second, 2);

  struct RectCase {
    double start, end;
    // At 50 points a second, 0.001 s would be 0.05 points wide, so bars have a minimum width of 3
    // points. A NaN end gets the same width.
    float x0, x1;
  } rects[] = {{12.0, 14.0, 200.0f, 300.0f}, {12.0, 12.001, 200.0f, 203.0f}, {12.0, kNan, 200.0f, 203.0f}};
  for (const RectCase& c : rects) {
    const ui::Rect r = note_rect(g, 60, c.start, c.end);
    EXPECT_EQ(r.min.x, c.x0);
    EXPECT_EQ(r.max.x, c.x1);
    EXPECT_EQ(r.min.y, g.row_top(60) + 1.0f);
    EXPECT_EQ(r.max.y, g.row_top(60) + 9.0f);
  }
  g.row_height = 2.0f;  // a row never thinner than 2 points
  // The insets of 1 point above and below would use up a 2-point row, so the bar keeps a height of
  // 1.
  EXPECT_EQ(note_rect(g, 0, 12.0, 14.0).height(), 1.0f);
}

TEST(SnapAndColours, StepsLabelsAndTheVelocityRamp) {
  struct Case {
    SnapGrid grid;
    double bpm;
    // A quarter lasts 60 / bpm seconds and a triplet is two thirds of its plain step. Tempo is
    // limited to 300, so 1000 BPM gives 0.2 / 6 s, and NaN falls back to 120. A value outside the
    // enum gives no step, like Off.
    std::optional<double> step;
  } cases[] = {
      {SnapGrid::Off, 120.0, std::nullopt},
      {SnapGrid::Quarter, 120.0, 0.5},
      {SnapGrid::Sixteenth, 120.0, 0.125},
      {SnapGrid::QuarterTriplet, 90.0, 60.0 / 90.0 * 2.0 / 3.0},
      {SnapGrid::SixteenthTriplet, 1000.0, 60.0 / 300.0 / 6.0},
      {SnapGrid::Eighth, kNan, 0.25},
      {static_cast<SnapGrid>(9), 120.0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto step = snap_step(c.grid, c.bpm);
    ASSERT_EQ(step.has_value(), c.step.has_value());
    if (step) {
      EXPECT_DOUBLE_EQ(*step, *c.step);
    }
  }
  StudioFrame f;
  std::vector<std::string> labels;
  f.step([&](ui::Ui& ui) {
    // The casts tie the expected labels to the numeric order of the enumerators, so reordering
    // SnapGrid breaks this check.
    for (int i = 0; i < 8; ++i) labels.push_back(snap_label(ui, static_cast<SnapGrid>(i)));
  });
  EXPECT_EQ(labels, (std::vector<std::string>{"Off", "1/4", "1/8", "1/16", "1/32", "1/4 triplet",
                                              "1/8 triplet", "1/16 triplet"}));

  EXPECT_EQ(velocity_colour(0, false), ui::Color32::from_rgb(0x38, 0x5E, 0xCE));
  // Velocity 34 has the same colour as 0, and 124 the same as 255, so the ramp is flat at both
  // ends.
  EXPECT_EQ(velocity_colour(34, false), ui::Color32::from_rgb(0x38, 0x5E, 0xCE));
  EXPECT_EQ(velocity_colour(124, true), ui::Color32::from_rgb(0xF6, 0x3A, 0x60));
  EXPECT_EQ(velocity_colour(255, true), ui::Color32::from_rgb(0xF6, 0x3A, 0x60));
  EXPECT_EQ(velocity_colour(64, true), ui::Color32::from_rgb(0x12, 0xDA, 0xAE));  // stop 2
}

TEST(PitchScrollTarget, CentresFollowsKeepsAndRecentres) {
  const PitchViewportRecord prev{300.0f, 200.0f, 10.0f, true};
  struct Case {
    const char* name;
    PitchScrollInput in;
    // The offset that centres a pitch is (127 - pitch) × row + row / 2 - viewport / 2, so pitch 60
    // gives 670 + 5 - 100 = 575. It is limited to 0..1280 - viewport. An empty result leaves the
    // scroll alone. The taller viewport keeps the old middle: 300 + 100 - 200 = 200.
    std::optional<float> offset;
  } cases[] = {
      {"first frame, no notes: middle C", {200.0f, 10.0f, false, 60, 60, std::nullopt, false, {}}, 575.0f},
      {"notes centre", {200.0f, 10.0f, true, 40, 80, prev, false, {}}, 575.0f},
      {"user scroll stands", {200.0f, 10.0f, true, 40, 80, prev, true, {}}, std::nullopt},
      {"taller viewport keeps the centre row", {400.0f, 10.0f, true, 40, 80, prev, true, {}}, 200.0f},
      {"follow target", {200.0f, 10.0f, true, 40, 80, prev, true, 127.0f}, 0.0f},
      {"bottom limit", {200.0f, 10.0f, true, 0, 0, std::nullopt, false, {}}, 1080.0f},
      {"notes arrive", {200.0f, 10.0f, true, 100, 100, PitchViewportRecord{0, 200, 10, false}, true, {}}, 175.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(pitch_scroll_target(c.in), c.offset) << c.name;
}

// The wheel over a 500-point grid of a 100 s song at zoom 2 (50 s shown).
struct WheelRig {
  WheelRig() {
    state.zoom = 2.0f;
    state.scroll = 0.5f;
  }
  void frame(ui::Modifiers mods = {}) {
    f.h.set_modifiers(mods);
    f.step([&](ui::Ui& ui) {
      // The geometry is rebuilt from the state in every frame, so a change made by one frame's
      // wheel shows in the next frame's mapping.
      const RollViewport v = state.viewport(100.0);
      RollGeometry g;
      g.grid_rect = {{100, 0}, {600, 300}};
      g.keys_rect = {{60, 0}, {100, 300}};
      g.view_start = v.view_start;
      g.view_span = v.view_span;
      g.duration = v.duration;
      state.handle_wheel(ui, {{60, 0}, {600, 300}}, g);
      // Read after handle_wheel, this is the scroll that remains for other widgets; zero means the
      // wheel was consumed.
      left = ui.ctx().input().scroll_delta;
    });
  }
  StudioFrame f{{700, 400}};
  PianoRollState state;
  ui::Vec2 left;
};

TEST(HandleWheel, ZoomPanRowsAndSwallowing) {
  const ui::Modifiers ctrl = ui::Modifiers::command_only();
  const ui::Modifiers shift = ui::Modifiers::shift_only();
  const ui::Modifiers alt{true, false, false, false, false};
  struct Case {
    const char* name;
    ui::Vec2 wheel;
    ui::Modifiers mods;
    // A negative scroll skips that check. The pan rows expect 40 points over 500: that is 4 s, and
    // at zoom 2 the scroll range is 50 s, the same as the span, so the change is 0.08 either way.
    float zoom, scroll, rows;
    ui::Vec2 left;
  } cases[] = {
      {"ctrl zooms in about the pointer", {0, 1}, ctrl, 2.0f * 1.24f, -1, 16.0f, {0, 0}},
      {"horizontal pans point for point", {-1, 0}, {}, 2.0f, 0.5f + 40.0f / 500.0f, 16.0f, {0, 0}},
      {"shift pans with the vertical wheel", {0, 1}, shift, 2.0f, 0.5f - 40.0f / 500.0f, 16.0f, {0, 0}},
      {"alt changes the row height", {0, 1}, alt, 2.0f, 0.5f, 18.0f, {0, 0}},
      {"alt beyond the limit", {0, 20}, alt, 2.0f, 0.5f, 30.0f, {0, 0}},
      {"a plain vertical wheel is left to the ui", {0, 1}, {}, 2.0f, 0.5f, 16.0f, {0, 40}},
  };
  for (const Case& c : cases) {
    WheelRig r;
    r.f.h.move_to({350, 100});
    // A frame without a wheel event runs first, so the pointer already rests over the area when
    // the wheel turns.
    r.frame();
    r.f.h.wheel(c.wheel);
    r.frame(c.mods);
    EXPECT_NEAR(r.state.zoom, c.zoom, 1e-4) << c.name;
    if (c.scroll >= 0) {
      EXPECT_NEAR(r.state.scroll, c.scroll, 1e-5) << c.name;
    }
    EXPECT_EQ(r.state.row_height, c.rows) << c.name;
    EXPECT_EQ(r.left, c.left) << c.name;
  }
  // Zooming keeps the time under the pointer (half-way across the grid).
  WheelRig z;
  z.f.h.move_to({350, 100});
  z.frame();
  z.f.h.zoom(1.5f, {350, 100});
  z.frame();
  const RollViewport v = z.state.viewport(100.0);
  // The view began as 25..75 s with the pointer at its middle, so 50 s must stay there after the
  // pinch.
  EXPECT_NEAR(v.view_start + 0.5 * v.view_span, 50.0, 1e-3);
  EXPECT_NEAR(z.state.zoom, 2.0f * std::pow(1.5f, 1.35f), 1e-3);

  // A held button or a gesture swallows the wheel; outside the area nothing happens.
  WheelRig held;
  held.f.h.move_to({350, 100});
  // The button goes down before the wheel turns. Even with ctrl held the zoom must not change, yet
  // the scroll is still consumed, so nothing else moves during a drag.
  held.f.h.press();
  held.frame();
  held.f.h.wheel({0, 1});
  held.frame(ctrl);
  EXPECT_EQ(held.state.zoom, 2.0f);
  EXPECT_EQ(held.left, (ui::Vec2{0, 0}));
  WheelRig away;
  // x = 650 is inside the 700-point window but past the area's right edge at 600, so the 40 points
  // of scroll remain for others.
  away.f.h.move_to({650, 100});
  away.frame();
  away.f.h.wheel({0, 1});
  away.frame(ctrl);
  EXPECT_EQ(away.state.zoom, 2.0f);
  EXPECT_EQ(away.left, (ui::Vec2{0, 40}));
}

}  // namespace
}  // namespace ostrel::studio
