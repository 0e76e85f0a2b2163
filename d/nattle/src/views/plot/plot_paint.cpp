/*
 * Turns point lists into filled strips and glowing lines, and pointer drags and values into
 * program edits. The fills all go through paint_strip, which builds one mesh for each call, while
 * paint_glow first cuts its path with finite_runs so that a gap in the data stays a gap on screen.
 * The edit helpers only build actions; sending them in order is left to the caller.
 */
#include "views/plot/plot_paint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ostrel/studio/analysis/panel.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/input.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace nattle::views::plot {

ui::Color32 PlotColour::pick(bool dark_look) const noexcept {
  return stage_palette(dark_look).slots[slot];
}

bool dark_look(const ui::Ui& ui) {
  return ostrel::Theme::for_ui(ui).dark;
}

ui::Color32 at_percent(ui::Color32 colour, float percent) noexcept {
  return colour.multiply(percent / 100.0f);
}

void paint_strip(const ui::Painter& painter, std::span<const ui::Vec2> a,
                 std::span<const ui::Color32> a_colours, std::span<const ui::Vec2> b,
                 std::span<const ui::Color32> b_colours) {
  const std::size_t n = std::min(a.size(), b.size());
  // One pair of points encloses no area, and a colour list that is too short would be read past
  // its end, so both cases draw nothing.
  if (n < 2 || a_colours.size() < n || b_colours.size() < n) return;
  auto mesh = std::make_shared<ui::Mesh>();
  // The flag is false for the first pair alone, which has no earlier pair to join.
  for (std::size_t i = 0; i < n; ++i)
    ostrel::studio::mesh_strip_push(*mesh, i > 0, a[i], b[i], a_colours[i], b_colours[i]);
  painter.add(ui::MeshShape{std::move(mesh)});
}

void paint_fill_to(const ui::Painter& painter, std::span<const ui::Vec2> points, float y0,
                   ui::Color32 near, ui::Color32 far) {
  std::vector<ui::Vec2> base(points.size());
  // Each base point keeps the x of its curve point, so the fill drops straight to y0.
  for (std::size_t i = 0; i < points.size(); ++i) base[i] = {points[i].x, y0};
  const std::vector<ui::Color32> near_colours(points.size(), near);
  const std::vector<ui::Color32> far_colours(points.size(), far);
  paint_strip(painter, points, near_colours, base, far_colours);
}

std::vector<std::vector<ui::Vec2>> finite_runs(std::span<const ui::Vec2> points) {
  std::vector<std::vector<ui::Vec2>> runs(1);
  for (const ui::Vec2& p : points) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      runs.back().push_back(p);
    } else if (!runs.back().empty()) {
      // Opens a new run only after a run with points, so several bad points in a row make one
      // break. The points a, b, NaN, c, NaN, d, e give the runs {a, b}, {c} and {d, e}.
      runs.emplace_back();
    }
  }
  // Drops the lone c of such a list, and also the empty run left by a bad last point or by empty
  // input.
  std::erase_if(runs, [](const std::vector<ui::Vec2>& run) { return run.size() < 2; });
  return runs;
}

void paint_glow(const ui::Painter& painter, std::span<const ui::Vec2> points, ui::Color32 colour,
                std::span<const GlowStroke> strokes) {
  const auto runs = finite_runs(points);
  // The strokes form the outer loop, so each wide stroke is laid under the narrower ones on every
  // run; this relies on the caller listing the widest first.
  for (const GlowStroke& s : strokes) {
    for (const auto& run : runs)
      painter.polyline(run, ui::Stroke{s.width, at_percent(colour, s.percent)}, ui::LineCap::round,
                       ui::LineJoin::round);
  }
}

ui::Vec2 drag_motion(const ui::Context& ctx, const ui::Response& response) {
  const auto& pointer = ctx.input().pointer;
  // With a press at x = 100 and the drag recognised at x = 106, this frame answers 6, and later
  // frames answer their own delta. If either position is absent, the delta has to do.
  if (response.drag_started && response.interact_pointer_pos && pointer.last_press_pos)
    return *response.interact_pointer_pos - *pointer.last_press_pos;
  return response.drag_delta;
}

// Carries only the parameter id. A drag is meant to send this first, then set_value, then
// end_gesture, all with the same id.
EditorAction begin_gesture(std::uint32_t param) {
  ProgramCommand c = ProgramCommand::of(ProgramCommand::Kind::BeginGesture);
  c.id = param;
  return EditorAction::edit_program(c);
}

EditorAction set_value(std::uint32_t param, float value) {
  return EditorAction::edit_program(ProgramCommand::set_parameter(param, value));
}

EditorAction end_gesture(std::uint32_t param) {
  ProgramCommand c = ProgramCommand::of(ProgramCommand::Kind::EndGesture);
  c.id = param;
  return EditorAction::edit_program(c);
}

}  // namespace nattle::views::plot
