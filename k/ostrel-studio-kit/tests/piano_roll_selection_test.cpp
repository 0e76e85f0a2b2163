// Snapping and the limits of note and group drags, and the dense overview: when a frame is
// dense, how short notes are binned, the one mesh they become, and the marquee test.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/studio/piano_roll/overview.h"
#include "ostrel/studio/piano_roll/selection.h"
#include "ostrel/theme/theme.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

RollNote note(std::uint64_t id, double start, double end, int pitch, int velocity = 100) {
  RollNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.pitch = static_cast<std::uint8_t>(pitch);
  n.velocity = static_cast<std::uint8_t>(velocity);
  return n;
}

TEST(SnapDelta, LinesWithinTheLimits) {
  const SnapSpec on{true, 0.0, 0.125};
  struct Case {
    const char* name;
    // The result is the delta that puts anchor + delta on a line, and lo and hi bound the delta,
    // not the time. From 0.3, a delta of 5.0 is cut to 1.0 and reaches 1.3; the last line before
    // that is 1.0, so the answer is 0.7. With no line between 0.2 and 0.4 the answer is 0.
    double origin, step, anchor, delta, lo, hi, expected;
  } cases[] = {
      {"1.06 rounds to line 8", 0.0, 0.125, 1.0, 0.06, -1.0, 10.0, 0.0},
      {"1.07 rounds to line 9", 0.0, 0.125, 1.0, 0.07, -1.0, 10.0, 0.125},
      {"no line reachable", 0.0, 0.5, 0.3, 0.05, -0.1, 0.1, 0.0},
      {"nearest line beyond the limit comes back", 0.0, 0.5, 0.3, 5.0, -0.3, 1.0, 0.7},
      {"origin moves the lines", 0.1, 0.5, 1.0, 0.3, -1.0, 1.0, 0.1},
      {"halves away from zero", 0.0, 1.0, 0.0, 0.5, -5.0, 5.0, 1.0},
      {"negative halves away from zero", 0.0, 1.0, 0.0, -0.5, -5.0, 5.0, -1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(snap_delta_to_grid(c.origin, c.step, c.anchor, c.delta, c.lo, c.hi), c.expected,
                1e-12)
        << c.name;
  // A pure pitch move keeps an off-grid start; snapping off only clamps.
  EXPECT_EQ(snap_delta(1.03, 0.0, -1.0, 1.0, on), 0.0);
  EXPECT_EQ(snap_delta(1.03, 2.0, -1.0, 1.0, SnapSpec{}), 1.0);
  // A NaN delta becomes 0, so the note stays where it is.
  EXPECT_EQ(snap_delta(1.03, kNan, -1.0, 1.0, SnapSpec{}), 0.0);
  EXPECT_NEAR(snap_delta(1.0, 0.07, -1.0, 10.0, on), 0.125, 1e-12);

  struct TimeCase {
    double t, limit, expected;
  } times[] = {{1.06, 10.0, 1.0}, {1.07, 10.0, 1.125}, {-0.3, 10.0, 0.0}, {9.99, 9.9, 9.9}, {1.0, -2.0, 0.0}};
  for (const TimeCase& c : times) EXPECT_NEAR(snap_time(0.0, 0.125, c.t, c.limit), c.expected, 1e-12);
}

TEST(GroupDragLimits, KeepTheGroupInsideTheSongAndThePitchRange) {
  const std::vector<RollNote> list = {
      note(1, 0.0, 1.0, 60),   note(2, 2.0, 3.0, 120), note(3, 4.0, 4.05, 64),
      note(4, 5.0, 6.0, 10),   note(5, kNan, 7.0, 50), note(6, 8.0, kNan, 50),
  };
  // The source views the vector through a span, so the list has to outlive it.
  const NoteSource notes{std::span<const RollNote>(list)};
  const NoteIdSet group = {1, 2, 3};
  const NoteIdSet nan_group = {5, 6};
  const NoteIdSet with_missing = {2, 4, 99};
  const SnapSpec off;
  struct Case {
    const char* name;
    NoteSelection selection;
    // An index into the list, not an id: 1 is the note with id 2.
    std::size_t dragged;
    // In order: resize, edge (true for the end, false for the start), rows and seconds.
    DragRequest request;
    double duration;
    // The outermost pitches set the limits: 120 may rise by 127 - 120 = 7, and 60 may fall by 60.
    // A resize leaves the pitch alone, even when 5 rows are asked for.
    std::int32_t pitch;
    // The earliest start and the latest end bound the time: end edges at up to 4.05 can go 5.95
    // further in a 10 s song. Shrinking stops at the shortest note, which can lose 0.03 of its
    // 0.05 s.
    double time;
    // Dragging a note outside the selection, or the only selected one, moves it alone. In the NaN
    // group the other note supplies the bound: -8 from the start of id 6, 10 - 7 = 3 from the end
    // of id 5.
    bool group;
  } cases[] = {
      {"group at time 0 cannot move earlier", NoteSelection::many(group), 1, {false, false, 0, -1.0}, 10, 0, 0.0, true},
      {"right by 0.25 s", NoteSelection::many(group), 1, {false, false, 0, 0.25}, 10, 0, 0.25, true},
      {"highest pitch 120 up 10 rows", NoteSelection::many(group), 0, {false, false, 10, 0.0}, 10, 7, 0.0, true},
      {"lowest pitch 60 down 70 rows", NoteSelection::many(group), 0, {false, false, -70, 0.0}, 10, -60, 0.0, true},
      {"start edge: the 0.05 s note keeps 0.02 s", NoteSelection::many(group), 1, {true, false, 5, 1.0}, 10, 0, 0.03, true},
      {"end edge may not pass the song", NoteSelection::many(group), 1, {true, true, 0, 9.0}, 10, 0, 5.95, true},
      {"end edge shrinks to 0.02 s", NoteSelection::many(group), 0, {true, true, 0, -5.0}, 10, 0, -0.03, true},
      {"one id: the note alone", NoteSelection::one(2), 1, {false, false, 10, 0.0}, 10, 7, 0.0, false},
      {"unselected note in a set: alone", NoteSelection::many(group), 3, {false, false, 0, -9.0}, 10, 0, -5.0, false},
      {"missing selected ids are left out", NoteSelection::many(with_missing), 3, {false, false, -20, 5.0}, 10, -10, 4.0, true},
      {"a NaN start is no bound", NoteSelection::many(nan_group), 4, {false, false, 0, -9.0}, 10, 0, -8.0, true},
      {"a NaN end is no bound", NoteSelection::many(nan_group), 5, {false, false, 0, 5.0}, 10, 0, 3.0, true},
      {"only NaN ends: no room to the right", NoteSelection::one(6), 5, {false, false, 0, 3.0}, 10, 0, 0.0, false},
      {"a NaN duration gives no room", NoteSelection::none(), 1, {false, false, 0, 3.0}, kNan, 0, 0.0, false},
  };
  for (const Case& c : cases) {
    const DragResult r =
        group_drag_limits(notes, c.selection, list[c.dragged], c.request, c.duration, off);
    EXPECT_EQ(r.pitch_delta, c.pitch) << c.name;
    EXPECT_NEAR(r.time_delta, c.time, 1e-9) << c.name;
    EXPECT_EQ(r.group, c.group) << c.name;
    EXPECT_EQ(r.resize, c.request.resize) << c.name;
    // The edge matters only in a resize, so a move reports false.
    EXPECT_EQ(r.edge, c.request.resize && c.request.edge) << c.name;
  }
  // Only the dragged note lands on the grid: 2.0 + 0.3 snaps to 2.25 (quarter-beat 0.25).
  const DragResult snapped = group_drag_limits(notes, NoteSelection::many(group), list[1],
                                               {false, false, 0, 0.3}, 10.0, {true, 0.0, 0.25});
  EXPECT_NEAR(snapped.time_delta, 0.25, 1e-12);
  EXPECT_TRUE(sets_equal(group, NoteIdSet{3, 2, 1}));
  EXPECT_FALSE(sets_equal(group, NoteIdSet{1, 2}));
}

// A 1000-point grid showing 240 s (4 minutes) at one pixel per point.
RollGeometry wide_geometry() {
  RollGeometry g;
  g.keys_rect = {{0, 0}, {40, 1280}};
  g.grid_rect = {{40, 0}, {1040, 1280}};
  g.view_start = 0.0;
  // One column of 1 point covers 240 / 1000 = 0.24 s, and x starts at 40; the column numbers in
  // the tests below follow from this.
  g.view_span = 240.0;
  g.duration = 240.0;
  g.row_height = 10.0f;
  return g;
}

TEST(DenseOverview, TenThousandShortNotesBecomeOneMeshUnderTheLongOnes) {
  std::vector<RollNote> list;
  // Starts 0.024 s apart fill the 240 s view with ten notes a column. Pitches stay within 30 to
  // 89, clear of the long note at 100.
  for (int i = 0; i < 10000; ++i) list.push_back(note(i, i * 0.024, i * 0.024 + 0.01, 30 + i % 60));
  list.push_back(note(20000, 100.0, 102.0, 100));
  RollNotes rolled;
  for (const RollNote& n : list) rolled.push(n);
  const RollGeometry g = wide_geometry();
  StudioFrame f({1100, 1300});
  std::size_t binned = 0, alone = 0;
  f.step([&](ui::Ui& ui) {
    // Reset inside the lambda, so the counts describe one run even if the lambda is run again.
    binned = alone = 0;
    const auto plan = overview_plan(NoteSource(rolled), g, ui.painter());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->columns, 1000u);
    EXPECT_NEAR(plan->columns_per_second, 1000.0 / 240.0, 1e-12);
    // The mesh takes its place in the paint order here, though its contents are complete only at
    // finish. Constructing it after the long note was painted would put the mesh on top.
    RollOverview overview(*plan, ui.painter(), g);
    for (const RollNote& n : list) {
      NoteDraw d;
      d.start = n.start;
      d.end = n.end;
      d.pitch = n.pitch;
      d.velocity = n.velocity;
      // True means the note went into the bins; false leaves the painting to the caller, as for
      // the 2 s note, which spans 8.3 columns.
      if (overview.add(d))
        ++binned;
      else
        ++alone;
    }
    ui.painter().rect_filled(note_rect(g, 100, 100.0, 102.0), {}, ui::Color32::white());
    overview.finish(g, Theme::for_ui(ui), false);
  });
  EXPECT_EQ(binned, 10000u);
  EXPECT_EQ(alone, 1u);
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_FALSE(meshes[0]->is_empty());
  // The mesh lies beneath the long note painted after the overview was begun.
  const auto& shapes = f.shapes();
  // Starting at size() makes a missing mesh fail the comparison below.
  std::size_t mesh_at = shapes.size(), rect_at = shapes.size();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (std::holds_alternative<ui::MeshShape>(shapes[i].shape)) mesh_at = i;
    if (std::holds_alternative<ui::RectShape>(shapes[i].shape)) rect_at = i;
  }
  EXPECT_LT(mesh_at, rect_at);

  // Scrolled in so that fewer than three notes a column remain: individual notes again.
  RollGeometry close = g;
  // 60 / 0.024 = 2500 notes are in view, 2.5 a column. The list still holds 10001, so what counts
  // is the notes in the view, not the whole song.
  close.view_span = 60.0;
  f.step([&](ui::Ui& ui) { EXPECT_FALSE(overview_plan(NoteSource(rolled), close, ui.painter())); });
  const std::vector<RollNote> few(list.begin(), list.begin() + 2000);
  f.step([&](ui::Ui& ui) {
    EXPECT_FALSE(overview_plan(NoteSource(std::span<const RollNote>(few)), g, ui.painter()));
  });
}

