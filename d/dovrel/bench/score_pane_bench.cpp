// One frame of the score pane for a project at its note limit (120,000 notes) with
// 10,000 chords on the score: the keyboard walks every note and the chord captions are
// rebuilt and sorted, while the staff's layout comes from its cache.

#include <benchmark/benchmark.h>

#include <memory>

#include "dovrel/api/session.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/score/score_view.h"

namespace {

// Half an hour at 120 BPM, 960 PPQ: 3,456,000 ticks.
dovrel::Project full_project() {
  dovrel::Project p("bench");
  constexpr std::uint64_t kEnd = 3'456'000;
  p.end_tick = kEnd;
  p.notes.reserve(dovrel::Project::kMaxNotes);
  for (std::size_t i = 0; i < dovrel::Project::kMaxNotes; ++i) {
    dovrel::Note n;
    n.start = i * 28;
    n.end = n.start + 240;
    n.pitch = static_cast<std::uint8_t>(36 + i % 48);
    n.hand = n.pitch < 60 ? dovrel::Hand::Left : dovrel::Hand::Right;
    p.push_note(n);
  }
  for (std::uint64_t c = 0; c < 10'000; ++c)
    p.chords.push_back({c * 345, c * 345 + 345, c % 2 ? "Am7" : "C", 0.9f});
  p.normalize();
  return p;
}

void BM_ScorePaneFrame(benchmark::State& state) {
  dovrel::Session session(full_project());
  dovrel::WorkspaceFrameInput frame;
  frame.session = &session;
  frame.playhead_seconds = 600;
  dovrel::EditorState editor;
  editor.keyboard_strip_shown = true;
  editor.focused_note = session.project().notes[50'000].id;
  editor.selection = {*editor.focused_note};
  ui::Harness h({1280, 720});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  ostrel::notation::score_music_font(h.ctx());
  dovrel::ActionList actions;
  auto pane = [&](ui::Ui& ui) {
    actions.clear();
    dovrel::show_score_view(ui, frame, editor, actions);
  };
  for (int i = 0; i < 3; ++i) h.step(pane);  // engrave once, fill the font atlas
  for (auto _ : state) {
    h.step(pane);
    benchmark::DoNotOptimize(actions.size());
  }
}
BENCHMARK(BM_ScorePaneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
