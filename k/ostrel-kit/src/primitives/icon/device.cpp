#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

// A crescent: the arc of the outer disc outside the inner one, then the inner disc's arc
// back between the two crossing points.
void crescent(const IconCanvas& c) {
  const ui::Vec2 outer{9.6f, 10.4f};
  const ui::Vec2 inner{13.6f, 6.8f};
  const float r_outer = 6.8f;
  const float r_inner = 5.6f;
  const ui::Vec2 d = inner - outer;
  const float dist = d.length();
  const float along = (dist * dist + r_outer * r_outer - r_inner * r_inner) / (2.0f * dist);
  const float base = std::atan2(d.y, d.x);
  const float half_outer = std::acos(along / r_outer);
  const float half_inner = std::acos((dist - along) / r_inner);
  std::vector<ui::Vec2> p;
  append_arc(p, outer, r_outer, base + half_outer, base + 2.0f * kPi - half_outer, 20);
  append_arc(p, inner, r_inner, base + kPi + half_inner, base + kPi - half_inner, 12);
  p.pop_back();
  c.polygon(p, 0.6f);
}

void cloud_with_arrow(const IconCanvas& c, bool up) {
  const float b = 11.0f;
  std::vector<ui::Vec2> p{{6.6f, b + 3.2f}};
  const auto lobes = cloud_points(b);
  p.insert(p.end(), lobes.begin(), lobes.end());
  p.push_back({13.4f, b + 3.2f});
  c.polyline(p, 0.35f);
  if (up) {
    c.line(10.0f, 17.2f, 10.0f, 10.2f, 1.42f);
    c.polyline({{7.5f, 12.6f}, {10.0f, 10.0f}, {12.5f, 12.6f}}, 0.38f);
  } else {
    c.line(10.0f, 10.0f, 10.0f, 17.0f, 1.42f);
    c.polyline({{7.5f, 14.6f}, {10.0f, 17.2f}, {12.5f, 14.6f}}, 0.38f);
  }
}

}  // namespace

bool paint_device_icon(Icon icon, const IconCanvas& c) {
  switch (icon) {
    case Icon::Settings: {
      std::vector<ui::Vec2> p;
      p.reserve(32);
      for (int k = 0; k < 8; ++k) {
        const float theta = static_cast<float>(k) * kPi / 4.0f;
        for (const auto& [da, r] : {std::pair{-0.215f, 5.45f}, std::pair{-0.145f, 7.35f},
                                    std::pair{0.145f, 7.35f}, std::pair{0.215f, 5.45f}})
          p.push_back({10.0f + r * std::cos(theta + da), 10.0f + r * std::sin(theta + da)});
      }
      c.polygon(p, 0.42f);
      c.circle(10.0f, 10.0f, 2.4f);
      return true;
    }
    case Icon::Globe:
      c.circle(10.0f, 10.0f, 7.2f);
      c.ellipse(10.0f, 10.0f, 3.2f, 7.2f, 18);
      c.line(2.8f, 10.0f, 17.2f, 10.0f, 1.42f);
      return true;
    case Icon::Clock:
      c.circle(10.0f, 10.0f, 7.2f);
      c.polyline({{10.0f, 5.8f}, {10.0f, 10.0f}, {12.8f, 11.6f}}, 0.38f);
      return true;
    case Icon::Timer:
      c.circle(10.0f, 11.2f, 6.0f);
      c.line(8.0f, 2.8f, 12.0f, 2.8f, 1.42f);
      c.line(10.0f, 2.8f, 10.0f, 5.2f, 1.42f);
      c.line(10.0f, 11.2f, 12.4f, 8.4f, 1.42f);
      c.line(15.0f, 5.8f, 16.2f, 4.6f, 1.42f);
      return true;
    case Icon::Calendar:
      c.rect_stroke_middle(3.0f, 4.4f, 17.0f, 16.8f, 2.0f);
      c.line(3.0f, 8.4f, 17.0f, 8.4f, 1.42f);
      c.line(7.0f, 2.8f, 7.0f, 6.0f, 1.42f);
      c.line(13.0f, 2.8f, 13.0f, 6.0f, 1.42f);
      for (const float x : {7.0f, 10.0f, 13.0f}) c.dot(x, 11.6f, 0.85f);
      for (const float x : {7.0f, 10.0f}) c.dot(x, 14.2f, 0.85f);
      return true;
    case Icon::Sun:
      c.circle(10.0f, 10.0f, 3.3f);
      rays(c, 5.6f, 7.4f);
      return true;
    case Icon::Moon:
      crescent(c);
      return true;
    case Icon::Monitor:
      c.rect_stroke_middle(2.8f, 3.4f, 17.2f, 13.4f, 1.8f);
      c.line(10.0f, 13.4f, 10.0f, 16.6f, 1.42f);
      c.line(6.6f, 16.6f, 13.4f, 16.6f, 1.42f);
      return true;
    case Icon::Laptop:
      c.rect_stroke_middle(4.4f, 4.0f, 15.6f, 12.4f, 1.4f);
      c.polyline({{4.4f, 12.4f}, {2.8f, 15.6f}, {17.2f, 15.6f}, {15.6f, 12.4f}}, 0.6f);
      return true;
    case Icon::Smartphone:
      c.rect_stroke_middle(5.6f, 2.8f, 14.4f, 17.2f, 2.0f);
      c.dot(10.0f, 14.4f, 0.9f);
      return true;
    case Icon::Keyboard:
      c.rect_stroke_middle(2.8f, 5.0f, 17.2f, 15.0f, 1.8f);
      for (const float y : {8.2f, 10.6f})
        for (const float x : {6.0f, 8.67f, 11.33f, 14.0f}) c.dot(x, y, 0.75f);
      c.line(7.4f, 12.8f, 12.6f, 12.8f, 1.42f);
      return true;
    case Icon::Printer:
      c.polyline({{5.6f, 7.6f}, {5.6f, 2.8f}, {14.4f, 2.8f}, {14.4f, 7.6f}}, 0.6f);
      c.polyline({{5.6f, 14.2f},
                  {2.8f, 14.2f},
                  {2.8f, 7.6f},
                  {17.2f, 7.6f},
                  {17.2f, 14.2f},
                  {14.4f, 14.2f}},
                 1.6f);
      c.rect_stroke_middle(5.6f, 11.2f, 14.4f, 17.2f, 0.6f);
      return true;
    case Icon::Cloud:
      c.polygon(cloud_points(12.0f), 0.35f);
      return true;
    case Icon::CloudUpload:
      cloud_with_arrow(c, true);
      return true;
    case Icon::CloudDownload:
      cloud_with_arrow(c, false);
      return true;
    case Icon::Zap:
      c.polygon({{11.0f, 2.8f},
                 {4.0f, 11.4f},
                 {10.0f, 11.4f},
                 {9.0f, 17.2f},
                 {16.0f, 8.6f},
                 {10.0f, 8.6f}},
                0.45f);
      return true;
    case Icon::Power:
      c.line(10.0f, 2.8f, 10.0f, 9.6f, 1.42f);
      c.arc(10.0f, 10.8f, 6.2f, -kPi / 2.0f + 0.75f, 1.5f * kPi - 0.75f, 18);
      return true;
    case Icon::Battery:
      c.rect_stroke_middle(2.8f, 6.0f, 15.4f, 14.0f, 1.8f);
      c.line(17.2f, 8.8f, 17.2f, 11.2f, 1.42f);
      c.rect_filled(5.2f, 8.4f, 9.8f, 11.6f, 0.6f);
      return true;
    default:
      return false;
  }
}

}  // namespace ostrel
