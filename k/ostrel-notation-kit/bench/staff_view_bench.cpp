// One frame of the staff widget over 200 two-staff measures: inside a one-screen
// scroll viewport (the pass culls to the clip) and with the whole score in view.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/notation/staff/viewport.h"
#include "score/grand_staff.h"
#include "ui/containers.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace {
using namespace ostrel::notation;

// Builds the score and, in the same loop, the matching spans in the view's input, so that span k
// and measure k stay paired. It also places the cursor.
score::ScoreTimeline score_of(StaffView& view) {
  score::ScoreTimeline score;
  score::ScorePart part;
  part.id = "P1";
  std::uint64_t id = 1;
  for (std::size_t k = 0; k < 200; ++k) {
    score::MeasureAttributes attributes = score::grand_staff_attributes();
    // With two divisions to a quarter, the eight notes of duration 1 are eighths, and the bass
    // note of duration 8 fills the measure.
    attributes.divisions = 2;
    score::Measure m = score::Measure::new_measure(std::to_string(k + 1), attributes);
    for (std::uint32_t i = 0; i < 8; ++i) {
      score::ScoreNote n;
      n.event_id = id++;
      n.onset = i;
      n.duration = 1;
      n.pitch = {static_cast<score::Step>((k + i) % 7), 0, 5};
      m.events.emplace_back(n);
    }
    score::ScoreNote bass;
    bass.event_id = id++;
    bass.duration = 8;
    bass.pitch = {score::Step::C, 0, 3};
    bass.staff = 2;
    m.events.emplace_back(bass);
    part.measures.push_back(std::move(m));
    engrave::MeasureSpan span;
    span.index = span.measure_index = k;
    // A measure is four quarters of 480 ticks: k = 3 runs from 5760 to 7680.
    span.start = k * 1920;
    span.end = span.start + 1920;
    span.quarters_num = 4;
    view.input.spans.push_back(span);
  }
  score.parts.push_back(std::move(part));
  // An explicit zoom of 1 fixes the staff space at 8.5, so no fitting to the height takes place.
  view.zoom_set = 1;
  view.cursor_present = true;
  view.cursor_span = 3;
  // Tick 5860 lies 100 ticks into span 3, so it agrees with cursor_span.
  view.cursor_tick = 3 * 1920 + 100;
  return score;
}

// Arg 1: the widget sits in a 900-point scroll viewport; 0: the screen holds it all.
void BM_StaffViewFrame(benchmark::State& state) {
  StaffView view;
  const score::ScoreTimeline score = score_of(view);
  FollowState follow;
  const bool culled = state.range(0) != 0;
  // Only the screen height differs between the two cases; the rectangle passed to staff_view stays
  // 1200 by 900.
  const ui::Vec2 screen{1200, culled ? 900.0f : 20000.0f};
  ui::Harness harness(screen);
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  score_music_font(harness.ctx());
  const auto build = [&](ui::Ui& ui) {
    ui::ScrollArea::vertical().show(ui, [&](ui::Ui& inner) {
      benchmark::DoNotOptimize(staff_view(inner, view, follow, score,
                                          ui::Rect{{0, 0}, {1200, 900}}, true, nullptr, false));
    });
  };
  // The first step engraves the staff and fills the glyph cache, which keeps that work out of the
  // timed frames.
  harness.step(build);
  for (auto _ : state) harness.step(build);
}
BENCHMARK(BM_StaffViewFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
