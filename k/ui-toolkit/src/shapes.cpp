#include "ui/shapes.h"

#include <cmath>

namespace ui {

std::vector<Shape> dashed_line(std::span<const Vec2> points, Stroke stroke, float dash, float gap,
                               float phase, LineCap cap) {
  std::vector<Shape> out;
  if (points.size() < 2 || !std::isfinite(dash) || !std::isfinite(gap) || !std::isfinite(phase))
    return out;
  for (Vec2 p : points)
    if (!p.is_finite()) return out;
  auto open_path = [&](std::vector<Vec2> pts) {
    PathShape s;
    s.points = std::move(pts);
    s.stroke = stroke;
    s.cap = cap;
    return s;
  };
  if (!(dash > 0.0f) || !(gap > 0.0f)) {
    out.push_back(open_path(std::vector<Vec2>(points.begin(), points.end())));
    return out;
  }
  // Where in the pattern the line starts: `left` points of the current dash or gap remain.
  const float period = dash + gap;
  float into = std::fmod(phase, period);
  if (into < 0.0f) into += period;
  bool drawing = into < dash;
  float left = drawing ? dash - into : period - into;
  std::vector<Vec2> current;
  if (drawing) current.push_back(points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    const float length = (b - a).length();
    float done = 0.0f;  // along this segment
    while (length - done > left) {
      done += left;
      const Vec2 at = a + (b - a) * (done / length);
      if (drawing) {
        current.push_back(at);
        out.push_back(open_path(std::move(current)));
        current.clear();
      } else {
        current.push_back(at);
      }
      drawing = !drawing;
      left = drawing ? dash : gap;
    }
    left -= length - done;
    if (drawing) current.push_back(b);
  }
  // A dash still open at the end is cut there; one that has not begun draws nothing.
  if (drawing && current.size() >= 2 && (current.back() - current.front()).length() > 0.0f)
    out.push_back(open_path(std::move(current)));
  return out;
}

}  // namespace ui
