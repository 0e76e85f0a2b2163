#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

bool paint_navigation_icon(Icon icon, const IconCanvas& c) {
  switch (icon) {
    case Icon::Home:
      c.polyline({{3.0f, 9.2f}, {10.0f, 3.0f}, {17.0f, 9.2f}}, 0.38f);
      c.polyline({{5.0f, 8.0f},
                  {5.0f, 16.8f},
                  {8.6f, 16.8f},
                  {8.6f, 12.0f},
                  {11.4f, 12.0f},
                  {11.4f, 16.8f},
                  {15.0f, 16.8f},
                  {15.0f, 8.0f}},
                 0.38f);
      return true;
    case Icon::Search:
      magnifier(c);
      return true;
    case Icon::ChevronLeft:
      c.polyline({{12.5f, 5.0f}, {7.5f, 10.0f}, {12.5f, 15.0f}}, 0.38f);
      return true;
    case Icon::ChevronRight:
      c.polyline({{7.5f, 5.0f}, {12.5f, 10.0f}, {7.5f, 15.0f}}, 0.38f);
      return true;
    case Icon::ChevronUp:
      c.polyline({{5.0f, 12.2f}, {10.0f, 7.2f}, {15.0f, 12.2f}}, 0.38f);
      return true;
    case Icon::ChevronDown:
      c.polyline({{5.0f, 7.8f}, {10.0f, 12.8f}, {15.0f, 7.8f}}, 0.38f);
      return true;
    case Icon::ChevronsLeft:
      c.polyline({{10.0f, 5.5f}, {5.5f, 10.0f}, {10.0f, 14.5f}}, 0.38f);
      c.polyline({{15.0f, 5.5f}, {10.5f, 10.0f}, {15.0f, 14.5f}}, 0.38f);
      return true;
    case Icon::ChevronsRight:
      c.polyline({{5.0f, 5.5f}, {9.5f, 10.0f}, {5.0f, 14.5f}}, 0.38f);
      c.polyline({{10.0f, 5.5f}, {14.5f, 10.0f}, {10.0f, 14.5f}}, 0.38f);
      return true;
    case Icon::ChevronsUpDown:
      c.polyline({{6.0f, 7.6f}, {10.0f, 3.6f}, {14.0f, 7.6f}}, 0.38f);
      c.polyline({{6.0f, 12.4f}, {10.0f, 16.4f}, {14.0f, 12.4f}}, 0.38f);
      return true;
    case Icon::ArrowLeft:
      c.line(16.0f, 10.0f, 4.4f, 10.0f, 1.42f);
      c.polyline({{9.6f, 4.8f}, {4.4f, 10.0f}, {9.6f, 15.2f}}, 0.38f);
      return true;
    case Icon::ArrowRight:
      c.line(4.0f, 10.0f, 15.6f, 10.0f, 1.42f);
      c.polyline({{10.4f, 4.8f}, {15.6f, 10.0f}, {10.4f, 15.2f}}, 0.38f);
      return true;
    case Icon::ArrowUp:
      c.line(10.0f, 16.0f, 10.0f, 4.4f, 1.42f);
      c.polyline({{4.8f, 9.6f}, {10.0f, 4.4f}, {15.2f, 9.6f}}, 0.38f);
      return true;
    case Icon::ArrowDown:
      c.line(10.0f, 4.0f, 10.0f, 15.6f, 1.42f);
      c.polyline({{4.8f, 10.4f}, {10.0f, 15.6f}, {15.2f, 10.4f}}, 0.38f);
      return true;
    case Icon::ArrowUpRight:
      c.line(5.0f, 15.0f, 14.6f, 5.4f, 1.42f);
      c.polyline({{6.8f, 5.0f}, {15.0f, 5.0f}, {15.0f, 13.2f}}, 0.38f);
      return true;
    case Icon::ArrowDownLeft:
      c.line(15.0f, 5.0f, 5.4f, 14.6f, 1.42f);
      c.polyline({{5.0f, 6.8f}, {5.0f, 15.0f}, {13.2f, 15.0f}}, 0.38f);
      return true;
    case Icon::CornerDownRight:
      c.polyline({{5.0f, 3.6f}, {5.0f, 12.6f}, {15.6f, 12.6f}}, 3.0f);
      arrow_head(c, {15.6f, 12.6f}, 0.0f);
      return true;
    case Icon::CornerUpLeft:
      c.polyline({{15.0f, 16.4f}, {15.0f, 7.4f}, {4.4f, 7.4f}}, 3.0f);
      arrow_head(c, {4.4f, 7.4f}, kPi);
      return true;
    case Icon::ExternalLink:
      c.polyline({{9.0f, 4.2f}, {4.2f, 4.2f}, {4.2f, 15.8f}, {15.8f, 15.8f}, {15.8f, 11.0f}}, 1.8f);
      c.line(9.4f, 10.6f, 16.4f, 3.6f, 1.42f);
      c.polyline({{11.6f, 3.6f}, {16.4f, 3.6f}, {16.4f, 8.4f}}, 0.38f);
      return true;
    case Icon::MoreHorizontal:
      c.dot(5.0f, 10.0f, 1.25f);
      c.dot(10.0f, 10.0f, 1.25f);
      c.dot(15.0f, 10.0f, 1.25f);
      return true;
    case Icon::MoreVertical:
      c.dot(10.0f, 5.0f, 1.25f);
      c.dot(10.0f, 10.0f, 1.25f);
      c.dot(10.0f, 15.0f, 1.25f);
      return true;
    case Icon::Move:
      c.line(10.0f, 3.2f, 10.0f, 16.8f, 1.42f);
      c.line(3.2f, 10.0f, 16.8f, 10.0f, 1.42f);
      arrow_head(c, {10.0f, 3.2f}, -kPi / 2.0f, 2.8f);
      arrow_head(c, {10.0f, 16.8f}, kPi / 2.0f, 2.8f);
      arrow_head(c, {3.2f, 10.0f}, kPi, 2.8f);
      arrow_head(c, {16.8f, 10.0f}, 0.0f, 2.8f);
      return true;
    case Icon::GripVertical:
      for (const float y : {5.0f, 10.0f, 15.0f}) {
        c.dot(7.6f, y, 1.05f);
        c.dot(12.4f, y, 1.05f);
      }
      return true;
    case Icon::GripHorizontal:
      for (const float x : {5.0f, 10.0f, 15.0f}) {
        c.dot(x, 7.6f, 1.05f);
        c.dot(x, 12.4f, 1.05f);
      }
      return true;
    case Icon::Expand:
      c.line(11.4f, 8.6f, 16.2f, 3.8f, 1.42f);
      c.polyline({{12.0f, 3.6f}, {16.4f, 3.6f}, {16.4f, 8.0f}}, 0.38f);
      c.line(8.6f, 11.4f, 3.8f, 16.2f, 1.42f);
      c.polyline({{3.6f, 12.0f}, {3.6f, 16.4f}, {8.0f, 16.4f}}, 0.38f);
      return true;
    case Icon::Collapse:
      c.line(16.4f, 3.6f, 11.8f, 8.2f, 1.42f);
      c.polyline({{11.6f, 4.2f}, {11.6f, 8.4f}, {15.8f, 8.4f}}, 0.38f);
      c.line(3.6f, 16.4f, 8.2f, 11.8f, 1.42f);
      c.polyline({{4.2f, 11.6f}, {8.4f, 11.6f}, {8.4f, 15.8f}}, 0.38f);
      return true;
    case Icon::Fullscreen:
      c.polyline({{3.6f, 7.6f}, {3.6f, 3.6f}, {7.6f, 3.6f}}, 0.9f);
      c.polyline({{12.4f, 3.6f}, {16.4f, 3.6f}, {16.4f, 7.6f}}, 0.9f);
      c.polyline({{16.4f, 12.4f}, {16.4f, 16.4f}, {12.4f, 16.4f}}, 0.9f);
      c.polyline({{7.6f, 16.4f}, {3.6f, 16.4f}, {3.6f, 12.4f}}, 0.9f);
      return true;
    case Icon::Restore:
      c.rect_stroke_middle(3.6f, 7.0f, 13.0f, 16.4f, 1.6f);
      c.polyline({{7.0f, 7.0f}, {7.0f, 3.6f}, {16.4f, 3.6f}, {16.4f, 13.0f}, {13.0f, 13.0f}}, 1.6f);
      return true;
    case Icon::LogIn:
      c.polyline({{11.6f, 3.6f}, {16.0f, 3.6f}, {16.0f, 16.4f}, {11.6f, 16.4f}}, 1.6f);
      c.line(3.6f, 10.0f, 12.0f, 10.0f, 1.42f);
      arrow_head(c, {12.0f, 10.0f}, 0.0f);
      return true;
    case Icon::LogOut:
      c.polyline({{8.4f, 3.6f}, {4.0f, 3.6f}, {4.0f, 16.4f}, {8.4f, 16.4f}}, 1.6f);
      c.line(8.0f, 10.0f, 16.4f, 10.0f, 1.42f);
      arrow_head(c, {16.4f, 10.0f}, 0.0f);
      return true;
    case Icon::Compass:
      c.circle(10.0f, 10.0f, 7.2f);
      c.polygon({{13.4f, 6.6f}, {11.3f, 11.3f}, {6.6f, 13.4f}, {8.7f, 8.7f}}, 0.45f);
      return true;
    default:
      return false;
  }
}

}  // namespace ostrel
