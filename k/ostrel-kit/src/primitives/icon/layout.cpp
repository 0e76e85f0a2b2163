/*
 * Draws icons for window layouts, lists, zooming and pinning, and selects one by a table lookup
 * through paint_from. Many of the painters call frame first and then add dividers whose end points
 * are the frame's own edges, x 3 to 17 and y 4 to 16. Those numbers are repeated here as literals,
 * so resizing the shared frame means revisiting the dividers. The remaining painters draw
 * free-standing shapes or put a badge on the shared magnifier.
 */
#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

// Four cells of 5.4 by 5.4 with a gap of 2.4 (8.8 to 11.2), symmetric about the centre at 10.
void paint_layout_grid(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.4f, 3.4f, 8.8f, 8.8f, 1.4f);
  c.rect_stroke_middle(11.2f, 3.4f, 16.6f, 8.8f, 1.4f);
  c.rect_stroke_middle(3.4f, 11.2f, 8.8f, 16.6f, 1.4f);
  c.rect_stroke_middle(11.2f, 11.2f, 16.6f, 16.6f, 1.4f);
}

void paint_sidebar_left(Icon, const IconCanvas& c) {
  frame(c);
  c.line(8.0f, 4.0f, 8.0f, 16.0f, 1.42f);
}

void paint_sidebar_right(Icon, const IconCanvas& c) {
  frame(c);
  // x 12.0 is the mirror of the left sidebar's 8.0.
  c.line(12.0f, 4.0f, 12.0f, 16.0f, 1.42f);
}

void paint_panel_top(Icon, const IconCanvas& c) {
  frame(c);
  c.line(3.0f, 8.2f, 17.0f, 8.2f, 1.42f);
}

void paint_panel_bottom(Icon, const IconCanvas& c) {
  frame(c);
  c.line(3.0f, 11.8f, 17.0f, 11.8f, 1.42f);
}

void paint_resize_horizontal(Icon, const IconCanvas& c) {
  frame(c);
  c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
  // The arrow tips point away from the divider, and both bases stand 2.6 from it, at 7.4 and 12.6.
  c.polyline({{7.4f, 8.0f}, {5.4f, 10.0f}, {7.4f, 12.0f}}, 0.38f);
  c.polyline({{12.6f, 8.0f}, {14.6f, 10.0f}, {12.6f, 12.0f}}, 0.38f);
}

void paint_resize_vertical(Icon, const IconCanvas& c) {
  frame(c);
  c.line(3.0f, 10.0f, 17.0f, 10.0f, 1.42f);
  // The tips end at 5.9 and 14.1, 1.9 inside the frame's top and bottom edges.
  c.polyline({{8.0f, 7.8f}, {10.0f, 5.9f}, {12.0f, 7.8f}}, 0.38f);
  c.polyline({{8.0f, 12.2f}, {10.0f, 14.1f}, {12.0f, 12.2f}}, 0.38f);
}

void paint_columns(Icon, const IconCanvas& c) {
  frame(c);
  // Splits the 14-unit width into columns of 4.7, 4.6 and 4.7.
  c.line(7.7f, 4.0f, 7.7f, 16.0f, 1.42f);
  c.line(12.3f, 4.0f, 12.3f, 16.0f, 1.42f);
}

void paint_rows(Icon, const IconCanvas& c) {
  frame(c);
  c.line(3.0f, 8.0f, 17.0f, 8.0f, 1.42f);
  c.line(3.0f, 12.0f, 17.0f, 12.0f, 1.42f);
}

void paint_list(Icon, const IconCanvas& c) {
  for (const float y : {5.4f, 10.0f, 14.6f}) {
    c.dot(4.0f, y, 1.0f);
    c.line(7.6f, y, 16.6f, y, 1.42f);
  }
}

void paint_list_tree(Icon, const IconCanvas& c) {
  c.line(3.6f, 4.4f, 16.4f, 4.4f, 1.42f);
  // The trunk hangs from the root line and turns into the lower branch in one stroke. The upper
  // branch is a separate line at y 9.8, halfway between 4.4 and 15.2.
  c.polyline({{5.4f, 4.4f}, {5.4f, 15.2f}, {8.6f, 15.2f}}, 1.6f);
  c.line(5.4f, 9.8f, 8.6f, 9.8f, 1.42f);
  c.line(11.4f, 9.8f, 16.4f, 9.8f, 1.42f);
  c.line(11.4f, 15.2f, 16.4f, 15.2f, 1.42f);
}

