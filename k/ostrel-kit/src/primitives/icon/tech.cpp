/*
 * Draws the computing icons, from terminal and braces to network, storage and version-control
 * signs, on an IconCanvas. The pictures are assembled from literal coordinates, and most of the
 * care lies in making separate strokes meet: a line's end is a box edge or a circle's centre plus
 * its radius. Many shapes are mirrored about x = 10, so paired x values add up to 20.
 * paint_tech_icon offers the painters to paint_from in a table and returns its result.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void wireless(const IconCanvas& c) {
  // Arcs 3.4 apart round one centre near the bottom, each opening 0.72 radians to either side of
  // straight up. The largest peaks at y = 5.4 and spans roughly x = 3 to 17, so a bigger radius
  // would soon leave the picture.
  for (const float r : {3.8f, 7.2f, 10.6f})
    c.arc(10.0f, 16.0f, r, -kPi / 2.0f - 0.72f, -kPi / 2.0f + 0.72f, 12);
  c.dot(10.0f, 15.4f, 1.1f);
}

void paint_command(Icon, const IconCanvas& c) {
  c.line(7.6f, 5.6f, 7.6f, 14.4f, 1.42f);
  c.line(12.4f, 5.6f, 12.4f, 14.4f, 1.42f);
  c.line(5.6f, 7.6f, 14.4f, 7.6f, 1.42f);
  c.line(5.6f, 12.4f, 14.4f, 12.4f, 1.42f);
  // Each corner loop is three quarters of a circle joining the end of a vertical bar to the end of
  // a horizontal one. This one starts at (7.6, 5.6) and turns by way of the top and left to (5.6,
  // 7.6). The sign of the sweep matters: the other way round, the same two ends are joined by the
  // short quarter inside the crossing.
  c.arc(5.6f, 5.6f, 2.0f, 0.0f, -1.5f * kPi, 12);
  c.arc(14.4f, 5.6f, 2.0f, kPi, 2.5f * kPi, 12);
  c.arc(14.4f, 14.4f, 2.0f, kPi, -0.5f * kPi, 12);
  c.arc(5.6f, 14.4f, 2.0f, 0.0f, 1.5f * kPi, 12);
}

void paint_terminal(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 4.0f, 17.2f, 16.0f, 2.0f);
  c.polyline({{6.0f, 7.8f}, {8.4f, 10.0f}, {6.0f, 12.2f}}, 0.38f);
  c.line(10.2f, 12.4f, 14.0f, 12.4f, 1.42f);
}

void paint_code(Icon, const IconCanvas& c) {
  c.polyline({{6.4f, 5.6f}, {2.8f, 10.0f}, {6.4f, 14.4f}}, 0.38f);
  c.polyline({{13.6f, 5.6f}, {17.2f, 10.0f}, {13.6f, 14.4f}}, 0.38f);
  // The slash is centred on (10, 10), leaning by 1.4 to either side, midway between the two
  // mirrored chevrons.
  c.line(11.4f, 4.2f, 8.6f, 15.8f, 1.42f);
}

void paint_braces(Icon, const IconCanvas& c) {
  c.polyline({{8.0f, 3.6f},
              {5.9f, 3.6f},
              {5.9f, 8.8f},
              {4.2f, 10.0f},
              {5.9f, 11.2f},
              {5.9f, 16.4f},
              {8.0f, 16.4f}},
             1.2f);
  // Mirror of the left brace: 8.0 becomes 12.0, 5.9 becomes 14.1 and 4.2 becomes 15.8, with the
  // same heights.
  c.polyline({{12.0f, 3.6f},
              {14.1f, 3.6f},
              {14.1f, 8.8f},
              {15.8f, 10.0f},
              {14.1f, 11.2f},
              {14.1f, 16.4f},
              {12.0f, 16.4f}},
             1.2f);
}

void paint_brackets(Icon, const IconCanvas& c) {
  c.polyline({{7.6f, 3.6f}, {4.8f, 3.6f}, {4.8f, 16.4f}, {7.6f, 16.4f}}, 0.6f);
  c.polyline({{12.4f, 3.6f}, {15.2f, 3.6f}, {15.2f, 16.4f}, {12.4f, 16.4f}}, 0.6f);
}

void paint_beetle(Icon, const IconCanvas& c) {
  c.ellipse(10.0f, 12.0f, 4.4f, 5.0f, 18);
  // The head is a half circle resting on the top of the body, at y = 12.0 - 5.0 = 7.0.
  c.arc(10.0f, 7.0f, 2.4f, kPi, 2.0f * kPi, 8);
  c.line(10.0f, 7.4f, 10.0f, 16.6f, 1.42f);
  c.line(5.6f, 10.0f, 3.2f, 8.6f, 1.42f);
  c.line(5.6f, 12.6f, 3.0f, 12.6f, 1.42f);
  c.line(6.0f, 15.2f, 3.6f, 16.8f, 1.42f);
  c.line(14.4f, 10.0f, 16.8f, 8.6f, 1.42f);
  c.line(14.4f, 12.6f, 17.0f, 12.6f, 1.42f);
  c.line(14.0f, 15.2f, 16.4f, 16.8f, 1.42f);
  c.line(8.6f, 4.8f, 7.4f, 3.2f, 1.42f);
  c.line(11.4f, 4.8f, 12.6f, 3.2f, 1.42f);
}

void paint_cpu(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(5.4f, 5.4f, 14.6f, 14.6f, 1.4f);
  c.rect_stroke_middle(8.2f, 8.2f, 11.8f, 11.8f, 0.5f);
  // Each pass draws one pin per side at offset v, so two offsets give eight pins. They run from
  // the outer margin to the body's edges at 5.4 and 14.6 and must move with that rectangle.
  for (const float v : {8.0f, 12.0f}) {
    c.line(v, 2.8f, v, 5.4f, 1.42f);
    c.line(v, 14.6f, v, 17.2f, 1.42f);
    c.line(2.8f, v, 5.4f, v, 1.42f);
    c.line(14.6f, v, 17.2f, v, 1.42f);
  }
}

void paint_memory(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 5.4f, 17.2f, 13.2f, 1.2f);
  // Three chips 2.4 wide with gaps of 1.2: 5.2 to 7.6, 8.8 to 11.2 and 12.4 to 14.8, which leaves
  // the same space at both ends of the board.
  for (const float x : {5.2f, 8.8f, 12.4f}) c.rect_filled(x, 7.8f, x + 2.4f, 10.8f, 0.4f);
  // The pins hang from the board's lower edge at y = 13.2, with a wider gap in the middle (3.6
  // against 2.8).
  for (const float x : {5.4f, 8.2f, 11.8f, 14.6f}) c.line(x, 13.2f, x, 15.6f, 1.42f);
}

void paint_hard_drive(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 5.0f, 17.2f, 15.0f, 2.0f);
  c.line(2.8f, 10.6f, 17.2f, 10.6f, 1.42f);
  c.dot(6.0f, 12.8f, 0.9f);
  c.dot(8.8f, 12.8f, 0.9f);
}

void paint_database(Icon, const IconCanvas& c) {
  c.ellipse(10.0f, 5.4f, 6.6f, 2.4f, 18);
  c.line(3.4f, 5.4f, 3.4f, 14.6f, 1.42f);
  c.line(16.6f, 5.4f, 16.6f, 14.6f, 1.42f);
  // With y growing downwards, 0 to kPi is the lower half of the ellipse, the rim seen from the
  // front. The side lines stand at 10.0 - 6.6 and 10.0 + 6.6, so they meet the ends of the rims;
  // this one lies halfway between top and bottom.
  c.ellipse_arc(10.0f, 10.0f, 6.6f, 2.4f, 0.0f, kPi, 10);
  c.ellipse_arc(10.0f, 14.6f, 6.6f, 2.4f, 0.0f, kPi, 10);
}

void paint_server(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.0f, 3.4f, 17.0f, 9.2f, 1.6f);
  c.rect_stroke_middle(3.0f, 10.8f, 17.0f, 16.6f, 1.6f);
  // Lights and lines sit at the middle height of their units: (3.4 + 9.2) / 2 = 6.3 and (10.8 +
  // 16.6) / 2 = 13.7.
  c.dot(6.0f, 6.3f, 0.9f);
  c.dot(6.0f, 13.7f, 0.9f);
  c.line(10.6f, 6.3f, 14.0f, 6.3f, 1.42f);
  c.line(10.6f, 13.7f, 14.0f, 13.7f, 1.42f);
}

void paint_usb(Icon, const IconCanvas& c) {
  c.line(10.0f, 5.0f, 10.0f, 15.0f, 1.42f);
  c.polygon_filled({{10.0f, 2.6f}, {12.0f, 5.4f}, {8.0f, 5.4f}}, 0.3f);
  c.dot(10.0f, 15.6f, 1.6f);
  // The left branch ends at (6.0, 8.4), the bottom of the ring drawn next (7.2 + 1.2); the right
  // one ends at the lower edge of its square, y = 7.0.
  c.polyline({{10.0f, 12.6f}, {6.0f, 10.2f}, {6.0f, 8.4f}}, 0.6f);
  c.circle(6.0f, 7.2f, 1.2f);
  c.polyline({{10.0f, 11.0f}, {14.0f, 8.8f}, {14.0f, 7.0f}}, 0.6f);
  c.rect_filled(12.9f, 4.8f, 15.1f, 7.0f, 0.2f);
}

void paint_plug(Icon, const IconCanvas& c) {
  c.line(7.6f, 2.8f, 7.6f, 6.4f, 1.42f);
  c.line(12.4f, 2.8f, 12.4f, 6.4f, 1.42f);
  c.polygon(
      {{4.8f, 6.4f}, {15.2f, 6.4f}, {15.2f, 9.6f}, {12.0f, 13.6f}, {8.0f, 13.6f}, {4.8f, 9.6f}},
      1.2f);
  c.line(10.0f, 13.6f, 10.0f, 17.2f, 1.42f);
}

void paint_cable(Icon, const IconCanvas& c) {
  c.line(4.2f, 2.8f, 4.2f, 4.4f, 1.42f);
  c.line(5.8f, 2.8f, 5.8f, 4.4f, 1.42f);
  c.rect_stroke_middle(3.2f, 4.4f, 6.8f, 8.0f, 0.8f);
  c.line(14.2f, 15.6f, 14.2f, 17.2f, 1.42f);
  c.line(15.8f, 15.6f, 15.8f, 17.2f, 1.42f);
  c.rect_stroke_middle(13.2f, 12.0f, 16.8f, 15.6f, 0.8f);
  // The cord leaves the first connector's lower edge and enters the second's upper edge, both
  // times heading straight down, because each control point shares its end's x. The curve is
  // symmetric about (10, 10), which it passes halfway.
  c.bezier(5.0f, 8.0f, 5.0f, 17.0f, 15.0f, 3.0f, 15.0f, 12.0f, 14);
}

void paint_wifi(Icon, const IconCanvas& c) {
  wireless(c);
}

void paint_wifi_off(Icon, const IconCanvas& c) {
  wireless(c);
  slash(c);
}

void paint_broadcast(Icon, const IconCanvas& c) {
  c.dot(10.0f, 10.0f, 1.5f);
  for (const float r : {3.8f, 6.8f}) {
    // Each radius gives one arc on the right and its mirror on the left. Both open 0.75 radians
    // either side of the horizontal, which leaves the space above and below empty.
    c.arc(10.0f, 10.0f, r, -0.75f, 0.75f, 10);
    c.arc(10.0f, 10.0f, r, kPi - 0.75f, kPi + 0.75f, 10);
  }
}

void paint_hierarchy(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(7.6f, 2.8f, 12.4f, 7.0f, 1.0f);
  c.rect_stroke_middle(2.8f, 13.0f, 7.6f, 17.2f, 1.0f);
  c.rect_stroke_middle(12.4f, 13.0f, 17.2f, 17.2f, 1.0f);
  c.line(10.0f, 7.0f, 10.0f, 10.0f, 1.42f);
  // The connector rises from the top centre of one child (x = 5.2), crosses at y = 10.0 where the
  // parent's stem ends, and drops to the other child at x = 14.8.
  c.polyline({{5.2f, 13.0f}, {5.2f, 10.0f}, {14.8f, 10.0f}, {14.8f, 13.0f}}, 0.9f);
}

void paint_branch(Icon, const IconCanvas& c) {
  c.circle(6.0f, 4.8f, 2.0f);
  c.circle(6.0f, 15.2f, 2.0f);
  c.circle(14.0f, 6.4f, 2.0f);
  c.line(6.0f, 6.8f, 6.0f, 13.2f, 1.42f);
  // Starts at the bottom of the right circle (6.4 + 2.0) and merges into the top of the lower one
  // (15.2 - 2.0), the same point where the straight line ends.
  c.bezier(14.0f, 8.4f, 14.0f, 11.8f, 6.4f, 10.0f, 6.0f, 13.2f, 10);
}

void paint_commit(Icon, const IconCanvas& c) {
  c.line(2.8f, 10.0f, 6.8f, 10.0f, 1.42f);
  c.circle(10.0f, 10.0f, 3.2f);
  c.line(13.2f, 10.0f, 17.2f, 10.0f, 1.42f);
}

void paint_fork(Icon, const IconCanvas& c) {
  c.circle(5.6f, 4.6f, 2.0f);
  c.circle(14.4f, 4.6f, 2.0f);
  c.circle(10.0f, 15.4f, 2.0f);
  // The arms start at the bottom of the upper circles, and the stem drawn next takes over from the
  // crossbar at (10.0, 9.6).
  c.polyline({{5.6f, 6.6f}, {5.6f, 9.6f}, {14.4f, 9.6f}, {14.4f, 6.6f}}, 2.0f);
  c.line(10.0f, 9.6f, 10.0f, 13.4f, 1.42f);
}

void paint_digits(Icon, const IconCanvas& c) {
  // Ellipses serve as zeros and hooked strokes as ones, so the icon reads 01 above 10.
  c.ellipse(6.6f, 6.1f, 1.9f, 2.7f, 18);
  c.polyline({{12.0f, 4.4f}, {13.4f, 3.4f}, {13.4f, 8.8f}}, 0.38f);
  c.polyline({{5.2f, 12.2f}, {6.6f, 11.2f}, {6.6f, 16.6f}}, 0.38f);
  c.ellipse(13.4f, 13.9f, 1.9f, 2.7f, 18);
}

void paint_qr_code(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.0f, 3.0f, 8.4f, 8.4f, 1.0f);
  c.rect_stroke_middle(11.6f, 3.0f, 17.0f, 8.4f, 1.0f);
  c.rect_stroke_middle(3.0f, 11.6f, 8.4f, 17.0f, 1.0f);
  // The inner squares are centred in their frames: 3.0 to 8.4 and 4.9 to 6.5 both have 5.7 as
  // their middle.
  c.rect_filled(4.9f, 4.9f, 6.5f, 6.5f, 0.3f);
  c.rect_filled(13.5f, 4.9f, 15.1f, 6.5f, 0.3f);
  c.rect_filled(4.9f, 13.5f, 6.5f, 15.1f, 0.3f);
  // Five blocks fill the remaining quarter as four corners and a centre. Their bounds, 11.6 to
  // 17.0, match the frames beside and above them.
  c.rect_filled(11.6f, 11.6f, 13.2f, 13.2f, 0.3f);
  c.rect_filled(15.4f, 11.6f, 17.0f, 13.2f, 0.3f);
  c.rect_filled(13.5f, 13.5f, 15.1f, 15.1f, 0.3f);
  c.rect_filled(11.6f, 15.4f, 13.2f, 17.0f, 0.3f);
  c.rect_filled(15.4f, 15.4f, 17.0f, 17.0f, 0.3f);
}

void paint_webhook(Icon, const IconCanvas& c) {
  c.circle(10.0f, 5.4f, 2.2f);
  c.circle(5.2f, 14.0f, 2.2f);
  c.circle(14.8f, 14.0f, 2.2f);
  // The three links stop at the rings instead of their centres: (8.9, 7.3) is about 2.2 from the
  // top ring's centre, equal to its radius. A new radius needs new end points here.
  c.line(8.9f, 7.3f, 6.3f, 12.1f, 1.42f);
  c.line(7.4f, 14.0f, 12.6f, 14.0f, 1.42f);
  c.line(13.7f, 12.1f, 11.1f, 7.3f, 1.42f);
}

}  // namespace

bool paint_tech_icon(Icon icon, const IconCanvas& c) {
  // The table is a compile-time constant, so calling this for each icon drawn costs no set-up.
  static constexpr IconPainter kPainters[] = {
      {Icon::Command, paint_command},
      {Icon::Terminal, paint_terminal},
      {Icon::Code, paint_code},
      {Icon::Braces, paint_braces},
      {Icon::Brackets, paint_brackets},
      {Icon::Beetle, paint_beetle},
      {Icon::Cpu, paint_cpu},
      {Icon::Memory, paint_memory},
      {Icon::HardDrive, paint_hard_drive},
      {Icon::Database, paint_database},
      {Icon::Server, paint_server},
      {Icon::Usb, paint_usb},
      {Icon::Plug, paint_plug},
      {Icon::Cable, paint_cable},
      {Icon::Wifi, paint_wifi},
      {Icon::WifiOff, paint_wifi_off},
      {Icon::Broadcast, paint_broadcast},
      {Icon::Hierarchy, paint_hierarchy},
      {Icon::Branch, paint_branch},
      {Icon::Commit, paint_commit},
      {Icon::Fork, paint_fork},
      {Icon::Digits, paint_digits},
      {Icon::QrCode, paint_qr_code},
      {Icon::Webhook, paint_webhook},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
