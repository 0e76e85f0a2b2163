/*
 * Paints a frame that looks like a circuit board around a recessed window and returns the area
 * left for content. `paint_circuit_bezel` works out the border and window sizes once, stores them
 * in a `BoardGeometry`, and passes that to the helpers that draw pins, parts and traces. The board
 * goes down first, the copper details next and the recess last, so the recess hides whatever
 * reaches inside the window. Small frames skip the details but still get the board and the recess.
 */
#include "ostrel/studio/instrument/bezel.h"

#include <algorithm>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ostrel::studio {
namespace {

void trace(const ui::Painter& p, std::vector<ui::Vec2> points, float width, ui::Color32 colour) {
  // A fully transparent trace colour gives width 0: the trace draws nothing.
  if (colour == ui::Color32::transparent()) width = 0.0f;
  // The points are taken by value, so callers can pass a braced list and the vector moves on
  // without a copy.
  p.polyline(std::move(points), ui::Stroke{width, colour});
}

ui::Rect centred(float cx, float cy, float w, float h) {
  return {{cx - w / 2.0f, cy - h / 2.0f}, {cx + w / 2.0f, cy + h / 2.0f}};
}

}  // namespace

void paint_gold_pad(const ui::Painter& painter, float cx, float cy, float width, float height) {
  const ui::Rect pad = centred(cx, cy, width, height);
  painter.rect_filled(pad.expand(0.65f), ui::CornerRadius{}, rgb_hex(0x0A2019));
  const GradientStop stops[] = {{0.0f, rgb_hex(0x9C723D)}, {0.32f, rgb_hex(0xFFE7A3)},
                                {0.76f, rgb_hex(0xE6B657)}, {1.0f, rgb_hex(0x976534)}};
  // The flag follows the pad's shape: true for one taller than wide, false for a wide or square
  // one.
  paint_gradient_rect(painter, pad, width < height, stops);
}

// Discs stacked from the outside in: a dark margin, the copper, a bright ring just inside its
// edge, and a hole 0.6 of the radius, set slightly low.
void paint_via(const ui::Painter& painter, float cx, float cy, float radius) {
  painter.circle({cx, cy}, radius + 1.0f, rgb_hex(0x062E20), ui::Stroke{});
  painter.circle({cx, cy}, radius, rgb_hex(0xC69855), ui::Stroke{});
  painter.circle({cx, cy}, radius - 0.35f, ui::Color32::transparent(), ui::Stroke{0.8f, rgb_hex(0xFFE797)});
  painter.circle({cx, cy + 0.3f}, 0.6f * radius, rgb_hex(0x081613), ui::Stroke{});
}

