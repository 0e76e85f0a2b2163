// One frame of the note inspector and the toolbar row over a 2,000-note take with 200
// notes selected, drawn headless with the kit's fonts (microseconds per frame).

#include <benchmark/benchmark.h>

#include <memory>

#include "harmony/scale.h"
#include "harmony/target_rules.h"
#include "ludmark/domain/project.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "state/view_state.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/inspector.h"
#include "views/workspace/toolbar_row.h"

namespace {

using namespace ludmark::editor;

EditorSnapshot take_of(std::size_t notes) {
  EditorSnapshot s;
  auto project = ludmark::Project::create("Vocal Session", 48000);
  project->tuning.rules =
      harmony::TargetRules::for_scale(harmony::Scale{9, harmony::ScaleKind::NaturalMinor, 0});
  ProjectDisplay display;
  display.project = std::make_shared<const ludmark::Project>(std::move(*project));
  s.project = display;
  s.analysis.notes.resize(notes);
  for (std::size_t i = 0; i < notes; ++i) {
    NoteDisplay& n = s.analysis.notes[i];
    n.id = i + 1;
    n.start = 0.1 * static_cast<double>(i);
    n.end = n.start + 0.08;
    n.pitch = 57.0f + static_cast<float>(i % 12);
    n.gain_override = static_cast<float>(i % 7) - 3.0f;
  }
  s.analysis.note_count = notes;
  s.analysis.duration = 0.1 * static_cast<double>(notes);
  s.analysis_present = true;
  s.overview = std::make_shared<const std::vector<float>>(420, 0.4f);
  return s;
}

void BM_InspectorAndToolbar2000Notes200Selected(benchmark::State& state) {
  ui::ContextOptions options;
  ui::Harness h({1400.0f, 900.0f}, options);
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  const EditorSnapshot snapshot = take_of(2000);
  EditorState editor = EditorState::initial(base::Language::English);
  for (std::size_t i = 0; i < 200; ++i) editor.view.selection.push_back(i * 10 + 1);
  PendingCommands commands;
  // The theme is installed once: its install reads the system fonts, which is the
  // editor's cost of a look change, not of a frame.
  const ostrel::Theme theme = ostrel::Theme::from_settings(
      h.ctx(), {false, false, ostrel::ThemeMode::Dark, ostrel::Accent::Amber});
  theme.install(h.ctx(), false);
  const auto frame = [&] {
    h.step([&](ui::Ui& ui) {
      toolbar_row(ui, snapshot, editor.view, commands);
      ui::Rect pane = ui.max_rect();
      pane.min.y += 60.0f;
      pane.max.x = pane.min.x + 344.0f;
      ui::Ui inspector = ui.child(pane, ui::Layout::top_down(), "inspector");
      note_inspector(inspector, snapshot, editor, commands);
    });
    commands.clear();
  };
  for (int i = 0; i < 3; ++i) frame();  // fonts and glyphs settle
  for (auto _ : state) frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InspectorAndToolbar2000Notes200Selected)->Unit(benchmark::kMicrosecond);

}  // namespace
