#include "ui/painter.h"

#include "context_impl.h"

namespace ui {

Painter::Painter(Context& ctx, LayerId layer, Rect clip_rect) : ctx_(&ctx), layer_(layer), clip_(clip_rect) {}

Painter Painter::with_clip_rect(Rect r) const {
  Painter p = *this;
  p.clip_ = clip_.intersect(r);
  return p;
}

void Painter::add(Shape shape) const {
  if (!is_visible()) return;
  ctx_->impl().shapes[layer_].push_back(ClippedShape{clip_, std::move(shape), opacity_});
}

void Painter::rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind) const {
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
void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const { add(LineSegmentShape{a, b, stroke}); }
void Painter::galley(Vec2 pos, GalleyPtr g, Color32 override_color) const {
  if (g) add(TextShape{pos, std::move(g), override_color});
}
void Painter::shadow(Rect box, CornerRadius radius, Shadow s) const { add(ShadowShape{box, radius, s}); }

}  // namespace ui
