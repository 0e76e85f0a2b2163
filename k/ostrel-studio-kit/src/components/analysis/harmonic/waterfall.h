#pragma once
// What the two waterfalls share inside the library: the colour at an opacity, the
// clipped child painter and the hand-over of collected shapes.

#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/shapes.h"

namespace ostrel::studio::waterfall {

inline ui::Color32 scale(ui::Color32 c, float f) {
  return ostrel::scale_color(c, f);
}

inline void add_mesh(const ui::Painter& p, ui::Mesh&& mesh) {
  p.add(ui::MeshShape{std::make_shared<const ui::Mesh>(std::move(mesh))});
}

// An open polyline with no fill.
inline ui::Shape open_line(std::vector<ui::Vec2> points, float width, ui::Color32 colour) {
  ui::PathShape s;
  s.points = std::move(points);
  s.stroke = ui::Stroke{width, colour};
  return s;
}

inline void add_all(const ui::Painter& p, std::vector<ui::Shape>&& shapes) {
  for (auto& s : shapes) p.add(std::move(s));
}

}  // namespace ostrel::studio::waterfall