TEST(DenseOverview, CellsKeepTheStrongestStateAndRunsMerge) {
  const RollGeometry g = wide_geometry();
  const DensePlan plan{1000, 0.0, 1000.0 / 240.0, 1.0f};
  StudioFrame f({1100, 1300});
  f.step([&](ui::Ui& ui) {
    RollOverview o(plan, ui.painter(), g);
    auto draw = [](double start, double end, int velocity, bool selected, bool playing) {
      NoteDraw d;
      d.start = start;
      d.end = end;
      d.pitch = 60;
      d.velocity = static_cast<std::uint8_t>(velocity);
      d.selected = selected;
      d.playing = playing;
      return d;
    };
    // Column 24 (0.24 s per column): a selected quiet note, then a louder normal one.
    EXPECT_TRUE(o.add(draw(5.77, 5.78, 20, true, false)));
    EXPECT_TRUE(o.add(draw(5.77, 5.78, 120, false, false)));
    EXPECT_EQ(o.row(60)[24].level, 3);
    // Selection outranks the louder 120, and the cell keeps the velocity of the note that won it.
    EXPECT_EQ(o.row(60)[24].velocity, 20);
    EXPECT_TRUE(o.add(draw(5.77, 5.78, 30, true, false)));  // same level, louder: it wins
    EXPECT_EQ(o.row(60)[24].velocity, 30);
    // A note starting before the view bins from column 0; one of 0 s still takes a column.
    EXPECT_TRUE(o.add(draw(-0.2, 0.3, 50, false, true)));
    EXPECT_EQ(o.row(60)[0].level, 2);
    EXPECT_EQ(o.row(60)[1].level, 2);
    EXPECT_EQ(o.row(60)[2].level, 0);
    // 300 s would be column 1250 of 1000. The result is still true, so the caller does not paint
    // the note itself.
    EXPECT_TRUE(o.add(draw(300.0, 300.0, 50, false, false)));  // past the grid: binned, no cell
    EXPECT_FALSE(o.add(draw(10.0, 10.8, 50, false, false)));  // over three columns: painted alone
    EXPECT_FALSE(o.add(draw(10.0, kNan, 50, false, false)));
    // Runs: columns 0-1 (playing), column 24 (selected): two rectangle pairs.
    const auto mesh = o.paint(g, Theme::for_ui(ui), false);
    // Two runs of two rectangles, body and top edge, with four vertices and six indices to a
    // rectangle.
    EXPECT_EQ(mesh->vertices.size(), 16u);
    EXPECT_EQ(mesh->indices.size(), 24u);
    const float top = g.row_top(60);
    // The body is inset by one point above and below in the 10-point row, and columns 0 and 1
    // merge into x 40..42.
    EXPECT_EQ(mesh->vertices[0].pos, (ui::Vec2{40.0f, top + 1.0f}));
    EXPECT_EQ(mesh->vertices[3].pos, (ui::Vec2{42.0f, top + 9.0f}));
    EXPECT_EQ(mesh->vertices[7].pos, (ui::Vec2{42.0f, top + 2.0f}));  // one-pixel top edge
    const Theme theme = Theme::for_ui(ui);
    EXPECT_EQ(mesh->vertices[4].color, theme.text);   // the top edge of a playing run
    // Vertices 0 to 7 belong to the first run, so 8 opens the second.
    EXPECT_EQ(mesh->vertices[8].color, theme.accent);  // a selected run is the accent itself
  });
}

