// The timeline canvas with 2,000 notes and 200 chords at 1400 x 600, all of them in
// view: paint_timeline alone, and whole frames (layout, gestures, painting and the
// toolkit's tessellation). The shapes counter is what painting records.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "grumbolt/domain/session/bass_session.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/timeline/canvas.h"
#include "views/timeline/interact.h"
#include "views/timeline/paint.h"

namespace {

using namespace grumbolt;

TimelineInput dense_input() {
  BassSession session;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    EditorNote n;
    n.id = "note-" + std::to_string(i + 1);
    n.startMs = i * 150;
    n.endMs = n.startMs + 120;
    n.string = i % 4;
    n.fret = static_cast<std::uint8_t>(i % 15);
    n.pitch = Tuning(Tuning::Standard4).fret_pitch(n.string, n.fret);
    n.velocity = static_cast<std::uint8_t>(40 + i % 80);
    n.technique = static_cast<NoteTechnique>(i % 6);
    session.notes.push_back(n);
  }
  const char* names[] = {"Am7", "Dm", "G7", "Cmaj7", "F#m7b5"};
  for (std::uint64_t i = 0; i < 200; ++i) {
    harmony::ChordSymbol symbol;
    symbol.name = names[i % 5];
    ChordRegion c;
    c.chord = symbol;
    c.startMs = i * 1500;
    c.endMs = c.startMs + 1500;
    session.chords.push_back(c);
  }
  TimelineInput in;
  in.content_end_ms = session.timeline_end_ms();
  in.notes = std::move(session.notes);
  in.chords = std::move(session.chords);
  in.tempo = 120.0f;
  in.playhead_ms = 90000;
  return in;
}

// Arg 0: an idle frame (the note rows reuse their tessellation); 1: the same with the
// shapes kept for counting (nothing is reused); 2: a view that scrolls every frame.
void BM_TimelineFrame(benchmark::State& state) {
  const bool keep = state.range(0) == 1;
  const bool scrolling = state.range(0) == 2;
  ui::ContextOptions options;
  options.keep_shapes = keep;
  ui::Harness h({1400.0f, 600.0f}, options);
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  ostrel::ThemeSettings dark;
  dark.mode = ostrel::ThemeMode::Dark;
  ostrel::Theme::from_settings(h.ctx(), dark).install(h.ctx(), false);
  TimelineInput input = dense_input();
  if (scrolling) input.zoom = 1.05f;
  const EditorSelection selection{"note-10", "note-11"};
  TimelineInteraction interaction;
  std::vector<EditorCommand> commands;
  const auto frame = [&] {
    h.step([&](ui::Ui& ui) {
      timeline_canvas(ui, {input, selection, Locale::En, true}, interaction, commands, 600.0f);
    });
  };
  frame();  // the glyph atlas fills on the first frame
  for (auto _ : state) {
    if (scrolling) input.scroll_ms = input.scroll_ms == 0 ? 1000 : 0;
    frame();
  }
  if (keep) state.counters["shapes"] = static_cast<double>(h.ctx().last_shapes().size());
}
BENCHMARK(BM_TimelineFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// paint_timeline alone, timed inside the frame (the shapes it records, no tessellation).
void BM_PaintTimeline(benchmark::State& state) {
  ui::Harness h({1400.0f, 600.0f});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  const TimelineInput input = dense_input();
  const EditorSelection selection{"note-10", "note-11"};
  const TimelineInteraction interaction;
  const TimelineLayout layout = timeline_layout({{0, 0}, {1400, 600}}, input);
  double seconds = 0.0;
  const auto frame = [&] {
    h.step([&](ui::Ui& ui) {
      const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
      const auto start = std::chrono::steady_clock::now();
      paint_timeline(ui.painter(), layout, {input, selection, Locale::En, true}, interaction,
                     theme);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  };
  frame();
  for (auto _ : state) {
    frame();
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_PaintTimeline)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
