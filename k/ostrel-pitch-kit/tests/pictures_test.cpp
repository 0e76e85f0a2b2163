// Pictures to look at (written into the build tree): the canvas during a pitch drag,
// with its overlay and label, above the expression lane, in both palettes.

#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/pitch/canvas/expression_lane.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

TEST(PitchCanvasPictures, PitchDragOverTheLane) {
  for (bool dark : {true, false}) {
    testing::CanvasFrame f{{760.0f, 560.0f}, dark};
    CanvasInput input;
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 6.0;
    input.playhead = 3.4;
    input.scale = {};
    for (int pc : {0, 2, 4, 5, 7, 9, 11}) input.scale.in_scale[pc] = true;
    const float pitches[] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int i = 0; i < 8; ++i) {
      CanvasNote n;
      n.id = static_cast<NoteId>(i + 1);
      n.start = 0.3 + i * 0.65;
      n.end = n.start + 0.58;
      n.target_pitch = pitches[i];
      n.detected_pitch = pitches[i] + (i % 3 == 0 ? 0.5f : 0.05f);
      n.level = 0.25f + 0.09f * static_cast<float>(i);
      n.levels = {0.5f, 0.9f, 0.7f, 0.4f};
      n.gain = static_cast<float>(i) - 3.0f;
      input.notes.push_back(n);
    }
    for (int k = 0; k < 600; ++k) {
      const double t = k * 0.01;
      const int i = std::max(0, std::min(7, static_cast<int>((t - 0.3) / 0.65)));
      input.corrected_frames.push_back(
          {true, pitches[i] + 0.3f * std::sin(static_cast<float>(t) * 28.0f), t});
    }
    input.selection = {3, 4};
    CanvasView view;
    ExpressionLane lane;
    lane.notes = input.notes;
    lane.selection = input.selection;
    lane.playhead = input.playhead;
    CanvasResponse out;
    auto build = [&](ui::Ui& ui) {
      ui::Ui top = ui.child({{0, 0}, {760, 400}}, ui::Layout::top_down());
      out = PitchCanvas::show(input, top, view);
      lane.visible_start = out.visible_start;
      lane.visible_span = out.visible_end - out.visible_start;
      ui::Ui bottom = ui.child({{0, 404}, {760, 554}}, ui::Layout::top_down());
      lane.show(bottom);
    };
    for (int i = 0; i < 3; ++i) f.step(build);
    const auto grid = f.h.widget(input.base_id.with("grid"));
    ASSERT_TRUE(grid);
    const CanvasLayout l = CanvasLayout::over(grid->rect, out.visible_start,
                                              out.visible_end - out.visible_start, view.row_height);
    const ui::Vec2 p = note_blob_rect(input.notes[2], l, std::nullopt, input.scale).rect.center();
    f.h.move_to(p);
    f.step(build);
    f.h.press();
    f.step(build);
    for (int i = 1; i <= 4; ++i) {
      f.h.move_to(p + ui::Vec2{0.0f, -9.0f * static_cast<float>(i)});
      f.step(build);
    }
    ASSERT_TRUE(view.drag && view.drag->get<DragPreview::Pitch>());
    f.save(dark ? "pitch-canvas-drag-dark.png" : "pitch-canvas-drag-light.png");
    f.h.release();
    f.step(build);
    EXPECT_FALSE(view.drag);
  }
}

}  // namespace
}  // namespace ostrel::pitch
