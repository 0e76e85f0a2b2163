// Painter::retained: a painting whose shapes equal the last frame's adds the meshes they
// were tessellated into then, so an unchanged view of thousands of shapes costs their
// recording and comparison instead of their tessellation.

#include <atomic>
#include <bit>
#include <cstdint>
#include <iterator>
#include <span>

#include "context_impl.h"
#include "ui/painter.h"
#include "ui/tessellator.h"

namespace ui {
namespace {

// Revisions are unique in the whole process, not only in one context: a renderer drawing
// the frames of two contexts must never take one's mesh for the other's.
std::uint64_t next_revision() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Floats are compared as bit patterns: equal patterns tessellate alike, and a NaN that
// compares unequal to itself must not make every frame a change.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same(Vec2 a, Vec2 b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const Rect& a, const Rect& b) { return same(a.min, b.min) && same(a.max, b.max); }
bool same(Color32 a, Color32 b) { return a == b; }
bool same(const Stroke& a, const Stroke& b) { return same(a.width, b.width) && a.color == b.color; }
bool same(const CornerRadius& a, const CornerRadius& b) {
  return same(a.nw, b.nw) && same(a.ne, b.ne) && same(a.sw, b.sw) && same(a.se, b.se);
}
bool same(const Shadow& a, const Shadow& b) {
  return same(a.offset, b.offset) && same(a.blur, b.blur) && same(a.spread, b.spread) &&
         a.color == b.color;
}
bool same(const GalleyGlyph& a, const GalleyGlyph& b) {
  return same(a.rect, b.rect) && same(a.uv, b.uv) && a.color == b.color;
}
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}
// What the tessellator reads of a galley: the same object, or one with equal glyphs.
bool same(const GalleyPtr& a, const GalleyPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->texture == b->texture && same(a->size, b->size) && same(a->glyphs, b->glyphs);
}

struct SameShape {
  const Shape& other;
  bool operator()(const RectShape& a) const {
    const auto& b = std::get<RectShape>(other);
    return same(a.rect, b.rect) && same(a.corner_radius, b.corner_radius) &&
           a.fill == b.fill && same(a.stroke, b.stroke) && a.stroke_kind == b.stroke_kind;
  }
  bool operator()(const CircleShape& a) const {
    const auto& b = std::get<CircleShape>(other);
    return same(a.center, b.center) && same(a.radius, b.radius) && a.fill == b.fill &&
           same(a.stroke, b.stroke);
  }
  bool operator()(const LineSegmentShape& a) const {
    const auto& b = std::get<LineSegmentShape>(other);
    return same(a.a, b.a) && same(a.b, b.b) && same(a.stroke, b.stroke) && a.cap == b.cap;
  }
  bool operator()(const PathShape& a) const {
    const auto& b = std::get<PathShape>(other);
    return a.closed == b.closed && a.fill == b.fill && same(a.stroke, b.stroke) &&
           a.cap == b.cap && a.join == b.join && same(a.points, b.points) &&
           same(a.colors, b.colors);
  }
  // Meshes are shared immutable: the same object is the same mesh.
  bool operator()(const MeshShape& a) const {
    const auto& b = std::get<MeshShape>(other);
    return a.mesh == b.mesh && a.revision == b.revision;
  }
  bool operator()(const TextShape& a) const {
    const auto& b = std::get<TextShape>(other);
    return same(a.pos, b.pos) && a.override_color == b.override_color &&
           same(a.galley, b.galley);
  }
  bool operator()(const ShadowShape& a) const {
    const auto& b = std::get<ShadowShape>(other);
    return same(a.rect, b.rect) && same(a.corner_radius, b.corner_radius) &&
           same(a.shadow, b.shadow);
  }
  // A callback cannot be compared: a painting holding one is tessellated every frame.
  bool operator()(const CallbackShape&) const { return false; }
};

bool same_shapes(std::span<const ClippedShape> a, std::span<const ClippedShape> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i].clip_rect, b[i].clip_rect) || !same(a[i].opacity, b[i].opacity)) return false;
    if (a[i].shape.index() != b[i].shape.index()) return false;
    if (!std::visit(SameShape{b[i].shape}, a[i].shape)) return false;
  }
  return true;
}

bool same_options(const TessellationOptions& a, const TessellationOptions& b) {
  return a.feathering == b.feathering && same(a.feathering_px, b.feathering_px) &&
         same(a.arc_tolerance_px, b.arc_tolerance_px);
}

}  // namespace

void Painter::retained(Id id, const std::function<void(const Painter&)>& paint) const {
  ContextImpl& m = ctx_->impl();
  if (!is_visible() || m.options.keep_shapes || !m.transform_of(layer_).is_identity()) {
    paint(*this);
    return;
  }
  // The layer's list is looked up, never made, so that a painting that draws nothing
  // leaves the layer as undrawn as painting nothing would.
  const auto before = m.shapes.find(layer_);
  const std::size_t first = before == m.shapes.end() ? 0 : before->second.size();
  paint(*this);
  const auto after = m.shapes.find(layer_);
  if (after == m.shapes.end()) return;
  std::vector<ClippedShape>& list = after->second;
  std::vector<ClippedShape> recorded(std::make_move_iterator(list.begin() + first),
                                     std::make_move_iterator(list.end()));
  list.resize(first);

  const float ppp = m.input.pixels_per_point;
  RetainedPainting& entry = m.retained[id];
  if (!(entry.frame != 0 && same(entry.pixels_per_point, ppp) &&
        same_options(entry.options, m.options.tessellation) &&
        same_shapes(recorded, entry.shapes))) {
    // The same culling, merging and opacity as the frame's own tessellation, so that the
    // meshes added below extend the frame's meshes exactly as the shapes would.
    std::vector<ClippedPrimitive> meshes = tessellate_shapes(recorded, ppp, m.options.tessellation);
    entry.tessellated.clear();
    for (ClippedPrimitive& p : meshes) {
      if (auto* mesh = std::get_if<Mesh>(&p.primitive)) {
        entry.tessellated.push_back(ClippedShape{
            p.clip_rect,
            MeshShape{std::make_shared<const Mesh>(std::move(*mesh)), next_revision()}, 1.0f});
      } else {
        entry.tessellated.push_back(ClippedShape{
            p.clip_rect, CallbackShape{std::move(std::get<PaintCallback>(p.primitive))}, 1.0f});
      }
    }
    entry.shapes = std::move(recorded);
    entry.pixels_per_point = ppp;
    entry.options = m.options.tessellation;
  }
  entry.frame = m.frame_nr;
  list.insert(list.end(), entry.tessellated.begin(), entry.tessellated.end());
}

}  // namespace ui
