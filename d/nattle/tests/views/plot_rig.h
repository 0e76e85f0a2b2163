#pragma once
// The response plot over headless frames: a model, the view flags and the actions of
// each frame, with a small dispatcher that writes set-value actions into the patch the
// way the editor frame does after its views.

#include <functional>
#include <vector>

#include "support/studio_frame.h"
#include "ui/ui.h"
#include "views/plot/response_plot.h"

namespace nattle::views::testing {

// A spectrum at one level everywhere, its summary levels with it.
inline SpectrumAnalysis flat_spectrum(float db) {
  SpectrumAnalysis a;
  a.curve.fill(db);
  a.tonal.fill(db);
  return a;
}

// Writes the set-value actions into the patch, as the editor frame's dispatcher does.
inline void apply_edits(const std::vector<EditorAction>& actions, PlotModel& model) {
  for (const EditorAction& a : actions)
    if (a.kind == EditorActionKind::EditProgram &&
        a.edit.kind == ProgramCommand::Kind::SetParameter)
      model.patch.set_param(a.edit.id, a.edit.value);
}

struct PlotRig {
  explicit PlotRig(ui::Vec2 screen = {1080.0f, 680.0f}) : f(screen), area{{0, 0}, screen} {}

  ostrel::studio::testing::StudioFrame f;
  ui::Rect area;
  PlotModel model;
  UiFlags flags;
  std::vector<EditorAction> actions;      // of the last frame
  std::vector<EditorAction> all_actions;  // since the rig was made
  bool apply = true;                      // write set-value actions into the patch

  const ui::FrameOutput& step() {
    actions.clear();
    const ui::FrameOutput& out = f.step([&](ui::Ui& ui) {
      ui::Ui child = ui.child(area, ui::Layout::top_down(), "plot");
      draw_plot_view(child, model, flags, actions);
    });
    all_actions.insert(all_actions.end(), actions.begin(), actions.end());
    if (apply) apply_edits(actions, model);
    return out;
  }
  PlotFrame frame() const { return plot_frame(area, flags.open_stage == 1); }

  // The edit commands of all frames so far, in order.
  std::vector<ProgramCommand> edits() const {
    std::vector<ProgramCommand> out;
    for (const EditorAction& a : all_actions)
      if (a.kind == EditorActionKind::EditProgram) out.push_back(a.edit);
    return out;
  }
};

}  // namespace nattle::views::testing
