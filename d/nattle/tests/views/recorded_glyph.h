/*
 * Runs a paint callback in a single harness frame and returns copies of what it painted, so a test
 * can check geometry and colours without rasterizing. The general recorder does the frame and the
 * sorting; the glyph variant only wraps a glyph, its value, box and colour into such a callback.
 */
#pragma once
// One frame in which a test paints into a glyph box, with the shapes the painter
// recorded sorted by type.

#include <functional>
#include <variant>
#include <vector>

#include "nattle/views/glyphs.h"
#include "ui/harness.h"
#include "ui/shapes.h"

namespace nattle::views::testing {

struct Recorded {
  std::vector<ui::PathShape> paths;
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::CircleShape> circles;
  std::vector<ui::MeshShape> meshes;
  // Counts every shape, also those of types without a list here, so it can exceed the sum of the
  // four sizes.
  std::size_t total = 0;
  ui::FrameOutput frame;
};

inline Recorded record(const std::function<void(const ui::Painter&)>& draw,
                       ui::Vec2 size = {700, 200}) {
  ui::ContextOptions options;
  options.keep_shapes = true;
  ui::Harness harness(size, options);
  Recorded out;
  out.frame = harness.step([&](ui::Ui& ui) { draw(ui.painter()); });
  // The shapes are copied because the harness and its context end with this function. Their clip
  // rectangles are not kept.
  for (const ui::ClippedShape& clipped : harness.ctx().last_shapes()) {
    ++out.total;
    if (const auto* p = std::get_if<ui::PathShape>(&clipped.shape)) out.paths.push_back(*p);
    if (const auto* l = std::get_if<ui::LineSegmentShape>(&clipped.shape)) out.lines.push_back(*l);
    if (const auto* c = std::get_if<ui::CircleShape>(&clipped.shape)) out.circles.push_back(*c);
    if (const auto* m = std::get_if<ui::MeshShape>(&clipped.shape)) out.meshes.push_back(*m);
  }
  return out;
}

// A glyph drawn into `box` in `color`.
inline Recorded record_glyph(const ParameterGlyph& glyph, float value, ui::Rect box,
                             ui::Color32 color = ui::Color32::from_rgb(200, 120, 40)) {
  return record([&](const ui::Painter& painter) {
    paint_glyph(GlyphCanvas{&painter, box, color}, glyph, value);
  });
}

}  // namespace nattle::views::testing
