// The piano roll's hot queries: a hit test and a region walk over 100,000 notes (the
// indexed container against a plain list), the dense plan and binning of 10,000 short
// notes, the group-drag limits over 10,000 selected notes, whole roll frames with 100,000
// (dense) and 1,000 notes, and the velocity lane over 100,000 notes.

#include <benchmark/benchmark.h>

#include <vector>

#include "base/splitmix64.h"
#include "ostrel/studio/piano_roll/gestures.h"
#include "ostrel/studio/piano_roll/overview.h"
#include "ostrel/studio/piano_roll/selection.h"
#include "ostrel/studio/piano_roll/velocity.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::studio;

// Notes in start order over `seconds`, random pitches and lengths up to `max_length`.
std::vector<RollNote> song(std::size_t count, double seconds, double max_length) {
  // The fixed seed makes two calls with the same arguments return identical notes, so timings from
  // separate runs and from both containers rest on the same data.
  base::SplitMix64 rng(42);
  std::vector<RollNote> notes(count);
  for (std::size_t i = 0; i < count; ++i) {
    RollNote& n = notes[i];
    n.id = i + 1;
    // Even spacing gives ascending starts without a sort: 100,000 notes over 1,000 s lie 10 ms
    // apart, so note 50,000 starts at 500 s.
    n.start = seconds * static_cast<double>(i) / static_cast<double>(count);
    // The constant 5 ms keeps the end after the start even when the random part comes out as zero.
    n.end = n.start + 0.005 + rng.next_unit() * max_length;
    // The remainder is 0..79, so pitches run from 24 to 103 and fit the byte.
    n.pitch = static_cast<std::uint8_t>(24 + rng.next() % 80);
    n.velocity = 90;
  }
  return notes;
}

// Pushes the notes in list order, which song() has already sorted by start. Callers build the
// container before their timed loop, so the cost of filling it stays out of the results.
RollNotes indexed(const std::vector<RollNote>& list) {
  RollNotes out;
  out.reserve(list.size());
  for (const RollNote& n : list) out.push(n);
  return out;
}

// A 1000-point grid showing 10 s from the middle of a 1000 s song.
RollGeometry zoomed_in() {
  // The scale is 100 points per second, and 1,280 points of height at 10 per row give 128 rows,
  // one for each MIDI pitch. With notes starting every 10 ms, about 1,000 of the 100,000 start
  // inside the view.
  RollGeometry g;
  g.grid_rect = {{40, 0}, {1040, 1280}};
  g.view_start = 500.0;
  g.view_span = 10.0;
  g.duration = 1000.0;
  g.row_height = 10.0f;
  return g;
}

