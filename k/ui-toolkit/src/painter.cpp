/*
 * Records shapes into the context's list for one layer, each with the painter's clip rectangle and
 * opacity. The drawing helpers build a shape and hand it to add, which drops it while the painter
 * is invisible. A painter holds just a pointer to the context, so copies append to the same lists
 * and the context must outlive them.
 */
#include "ui/painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "context_impl.h"

namespace ui {

Painter::Painter(Context& ctx, LayerId layer, Rect clip_rect)
    : ctx_(&ctx), layer_(layer), clip_(clip_rect) {}

// Intersecting with the current clip means a derived painter can narrow the area but not widen it.
Painter Painter::with_clip_rect(Rect r) const {
  Painter p = *this;
  p.clip_ = clip_.intersect(r);
  return p;
}

void Painter::add(Shape shape) const {
  if (!is_visible()) return;
  ctx_->impl().shapes[layer_].push_back(ClippedShape{clip_, std::move(shape), opacity_});
}

// Holds a place in the drawing list for a shape known only later, such as a background sized by
// its contents. The slot is an index because later additions may reallocate the vector.
Painter::Slot Painter::reserve_slot() const {
  if (!is_visible()) return {};
  auto& list = ctx_->impl().shapes[layer_];
  list.push_back(ClippedShape{clip_, CallbackShape{}, opacity_});
  return {list.size() - 1};
}

// Call it on a painter of the layer that reserved the slot, since the index is looked up in this
// painter's layer. Only the shape is replaced: clip and opacity stay as reserved, and an index
// past the end is ignored.
void Painter::fill_slot(Slot slot, Shape shape) const {
  auto& list = ctx_->impl().shapes[layer_];
  if (slot.index < list.size()) list[slot.index].shape = std::move(shape);
}

void Painter::rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke,
                   StrokeKind kind) const {
  add(RectShape{r, radius, fill, stroke, kind});
}
void Painter::rect_filled(Rect r, CornerRadius radius, Color32 fill) const {
  add(RectShape{r, radius, fill, {}, StrokeKind::inside});
}
void Painter::rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind) const {
  add(RectShape{r, radius, Color32::transparent(), stroke, kind});
}
void Painter::circle(Vec2 center, float radius, Color32 fill, Stroke stroke) const {
  add(CircleShape{center, radius, fill, stroke});
}
void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
  add(LineSegmentShape{a, b, stroke});
}
void Painter::galley(Vec2 pos, GalleyPtr g, Color32 override_color) const {
  if (g) add(TextShape{pos, std::move(g), override_color});
}
void Painter::shadow(Rect box, CornerRadius radius, Shadow s) const {
  add(ShadowShape{box, radius, s});
}

Rect Painter::text(Vec2 pos, Align2 anchor, std::string_view text, const FontId& font,
                   Color32 color) const {
  GalleyPtr g = ctx_->layout_text(text, font, color, std::numeric_limits<float>::infinity());
  const Vec2 top_left = anchor.place(pos, g->size);
  const Rect r = Rect::from_min_size(top_left, g->size);
  // The size was read above because this call moves the galley away. The rectangle is returned
  // even when nothing is drawn.
  galley(top_left, std::move(g));
  return r;
}

void Painter::polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) const {
  add(PathShape{std::move(points), true, fill, stroke});
}

void Painter::polyline(std::vector<Vec2> points, Stroke stroke, LineCap cap, LineJoin join) const {
  add(PathShape{std::move(points), false, Color32::transparent(), stroke, {}, cap, join});
}

void Painter::polyline_colored(std::vector<Vec2> points, std::vector<Color32> colors, float width,
                               LineCap cap, LineJoin join) const {
  // The stroke takes the first colour, or transparent when there are none.
  const Color32 first = colors.empty() ? Color32::transparent() : colors.front();
  add(PathShape{std::move(points), false, Color32::transparent(), Stroke{width, first},
                std::move(colors), cap, join});
}

void Painter::dashed_line(std::span<const Vec2> points, Stroke stroke, float dash, float gap,
                          float phase, LineCap cap) const {
  // Saves computing dashes that add would drop anyway.
  if (!is_visible()) return;
  for (Shape& s : ui::dashed_line(points, stroke, dash, gap, phase, cap)) add(std::move(s));
}

void Painter::cubic_bezier(const std::array<Vec2, 4>& p, bool closed, Color32 fill,
                           Stroke stroke) const {
  for (Vec2 v : p)
    if (!v.is_finite()) return;
  // Segments from the control polygon's length: the chord error of a cubic shrinks with
  // the square of the segment count.
  const float ppp = ctx_->pixels_per_point() > 0.0f ? ctx_->pixels_per_point() : 1.0f;
  const float length =
      ((p[1] - p[0]).length() + (p[2] - p[1]).length() + (p[3] - p[2]).length()) * ppp;
  // Clamped as a float: a huge (or infinite) length must not overflow the conversion.
  const float segments = std::ceil(std::sqrt(length / 0.1f) * 0.5f);
  // A length of 40 pixels gives sqrt(400) * 0.5 = 10 segments; a zero length still gives 1, and
  // long curves stop at 256.
  const int n = segments >= 1.0f ? (segments < 256.0f ? static_cast<int>(segments) : 256) : 1;
  std::vector<Vec2> pts;
  pts.reserve(static_cast<std::size_t>(n) + 1);
  // Runs through n inclusive, so both end points are on the curve.
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n, u = 1.0f - t;
    pts.push_back(p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) +
                  p[3] * (t * t * t));
  }
  // An open curve loses its fill.
  add(PathShape{std::move(pts), closed, closed ? fill : Color32::transparent(), stroke, {}});
}

}  // namespace ui