namespace {

// The board around the window: centre (cx, cy), border widths bx and by, the window's
// size and the copper colour.
struct BoardGeometry {
  // Borders are clamped to 12–22 across and 10–18 down, and the window is what remains between
  // them.
  ui::Rect rect;
  float cx = 0.0f, cy = 0.0f;
  float bx = 0.0f, by = 0.0f;
  float wi = 0.0f, hi = 0.0f;  // the window's width and height
  ui::Color32 copper;
};

// Pins along the window's side edge (s = +1 right, −1 left), with traces and vias.
void side_pins(const ui::Painter& p, const BoardGeometry& g, float s) {
  // Offsets are multiplied by s in both x and y, so the left side is the right side turned by half
  // a turn about the centre, not its mirror image.
  const float e = g.cx + s * g.wi / 2.0f;
  const bool tall = g.hi > 110.0f;
  const int rows = tall ? 7 : 4;
  // Centres the rows at a pitch of 4: seven rows run from −12 to 12, four from −6 to 6.
  const float offset = tall ? 12.0f : 6.0f;
  for (int i = 0; i < rows; ++i) {
    const float y = g.cy + s * (4.0f * static_cast<float>(i) - offset);
    // Staggers the bends by 0, 1.6 and 3.2 in turn, so neighbouring traces don't all turn at the
    // same distance.
    const float run = 0.4f * g.bx + 1.6f * static_cast<float>(i % 3);
    const ui::Vec2 end{e + s * (g.bx - 3.0f), y + s * 0.3f * g.bx};
    trace(p, {{e, y}, {e + s * run, y}, {e + s * (run + 0.3f * g.bx), y + s * 0.3f * g.bx}, end},
          0.94f, g.copper);
    // The pad starts slightly inside the window edge: with bx = 20 it spans −1.84 to 6.16 from e.
    // The recess painted later covers the inner end, so the pad seems to come out from under it.
    paint_gold_pad(p, e + s * 0.108f * g.bx, y, 0.4f * g.bx, 2.15f);
    if (i % 2 == 0) paint_via(p, end.x, end.y, 1.25f);
  }
}

// Two parts on the side border, each with three traces.
void side_parts(const ui::Painter& p, const BoardGeometry& g, float s) {
  const float e = g.cx + s * g.wi / 2.0f;
  for (float t : {-1.0f, 1.0f}) {
    const ui::Rect body = centred(e + s * 0.58f * g.bx, g.cy + s * t * 0.328f * g.hi, 4.6f, 8.8f);
    p.rect_stroke(body.expand(1.3f), ui::CornerRadius{}, ui::Stroke{0.73f, rgb_hex(0x92BE93)},
                  ui::StrokeKind::inside);
    const GradientStop ends[] = {{0.0f, rgb_hex(0xE9D9B2)}, {1.0f, rgb_hex(0x9A977D)}};
    paint_gradient_rect(p, body, false, ends);
    // Leaves 2.1 of the pale gradient showing at each end as contacts, with a dark middle 4.6
    // high.
    p.rect_filled({{body.min.x, body.min.y + 2.1f}, {body.max.x, body.max.y - 2.1f}},
                  ui::CornerRadius{}, rgb_hex(0x151F22));
    for (int j = 0; j < 3; ++j) {
      // A higher j moves the trace closer to the window and its turn closer to the middle, so the
      // three nest without crossing. Each one runs away from the part, cuts a corner of 4 by 4 and
      // returns to the window edge.
      const float xl = g.bx - 2.6f - 2.6f * static_cast<float>(j);
      const float ym = t * (0.49f * g.hi - 2.9f * static_cast<float>(j));
      trace(p,
            {{e + s * xl, g.cy + s * t * 0.415f * g.hi},
             {e + s * xl, g.cy + s * ym},
             {e + s * (xl - 4.0f), g.cy + s * (ym + 4.0f * t)},
             {e, g.cy + s * (ym + 4.0f * t)}},
            1.0f, g.copper);
    }
  }
}

// Pins along the window's bottom (s = +1) or top edge, and the corner traces.
void edge_pins_and_corners(const ui::Painter& p, const BoardGeometry& g, float s) {
  const float cx = g.cx;
  const float k_edge = g.cy + s * g.hi / 2.0f;
  const bool wide = g.wi > 116.0f;
  const int pins = wide ? 9 : 5;
  const int half = wide ? 4 : 2;
  for (int j = 0; j < pins; ++j) {
    // `half` is the index of the middle pin, so the row is centred: nine pins span −20 to 20, five
    // span −10 to 10.
    const float m = 5.0f * static_cast<float>(j - half);
    const ui::Vec2 end{cx + s * (m + 2.0f),
                       k_edge + s * (g.by - 2.4f - 1.6f * static_cast<float>(j % 3))};
    trace(p,
          {{cx + s * m, k_edge},
           {cx + s * m, k_edge + s * 0.51f * g.by},
           {cx + s * (m + 2.0f), k_edge + s * (0.51f * g.by + 2.0f)},
           end},
          1.0f, g.copper);
    paint_gold_pad(p, cx + s * m, k_edge + s * 0.1224f * g.by, 2.75f, 0.51f * g.by);
    if (j % 3 == 1) paint_via(p, end.x, end.y, 1.35f);
  }
  for (float t : {-1.0f, 1.0f})
    for (int k = 0; k < 3; ++k) {
      // Each k starts further out but runs less deep and ends sooner, which nests the traces. With
      // wi = 200 and by = 18, k = 0 starts at 43, reaches depth 15.5 and ends at 95; k = 2 starts
      // at 48.4, reaches 10.1 and ends at 84.2.
      const float e2 = 0.23f * g.wi + 2.7f * static_cast<float>(k);
      const float depth = g.by - 2.5f - 2.7f * static_cast<float>(k);
      const ui::Vec2 end{cx + s * t * (0.475f * g.wi - 5.4f * static_cast<float>(k)),
                         k_edge + s * depth};
      trace(p,
            {{cx + s * t * (e2 - 3.0f), k_edge},
             {cx + s * t * (e2 - 3.0f), k_edge + s * (depth - 3.0f)},
             {cx + s * t * e2, k_edge + s * depth},
             end},
            1.0f, g.copper);
      if (k != 1) paint_via(p, end.x, end.y, 1.48f);
    }
}

// The window recess: drop shadows, the recess gradient, its edge and the plate.
void paint_recess(const ui::Painter& p, ui::Rect window, ui::Color32 plate) {
  struct Drop {
    float dy, grow;
    std::uint8_t alpha;
  };
  // Painted from the widest and faintest to the tightest and darkest, so the overlaps build a soft
  // edge below the window.
  for (const Drop& d : {Drop{3.0f, 2.2f, 48}, Drop{2.0f, 1.0f, 83}, Drop{1.0f, 0.6f, 151}})
    p.rect_filled(window.translate({0.0f, d.dy}).expand(d.grow), ui::CornerRadius::same(1.0f),
                  ui::Color32::from_rgba_premultiplied(0, 0, 0, d.alpha));
  const GradientStop recess[] = {{0.0f, rgb_hex(0x72777A)}, {0.025f, rgb_hex(0x313A3B)},
                                 {0.19f, rgb_hex(0x1B2224)}, {0.94f, rgb_hex(0x14171C)},
                                 {1.0f, rgb_hex(0x383C41)}};
  paint_gradient_rect(p, window, false, recess);
  p.rect_stroke(window.expand(0.45f), ui::CornerRadius::same(1.0f),
                ui::Stroke{1.0f, rgb_hex(0x090E11)}, ui::StrokeKind::inside);
  AnalysisPanel::paint_plate(p, window.shrink(2.0f), plate);
}

}  // namespace