// Built on the first call and then shared by the hit-test and region-walk benchmarks, so both
// containers hold the same notes. The static also keeps the list alive for the spans that point
// into it.
const std::vector<RollNote>& hundred_thousand() {
  static const std::vector<RollNote> notes = song(100'000, 1000.0, 0.5);
  return notes;
}

void hit_test_over(benchmark::State& state, const NoteSource& source) {
  const RollGeometry g = zoomed_in();
  std::size_t hits = 0;
  float x = 40.0f;
  for (auto _ : state) {
    // Moves the point 7 points (0.07 s) per iteration so that one lucky position doesn't decide
    // the result. From 40 it reaches 1041 after 143 steps, and the next step returns it to 40.
    x = x >= 1040.0f ? 40.0f : x + 7.0f;
    hits += hit_test(source, NoteSelection::none(), g, std::nullopt, {x, 600.0f}, HitMode::Select)
                .note.has_value();
  }
  // Using the total after the loop stops the compiler from dropping the queries as dead code.
  benchmark::DoNotOptimize(hits);
}

void BM_HitTest100kRollNotes(benchmark::State& state) {
  const RollNotes notes = indexed(hundred_thousand());
  hit_test_over(state, NoteSource(notes));
}
BENCHMARK(BM_HitTest100kRollNotes)->Unit(benchmark::kMicrosecond);

void BM_HitTest100kList(benchmark::State& state) {
  hit_test_over(state, NoteSource(std::span<const RollNote>(hundred_thousand())));
}
BENCHMARK(BM_HitTest100kList)->Unit(benchmark::kMicrosecond);

void walk_over(benchmark::State& state, const NoteSource& source) {
  const RollGeometry g = zoomed_in();
  // Computed once before the loop, so only the walk itself is timed.
  const NoteRegion region = g.region_of(g.grid_rect);
  std::size_t seen = 0;
  for (auto _ : state) {
    // Adding the pitch makes the callback read each visited note; an empty callback could let the
    // walk be optimised away.
    source.for_each_in(region, [&](const RollNote& n) { seen += n.pitch; });
  }
  benchmark::DoNotOptimize(seen);
}

void BM_RegionWalk100kRollNotes(benchmark::State& state) {
  const RollNotes notes = indexed(hundred_thousand());
  walk_over(state, NoteSource(notes));
}
BENCHMARK(BM_RegionWalk100kRollNotes)->Unit(benchmark::kMicrosecond);

void BM_RegionWalk100kList(benchmark::State& state) {
  walk_over(state, NoteSource(std::span<const RollNote>(hundred_thousand())));
}
BENCHMARK(BM_RegionWalk100kList)->Unit(benchmark::kMicrosecond);

// Ten thousand 10 ms notes over a four-minute view on 1000 pixels: plan, bin and mesh.
void BM_OverviewPlanAndBin10kShortNotes(benchmark::State& state) {
  // Starts are 24 ms apart, and 240 s on 1,000 points puts 24 ms at 0.1 point, so about ten notes
  // begin within each point of width.
  const std::vector<RollNote> list = song(10'000, 240.0, 0.005);
  const RollNotes notes = indexed(list);
  RollGeometry g;
  g.grid_rect = {{40, 0}, {1040, 1280}};
  g.view_span = 240.0;
  g.duration = 240.0;
  g.row_height = 10.0f;
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {1100, 1300}};
  std::size_t vertices = 0;
  for (auto _ : state) {
    ctx.run(in, [&](ui::Ui& ui) {
      // Without a plan the frame ends here and the vertex count keeps its earlier value, so a
      // reported 0 can mean that nothing was binned.
      const auto plan = overview_plan(NoteSource(notes), g, ui.painter());
      if (!plan) return;
      RollOverview overview(*plan, ui.painter(), g);
      // One record is reused for the whole list; the four fields set below change per note and the
      // rest keep their defaults.
      NoteDraw d;
      for (const RollNote& n : list) {
        d.start = n.start;
        d.end = n.end;
        d.pitch = n.pitch;
        d.velocity = n.velocity;
        overview.add(d);
      }
      // Overwritten each frame, so the counter reports the last frame's mesh and not a sum over
      // iterations.
      vertices = overview.paint(g, ostrel::Theme::for_ui(ui), false)->vertices.size();
    });
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_OverviewPlanAndBin10kShortNotes)->Unit(benchmark::kMillisecond);

void BM_GroupDragLimits10kSelected(benchmark::State& state) {
  const std::vector<RollNote> list = song(20'000, 1000.0, 0.5);
  const RollNotes notes = indexed(list);
  NoteIdSet set;
  // Taking every second note selects 10,000 of the 20,000, and leaves unselected notes between
  // them. Index 0 is included, so list[0], passed to the drag below, belongs to the selection.
  for (std::size_t i = 0; i < list.size(); i += 2) set.insert(list[i].id);
  const SnapSpec snap{true, 0.0, 0.125};
  double sum = 0.0;
  for (auto _ : state) {
    const DragResult r = group_drag_limits(NoteSource(notes), NoteSelection::many(set), list[0],
                                           {false, false, 3, 0.4}, 1000.0, snap);
    sum += r.time_delta;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GroupDragLimits10kSelected)->Unit(benchmark::kMicrosecond);


// One frame of the whole roll (toolbar, ruler, grid, scroll bars, lane) on 1200 x 700.
void roll_frames(benchmark::State& state, std::size_t count) {
  const std::vector<RollNote> list = song(count, 600.0, 0.3);
  const RollNotes notes = indexed(list);
  NoteIdSet selected;
  // A step of 97 spreads a sparse selection over the song: 1,031 notes of 100,000, or 11 of 1,000.
  for (std::size_t i = 0; i < list.size(); i += 97) selected.insert(list[i].id);
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {1200, 700}};
  // Lives outside the loop, so it carries over between frames while the PianoRoll object is
  // rebuilt in each one.
  PianoRollState roll_state;
  for (auto _ : state) {
    ctx.run(in, [&](ui::Ui& ui) {
      PianoRoll roll(ui::Id::from("roll"), NoteSource(notes), 600.0);
      roll.selection = NoteSelection::many(selected);
      roll.playhead = 123.0;
      roll.show_scrollbars = true;
      roll.show_velocity = true;
      benchmark::DoNotOptimize(roll.show(ui, roll_state).events.size());
    });
  }
}
// Both frame benchmarks use the same 600 s song length, so only density differs: a note every 6 ms
// here, every 0.6 s with 1,000 notes.
void BM_RollFrame100kDense(benchmark::State& state) { roll_frames(state, 100'000); }
BENCHMARK(BM_RollFrame100kDense)->Unit(benchmark::kMillisecond);
void BM_RollFrame1k(benchmark::State& state) { roll_frames(state, 1'000); }
BENCHMARK(BM_RollFrame1k)->Unit(benchmark::kMillisecond);

void BM_VelocityLane100k(benchmark::State& state) {
  const std::vector<RollNote> list = song(100'000, 600.0, 0.3);
  const RollNotes notes = indexed(list);
  ui::Context ctx;
  ui::RawInput in;
  // The input holds only a screen size, with no pointer or key events, so the loop measures idle
  // repaints.
  in.screen_rect = ui::Rect{{0, 0}, {1200, 200}};
  PianoRollState lane_state;
  std::vector<RollEvent> events;
  for (auto _ : state) {
    ctx.run(in, [&](ui::Ui& ui) {
      VelocityLaneInput lane;
      lane.widget_id = ui::Id::from("roll");
      lane.notes = NoteSource(notes);
      // The gutter and the inset together take 73 points, which leaves at most 1,127 of the 1,200
      // for the notes.
      lane.gutter_width = 56.0f;
      lane.right_inset = 17.0f;
      show_velocity_lane(ui, lane, lane_state, lane_state.viewport(600.0), 82.0f, events);
    });
  }
}
BENCHMARK(BM_VelocityLane100k)->Unit(benchmark::kMillisecond);

}  // namespace