void paint_board(Icon, const IconCanvas& c) {
  frame(c);
  // The bars share their top at y 7.2 and differ in length: 5.6, 3.0 and 4.4.
  c.line(6.6f, 7.2f, 6.6f, 12.8f, 1.42f);
  c.line(10.0f, 7.2f, 10.0f, 10.2f, 1.42f);
  c.line(13.4f, 7.2f, 13.4f, 11.6f, 1.42f);
}

void paint_table(Icon, const IconCanvas& c) {
  frame(c);
  c.line(3.0f, 8.0f, 17.0f, 8.0f, 1.42f);
  c.line(3.0f, 12.0f, 17.0f, 12.0f, 1.42f);
  // The column lines start at y 8.0 instead of the frame's top, so the header row stays undivided.
  c.line(7.7f, 8.0f, 7.7f, 16.0f, 1.42f);
  c.line(12.3f, 8.0f, 12.3f, 16.0f, 1.42f);
}

// The top sheet is a whole rhombus, while the two below show just their front edges. Those edges
// drop 3.7 over 7 units, as the rhombus does, and so run parallel to it.
void paint_layers(Icon, const IconCanvas& c) {
  c.polygon({{10.0f, 3.0f}, {17.0f, 6.7f}, {10.0f, 10.4f}, {3.0f, 6.7f}}, 0.45f);
  c.polyline({{3.0f, 10.1f}, {10.0f, 13.8f}, {17.0f, 10.1f}}, 0.38f);
  c.polyline({{3.0f, 13.4f}, {10.0f, 17.1f}, {17.0f, 13.4f}}, 0.38f);
}

void paint_zoom_in(Icon, const IconCanvas& c) {
  magnifier(c);
  // (8.6, 8.6) is the centre of the magnifier's circle, not of the grid; a badge must follow it if
  // the glass moves.
  plus(c, 8.6f, 8.6f, 2.3f);
}

void paint_zoom_out(Icon, const IconCanvas& c) {
  magnifier(c);
  minus(c, 8.6f, 8.6f, 2.3f);
}

// The ticks cross the ring, which meets the axes at 3.6 and 16.4, and stop 4 units short of the
// centre to leave it open.
void paint_crosshair(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 6.4f);
  c.line(10.0f, 2.6f, 10.0f, 6.0f, 1.42f);
  c.line(10.0f, 14.0f, 10.0f, 17.4f, 1.42f);
  c.line(2.6f, 10.0f, 6.0f, 10.0f, 1.42f);
  c.line(14.0f, 10.0f, 17.4f, 10.0f, 1.42f);
}

void paint_pin_or_pin_off(Icon icon, const IconCanvas& c) {
  c.line(6.8f, 3.2f, 13.2f, 3.2f, 1.42f);
  c.polygon({{8.0f, 3.2f},
             {12.0f, 3.2f},
             {12.0f, 7.6f},
             {14.6f, 10.6f},
             {14.6f, 12.6f},
             {5.4f, 12.6f},
             {5.4f, 10.6f},
             {8.0f, 7.6f}},
            0.45f);
  c.line(10.0f, 12.6f, 10.0f, 17.2f, 1.42f);
  // The slash comes last, over the finished pin; it is the sole difference between the two icons.
  if (icon == Icon::PinOff) slash(c);
}

void paint_app_window(Icon, const IconCanvas& c) {
  frame(c);
  c.line(3.0f, 8.0f, 17.0f, 8.0f, 1.42f);
  // y 6.0 is the middle of the title bar, between the frame's top at 4.0 and the divider at 8.0.
  c.dot(5.6f, 6.0f, 0.75f);
  c.dot(7.8f, 6.0f, 0.75f);
}

}  // namespace

// An icon from another group gives false and leaves the canvas untouched. Pin and PinOff both lead
// to one painter, which reads the icon argument.
bool paint_layout_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::LayoutGrid, paint_layout_grid},
      {Icon::SidebarLeft, paint_sidebar_left},
      {Icon::SidebarRight, paint_sidebar_right},
      {Icon::PanelTop, paint_panel_top},
      {Icon::PanelBottom, paint_panel_bottom},
      {Icon::ResizeHorizontal, paint_resize_horizontal},
      {Icon::ResizeVertical, paint_resize_vertical},
      {Icon::Columns, paint_columns},
      {Icon::Rows, paint_rows},
      {Icon::List, paint_list},
      {Icon::ListTree, paint_list_tree},
      {Icon::Board, paint_board},
      {Icon::Table, paint_table},
      {Icon::Layers, paint_layers},
      {Icon::ZoomIn, paint_zoom_in},
      {Icon::ZoomOut, paint_zoom_out},
      {Icon::Crosshair, paint_crosshair},
      {Icon::Pin, paint_pin_or_pin_off},
      {Icon::PinOff, paint_pin_or_pin_off},
      {Icon::AppWindow, paint_app_window},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