// An empty result means the frame was too small and nothing was painted; otherwise the result is
// the window less 6 on each side.
std::optional<ui::Rect> paint_circuit_bezel(const BezelColours& colours, const ui::Painter& painter,
                                            ui::Rect rect) {
  const float w = rect.width(), h = rect.height();
  if (!rect.is_finite() || !(w >= 44.0f) || !(h >= 38.0f)) return std::nullopt;
  const ui::Painter p = painter.with_clip_rect(rect);
  BoardGeometry g;
  g.rect = rect;
  g.cx = rect.center().x;
  g.cy = rect.center().y;
  // At the minimum size of 44 by 38 the borders take 24 and 20, which leaves a window of 20 by 18
  // and a content area of 8 by 6, so neither can turn inside out.
  g.bx = std::clamp(0.095f * w, 12.0f, 22.0f);
  g.by = std::clamp(0.098f * h, 10.0f, 18.0f);
  const ui::Rect window{{rect.min.x + g.bx, rect.min.y + g.by},
                        {rect.max.x - g.bx, rect.max.y - g.by}};
  g.wi = window.width();
  g.hi = window.height();
  g.copper = scale_color(mix(colours.board, rgb_hex(0x9CF89E), 0.38f), 0.79f);

  AnalysisPanel::paint_glass(glass_style(colours.board, 0), p, rect);
  if (w > 105.0f && h > 76.0f) {
    for (float s : {-1.0f, 1.0f}) {
      // Mounting holes.
      paint_via(p, g.cx + s * (w / 2.0f - 6.8f), g.cy + s * (h / 2.0f - 6.8f), 3.45f);
      // Together with the call above, the two passes over s reach all four corners.
      paint_via(p, g.cx + s * (w / 2.0f - 6.8f), g.cy - s * (h / 2.0f - 6.8f), 3.45f);
      side_pins(p, g, s);
      side_parts(p, g, s);
      edge_pins_and_corners(p, g, s);
    }
  }
  paint_recess(p, window, colours.window);
  return window.shrink(6.0f);
}

}  // namespace ostrel::studio