TEST(NoteInMarquee, ShortNotesByTheirColumnsOthersByTheirRectangle) {
  const RollGeometry g = wide_geometry();
  const DensePlan plan{1000, 0.0, 1000.0 / 240.0, 1.0f};
  const float top = g.row_top(60);
  const RollNote shortie = note(1, 2.46, 2.47, 60);  // column 10: x 50..51
  const RollNote longer = note(2, 24.0, 48.0, 60);  // x 140..240
  struct Case {
    const char* name;
    RollNote n;
    bool dense;
    ui::Rect marquee;
    // With a plan, a short note counts as its whole column, 50 included and 51 not. Without one it
    // is a rectangle from 50.25, widened to 3 points, so a marquee from 52.5 still meets it. The
    // long note goes by its rectangle even with a plan, and there a shared edge counts, as at x
    // 240.
    bool expected;
  } cases[] = {
      {"column's left edge counts", shortie, true, {{30, top}, {50, top + 5}}, true},
      {"column's right edge does not", shortie, true, {{51, top}, {60, top + 5}}, false},
      {"without a plan: the 3-point rectangle", shortie, false, {{52.5f, top}, {60, top + 5}}, true},
      {"touching rectangle edge", longer, true, {{240, top}, {300, top + 5}}, true},
      {"another row", longer, true, {{150, top - 30}, {200, top - 1.5f}}, false},
  };
  for (const Case& c : cases) {
    const std::optional<DensePlan> p = c.dense ? std::optional(plan) : std::nullopt;
    EXPECT_EQ(note_in_marquee(c.n, g, p, c.marquee), c.expected) << c.name;
  }
  // The marquee selection walks the region in list order and is the same either way round.
  const std::vector<RollNote> list = {longer, note(3, 30.0, 31.0, 61), shortie, note(4, 30, 31, 90)};
  const NoteSource notes{std::span<const RollNote>(list)};
  // This covers rows 61 and 60, as higher pitches lie further up. Note 4 has the same times as
  // note 3 but lies 29 rows higher, so it stays out.
  const ui::Rect drag{{45, g.row_top(61)}, {200, top + 5}};
  // The ids come in list order, sorted neither by id nor by time.
  EXPECT_EQ(marquee_selection(notes, g, plan, drag), (std::vector<std::uint64_t>{2, 3, 1}));
}

}  // namespace
}  // namespace ostrel::studio
