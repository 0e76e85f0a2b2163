#pragma once
// Records shapes on one layer, clipped to a rectangle and faded by an opacity. A painter
// of an invisible region (a sizing pass) records nothing.
//
// [ui thread]

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/id.h"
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
  // A place in the painting order for a shape known only later (a shadow beneath
  // contents whose size is measured as they are laid out); empty until filled. An
  // invisible painter's slot is no slot and filling it does nothing.
  struct Slot {
    std::size_t index = static_cast<std::size_t>(-1);
  };
  Slot reserve_slot() const;
  void fill_slot(Slot slot, Shape shape) const;
  void rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke,
            StrokeKind kind = StrokeKind::inside) const;
  void rect_filled(Rect r, CornerRadius radius, Color32 fill) const;
  void rect_stroke(Rect r, CornerRadius radius, Stroke stroke,
                   StrokeKind kind = StrokeKind::inside) const;
  void circle(Vec2 center, float radius, Color32 fill, Stroke stroke) const;
  void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
  void galley(Vec2 pos, GalleyPtr galley, Color32 override_color = Color32::transparent()) const;
  void shadow(Rect box, CornerRadius radius, Shadow shadow) const;
  // Text laid out in one line and placed so that its `anchor` lies at pos; returns the
  // rectangle it covers.
  Rect text(Vec2 pos, Align2 anchor, std::string_view text, const FontId& font,
            Color32 color) const;
  // A closed polygon (convex or not) and an open polyline.
  void polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) const;
  void polyline(std::vector<Vec2> points, Stroke stroke, LineCap cap = LineCap::butt,
                LineJoin join = LineJoin::miter) const;
  // An open polyline `width` points wide whose colour runs through one colour per point
  // (a count that differs from the points' draws in the first colour, or nothing).
  void polyline_colored(std::vector<Vec2> points, std::vector<Color32> colors, float width,
                        LineCap cap = LineCap::butt, LineJoin join = LineJoin::miter) const;
  // The dashes of an open polyline (see dashed_line in shapes.h).
  void dashed_line(std::span<const Vec2> points, Stroke stroke, float dash, float gap,
                   float phase = 0.0f, LineCap cap = LineCap::butt) const;
  // A cubic Bezier curve (start, two control points, end), flattened to within a
  // tenth of a pixel; closed curves may be filled.
  void cubic_bezier(const std::array<Vec2, 4>& points, bool closed, Color32 fill,
                    Stroke stroke) const;

  // Records what `paint` draws with this painter and, when it is the same as what the
  // last frame recorded under `id` (every shape equal bit for bit, galleys and meshes by
  // identity, no callback among them, at the same pixels per point and tessellation
  // options), adds the tessellation kept from then instead of the shapes; otherwise the
  // shapes are tessellated now and kept for the next frame under a new revision. The
  // picture is the one the shapes themselves give. A painting that begins a mesh of the
  // frame (its clip or texture differs from the shapes before it) reaches the renderer
  // with that revision, so that an unchanged one is recognised without comparing it.
  // Slots reserved inside `paint` must be filled inside it. While the context keeps
  // shapes for inspection or the layer is transformed, the shapes are added as painted.
  // A painting not recorded in a frame is forgotten at its end.
  void retained(Id id, const std::function<void(const Painter&)>& paint) const;

 private:
  Context* ctx_;
  LayerId layer_;
  Rect clip_;
  float opacity_ = 1.0f;
  bool invisible_ = false;
};

}  // namespace ui
