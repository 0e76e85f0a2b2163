#pragma once
// Records shapes on one layer, clipped to a rectangle and faded by an opacity. A painter
// of an invisible region (a sizing pass) records nothing.
//
// [ui thread]

#include <memory>

#include "ui/layers.h"
#include "ui/shapes.h"

namespace ui {

class Context;

class Painter {
 public:
  Painter(Context& ctx, LayerId layer, Rect clip_rect);

  Context& ctx() const { return *ctx_; }
  LayerId layer_id() const { return layer_; }
  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect r) { clip_ = r; }
  // The same painter limited to the intersection with r.
  Painter with_clip_rect(Rect r) const;
  float opacity() const { return opacity_; }
  void set_opacity(float o) { opacity_ = o > 0.0f ? (o < 1.0f ? o : 1.0f) : 0.0f; }
  void set_invisible() { invisible_ = true; }
  bool is_visible() const { return !invisible_ && opacity_ > 0.0f; }

  void add(Shape shape) const;
  void rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke,
            StrokeKind kind = StrokeKind::inside) const;
  void rect_filled(Rect r, CornerRadius radius, Color32 fill) const;
  void rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind = StrokeKind::inside) const;
  void circle(Vec2 center, float radius, Color32 fill, Stroke stroke) const;
  void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
  void galley(Vec2 pos, GalleyPtr galley, Color32 override_color = Color32::transparent()) const;
  void shadow(Rect box, CornerRadius radius, Shadow shadow) const;

 private:
  Context* ctx_;
  LayerId layer_;
  Rect clip_;
  float opacity_ = 1.0f;
  bool invisible_ = false;
};

}  // namespace ui
