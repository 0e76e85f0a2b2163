#include "ui/tessellator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ui {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A cross-section of a stroke: the rings' vertices at one point of the path. A ring at
// offset o lies at point + dir * o, dir being `outer` for rings on the outer side of a
// turn (o * side > 0) and `inner` for the others.
struct Section {
  std::uint32_t point = 0;
  Vec2 inner;
  Vec2 outer;
  float side = 0.0f;
};

struct Ctx {
  float ppp;
  float feather;  // points
  float arc_tolerance_px;
  // Unit vectors of a quarter arc split into n chords, filled on first use per n.
  mutable std::array<std::vector<Vec2>, 65> quarter{};
  mutable std::vector<Vec2> scratch;
  // Buffers of the path being drawn, kept from shape to shape so that a frame of
  // thousands of polylines does not allocate per shape.
  mutable std::vector<Vec2> path_points;
  mutable std::vector<Color32> path_colors;
  mutable std::vector<Vec2> normals;
  mutable std::vector<Vec2> edge_normals;
  mutable std::vector<Section> sections;

  const std::vector<Vec2>& quarter_arc(int n) const {
    auto& q = quarter[static_cast<std::size_t>(n)];
    if (q.empty()) {
      q.resize(static_cast<std::size_t>(n) + 1);
      for (int i = 0; i <= n; ++i) {
        const float a =
            n == 0 ? 0.0f : (std::numbers::pi_v<float> / 2.0f) * static_cast<float>(i) / n;
        q[static_cast<std::size_t>(i)] = {std::cos(a), std::sin(a)};
      }
    }
    return q;
  }
};

bool finite(float v) {
  return std::isfinite(v);
}
bool finite(const Stroke& s) {
  return finite(s.width);
}
bool finite(const CornerRadius& r) {
  return finite(r.nw) && finite(r.ne) && finite(r.sw) && finite(r.se);
}

float safe(float v) {
  return std::isfinite(v) ? v : 0.0f;
}

// Room for `extra` more elements, growing geometrically: meshes of a frame reach hundreds
// of thousands of vertices, and growing them step by step copies them many times.
template <class T>
void make_room(std::vector<T>& v, std::size_t extra) {
  if (v.capacity() < v.size() + extra) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

// `count` new elements at the end, for the caller to write through the pointer (a
// local pointer stays in a register where push_back would reload the vector's end
// after every byte-sized colour store).
template <class T>
T* append(std::vector<T>& v, std::size_t count) {
  make_room(v, count);
  const std::size_t at = v.size();
  v.resize(at + count);
  return v.data() + at;
}

std::uint32_t add_vertex(Mesh& m, Vec2 pos, Color32 c) {
  m.vertices.push_back(Vertex{pos, Vec2{0.0f, 0.0f}, c});
  return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

void add_triangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  m.indices.push_back(a);
  m.indices.push_back(b);
  m.indices.push_back(c);
}

// Chord segments for a quarter arc of radius r (points) within the tolerance.
int quarter_segments(float r, const Ctx& c) {
  const float r_px = r * c.ppp;
  if (!(r_px > c.arc_tolerance_px)) return r_px > 0.0f ? 1 : 0;
  const float max_angle = 2.0f * std::acos(1.0f - c.arc_tolerance_px / r_px);
  // Clamped as a float: a huge radius must not overflow the conversion.
  const float n = std::ceil((kPi / 2.0f) / max_angle);
  return n >= 1.0f ? (n < 64.0f ? static_cast<int>(n) : 64) : 1;
}

// Radii limited to [0, half the shorter side]; NaN becomes 0.
CornerRadius clamp_radius(CornerRadius r, const Rect& rect) {
  const float limit = std::max(0.0f, std::min(rect.width(), rect.height()) * 0.5f);
  auto cl = [limit](float v) { return v > 0.0f ? std::min(v, limit) : 0.0f; };
  return {cl(r.nw), cl(r.ne), cl(r.sw), cl(r.se)};
}

// The outline of `rect` (radii `r`, already clamped) moved outwards by d, with `n[k]`
// chords per corner (k: nw, ne, se, sw) so that rings of one shape pair up point by
// point. The exact offset of a rounded rectangle is the rectangle grown by d with radii
// grown by d; sharp corners stay sharp when shrinking.
void ring(const Rect& rect, const CornerRadius& r, float d, const std::array<int, 4>& n,
          std::vector<Vec2>& out, const Ctx& c) {
  Rect g = rect.expand(d);
  if (g.min.x > g.max.x) g.min.x = g.max.x = rect.center().x;
  if (g.min.y > g.max.y) g.min.y = g.max.y = rect.center().y;
  const std::array<float, 4> radius{std::max(r.nw + d, 0.0f), std::max(r.ne + d, 0.0f),
                                    std::max(r.se + d, 0.0f), std::max(r.sw + d, 0.0f)};
  const float half = std::min(g.width(), g.height()) * 0.5f;
  const std::array<Vec2, 4> corner{g.min, Vec2{g.max.x, g.min.y}, g.max, Vec2{g.min.x, g.max.y}};
  const std::array<Vec2, 4> inward{Vec2{1, 1}, Vec2{-1, 1}, Vec2{-1, -1}, Vec2{1, -1}};
  out.clear();
  for (int k = 0; k < 4; ++k) {
    const float rk = std::min(radius[k], half);
    const Vec2 center = corner[k] + Vec2{inward[k].x * rk, inward[k].y * rk};
    // The corners' arcs start at 180, 270, 0 and 90 degrees: the quarter arc rotated.
    for (Vec2 u : c.quarter_arc(n[k])) {
      Vec2 dir;
      switch (k) {
        case 0:
          dir = {-u.x, -u.y};
          break;
        case 1:
          dir = {u.y, -u.x};
          break;
        case 2:
          dir = u;
          break;
        default:
          dir = {-u.y, u.x};
          break;
      }
      out.push_back(center + dir * rk);
    }
  }
}

std::array<int, 4> corner_segments(const CornerRadius& r, float grow, const Ctx& c) {
  return {quarter_segments(r.nw + grow, c), quarter_segments(r.ne + grow, c),
          quarter_segments(r.se + grow, c), quarter_segments(r.sw + grow, c)};
}

// Adds a closed ring of vertices, returns the index of its first one.
std::uint32_t add_ring(Mesh& m, const std::vector<Vec2>& pts, Color32 color) {
  const auto first = static_cast<std::uint32_t>(m.vertices.size());
  for (Vec2 p : pts) add_vertex(m, p, color);
  return first;
}

void connect_rings(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t n, bool closed) {
  const std::uint32_t segs = closed ? n : n - 1;
  for (std::uint32_t i = 0; i < segs; ++i) {
    const std::uint32_t j = (i + 1) % n;
    add_triangle(m, a + i, b + i, b + j);
    add_triangle(m, a + i, b + j, a + j);
  }
}

void fan(Mesh& m, std::uint32_t first, std::uint32_t n) {
  for (std::uint32_t i = 1; i + 1 < n; ++i) add_triangle(m, first, first + i, first + i + 1);
}

// A filled rounded rectangle whose edge fades from `color` to transparent over
// `band` points centred on the outline.
void fill_rounded_rect(Mesh& m, const Rect& rect, const CornerRadius& radius, Color32 color,
                       float band, const Ctx& c) {
  if (color.is_transparent()) return;
  std::vector<Vec2>& pts = c.scratch;
  if (band <= 0.0f) {
    ring(rect, radius, 0.0f, corner_segments(radius, 0.0f, c), pts, c);
    const auto first = add_ring(m, pts, color);
    fan(m, first, static_cast<std::uint32_t>(pts.size()));
    return;
  }
  const float out_d = band * 0.5f;
  const float in_d = -std::min({band * 0.5f, rect.width() * 0.5f, rect.height() * 0.5f});
  const auto segs = corner_segments(radius, out_d, c);
  ring(rect, radius, in_d, segs, pts, c);
  const auto inner = add_ring(m, pts, color);
  const auto n = static_cast<std::uint32_t>(pts.size());
  ring(rect, radius, out_d, segs, pts, c);
  const auto outer = add_ring(m, pts, Color32::transparent());
  fan(m, inner, n);
  connect_rings(m, inner, outer, n, true);
}

// Offsets (relative to the stroke's centre line) and colours of the rings of a stroke.
struct StrokeRings {
  std::array<float, 4> offset{};
  std::array<Color32, 4> color{};
  int count = 0;
};

StrokeRings stroke_rings(const Stroke& s, float feather) {
  StrokeRings r;
  const float w = s.width;
  if (feather <= 0.0f) {
    r.offset = {-w * 0.5f, w * 0.5f};
    r.color = {s.color, s.color};
    r.count = 2;
  } else if (w <= feather) {
    // Thinner than a pixel: a pixel-wide line faded to the stroke's coverage.
    r.offset = {-feather, 0.0f, feather};
    r.color = {Color32::transparent(), s.color.multiply(w / feather), Color32::transparent()};
    r.count = 3;
  } else {
    const float a = w * 0.5f + feather * 0.5f;
    const float b = w * 0.5f - feather * 0.5f;
    r.offset = {-a, -b, b, a};
    r.color = {Color32::transparent(), s.color, s.color, Color32::transparent()};
    r.count = 4;
  }
  return r;
}

void stroke_rounded_rect(Mesh& m, const Rect& rect, const CornerRadius& radius, const Stroke& s,
                         StrokeKind kind, const Ctx& c) {
  if (s.is_empty()) return;
  const float half = s.width * 0.5f;
  const float shift = kind == StrokeKind::inside    ? -half
                      : kind == StrokeKind::outside ? half
                                                    : 0.0f;
  // The centre line: radii follow the shift unclamped so each ring gets its exact offset.
  const Rect center = rect.expand(shift);
  const CornerRadius cr{radius.nw + shift, radius.ne + shift, radius.sw + shift, radius.se + shift};
  const StrokeRings rings = stroke_rings(s, c.feather);
  const auto segs = corner_segments(cr, rings.offset[rings.count - 1], c);
  std::vector<Vec2>& pts = c.scratch;
  std::uint32_t prev = 0, n = 0;
  for (int i = 0; i < rings.count; ++i) {
    ring(center, cr, rings.offset[i], segs, pts, c);
    const auto first = add_ring(m, pts, rings.color[i]);
    n = static_cast<std::uint32_t>(pts.size());
    if (i > 0) connect_rings(m, prev, first, n, true);
    prev = first;
  }
}

// ---- general paths ----

Vec2 normalized(Vec2 v) {
  const float len = v.length();
  return len > 0.0f ? v * (1.0f / len) : Vec2{0.0f, 0.0f};
}

float cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}

// Points closer than this to the one kept before them are dropped (with their colours,
// when there is one per point).
// `out` (and `kept`, when the points have colours) are overwritten.
void dedup(std::span<const Vec2> in, bool closed, std::vector<Vec2>& out,
           const Color32* colors = nullptr, std::vector<Color32>* kept = nullptr) {
  out.clear();
  if (kept) kept->clear();
  out.reserve(in.size());
  if (kept) kept->reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (!out.empty() && (in[i] - out.back()).length() <= 1e-5f) continue;
    out.push_back(in[i]);
    if (kept) kept->push_back(colors[i]);
  }
  if (closed && out.size() > 1 && (out.front() - out.back()).length() <= 1e-5f) {
    out.pop_back();
    if (kept) kept->pop_back();
  }
}

float signed_area(const std::vector<Vec2>& p) {
  float a = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) a += cross(p[i], p[(i + 1) % p.size()]);
  return a * 0.5f;
}

// Per-point offset directions (miter vectors, length 1/cos of half the turn, limited)
// pointing to the left of the direction of travel in screen space, which is outwards for
// a path of positive signed area.
// `out` is overwritten; `edges` is a buffer for the edges' normals.
void miter_normals(const std::vector<Vec2>& p, bool closed, std::vector<Vec2>& out,
                   std::vector<Vec2>& edges) {
  const std::size_t n = p.size();
  out.resize(n);
  // Each edge's normal once (every point needs two of them).
  edges.resize(n);
  for (std::size_t i = 0; i < n; ++i) {  // edge i -> i + 1
    const Vec2 d = normalized(p[(i + 1) % n] - p[i]);
    edges[i] = Vec2{d.y, -d.x};
  }
  auto edge_normal = [&](std::size_t i) { return edges[i]; };
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 n0, n1;
    if (closed) {
      n0 = edge_normal((i + n - 1) % n);
      n1 = edge_normal(i);
    } else {
      n0 = i > 0 ? edge_normal(i - 1) : edge_normal(0);
      n1 = i + 1 < n ? edge_normal(i) : edge_normal(n - 2);
    }
    Vec2 mid = (n0 + n1) * 0.5f;
    const float len2 = mid.x * mid.x + mid.y * mid.y;
    if (len2 < 1e-6f) {
      out[i] = n1;  // a full turn back: no meaningful miter
    } else {
      Vec2 miter = mid * (1.0f / len2);
      const float len = miter.length();
      constexpr float kMiterLimit = 4.0f;
      if (len > kMiterLimit) miter = miter * (kMiterLimit / len);
      out[i] = miter;
    }
  }
}

bool is_convex(const std::vector<Vec2>& p) {
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
    if (cross(b - a, c - b) < -1e-6f) return false;  // p has positive area here
  }
  return true;
}

bool point_in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const float d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
  return d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f;
}

// Ear clipping of a simple polygon of positive signed area without collinear vertices;
// indices into p. The ring is a linked list so a clipped ear is removed in O(1); only
// reflex vertices can lie inside an ear. A polygon where no ear can be found (it
// crosses itself) has its rest filled as a fan.
void ear_clip(const std::vector<Vec2>& p, std::vector<std::array<std::uint32_t, 3>>& tris) {
  const auto n = static_cast<std::uint32_t>(p.size());
  std::vector<std::uint32_t> prev(n), next(n);
  std::vector<char> reflex(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    prev[i] = (i + n - 1) % n;
    next[i] = (i + 1) % n;
  }
  auto is_reflex = [&](std::uint32_t i) {
    return cross(p[i] - p[prev[i]], p[next[i]] - p[i]) <= 0.0f;
  };
  for (std::uint32_t i = 0; i < n; ++i) reflex[i] = is_reflex(i);
  auto is_ear = [&](std::uint32_t i) {
    if (reflex[i]) return false;
    const std::uint32_t a = prev[i], c = next[i];
    for (std::uint32_t j = next[c]; j != a; j = next[j])
      if (reflex[j] && point_in_triangle(p[j], p[a], p[i], p[c])) return false;
    return true;
  };
  std::uint32_t count = n, i = 0, stall = 0;
  while (count > 3) {
    if (is_ear(i)) {
      const std::uint32_t a = prev[i], c = next[i];
      tris.push_back({a, i, c});
      next[a] = c;
      prev[c] = a;
      --count;
      reflex[a] = is_reflex(a);
      reflex[c] = is_reflex(c);
      i = c;
      stall = 0;
    } else {
      i = next[i];
      if (++stall > count) break;
    }
  }
  for (std::uint32_t j = next[i]; next[j] != i; j = next[j]) tris.push_back({i, j, next[j]});
}

// Drops vertices that lie on the line through their neighbours: they add nothing to
// the outline and no ear can be cut at them.
std::vector<Vec2> drop_collinear(std::vector<Vec2> p) {
  bool changed = true;
  while (changed && p.size() > 3) {
    changed = false;
    std::vector<Vec2> out;
    out.reserve(p.size());
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = out.empty() ? p[(i + n - 1) % n] : out.back();
      const Vec2 b = p[i], c = p[(i + 1) % n];
      const Vec2 d1 = b - a, d2 = c - b;
      const float scale = d1.length() * d2.length();
      if (std::abs(cross(d1, d2)) <= 1e-6f * scale && d1.x * d2.x + d1.y * d2.y >= 0.0f) {
        changed = true;
        continue;
      }
      out.push_back(b);
    }
    if (out.size() < 3) break;
    p = std::move(out);
  }
  return p;
}

void fill_path(Mesh& m, std::vector<Vec2> p, Color32 color, const Ctx& c) {
  if (color.is_transparent() || p.size() < 3) return;
  p = drop_collinear(std::move(p));
  if (p.size() < 3) return;
  if (signed_area(p) < 0.0f) std::reverse(p.begin(), p.end());
  const auto n = static_cast<std::uint32_t>(p.size());
  const bool convex = is_convex(p);
  std::vector<std::array<std::uint32_t, 3>> tris;
  if (!convex) ear_clip(p, tris);
  if (c.feather <= 0.0f) {
    const auto first = add_ring(m, p, color);
    if (convex) fan(m, first, n);
    for (auto& t : tris) add_triangle(m, first + t[0], first + t[1], first + t[2]);
    return;
  }
  std::vector<Vec2>& normals = c.normals;
  miter_normals(p, true, normals, c.edge_normals);
  const float h = c.feather * 0.5f;
  const auto inner = static_cast<std::uint32_t>(m.vertices.size());
  for (std::uint32_t i = 0; i < n; ++i) add_vertex(m, p[i] - normals[i] * h, color);
  const auto outer = static_cast<std::uint32_t>(m.vertices.size());
  for (std::uint32_t i = 0; i < n; ++i)
    add_vertex(m, p[i] + normals[i] * h, Color32::transparent());
  if (convex) fan(m, inner, n);
  for (auto& t : tris) add_triangle(m, inner + t[0], inner + t[1], inner + t[2]);
  connect_rings(m, inner, outer, n, true);
}

// How a stroke is drawn along a path: width and colour (or one colour per point), the
// ends of an open path and the turns at its points.
struct StrokeStyle {
  Stroke stroke;
  const std::vector<Color32>* colors = nullptr;  // one per point, or none
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;

  Color32 color_at(std::size_t i) const { return colors ? (*colors)[i] : stroke.color; }
};

Vec2 rotated(Vec2 v, float angle) {
  const float cs = std::cos(angle), sn = std::sin(angle);
  return {v.x * cs - v.y * sn, v.x * sn + v.y * cs};
}

// Chords of an arc of `angle` radians (0..pi) and radius r within the tolerance.
int arc_segments(float angle, float r, const Ctx& c) {
  const int quarter = std::max(1, quarter_segments(r, c));
  const float n = std::ceil(static_cast<float>(quarter) * angle / (kPi / 2.0f));
  return n >= 1.0f ? (n < 128.0f ? static_cast<int>(n) : 128) : 1;
}

// The sections of the stroke at point i. A miter join (and every end) is one section; a
// round join sweeps the outer rings around the point from the incoming edge's normal to
// the outgoing one's, the inner rings staying at the miter.
void sections_at(const std::vector<Vec2>& p, bool closed, std::uint32_t i,
                 const std::vector<Vec2>& normals, const StrokeStyle& style, float radius,
                 const Ctx& c, std::vector<Section>& out) {
  const auto n = static_cast<std::uint32_t>(p.size());
  const bool end = !closed && (i == 0 || i + 1 == n);
  if (style.join == LineJoin::miter || end) {
    out.push_back({i, normals[i], normals[i], 0.0f});
    return;
  }
  const Vec2 d0 = normalized(p[i] - p[(i + n - 1) % n]);
  const Vec2 d1 = normalized(p[(i + 1) % n] - p[i]);
  const float turn = std::atan2(cross(d0, d1), d0.x * d1.x + d0.y * d1.y);
  // Nearly straight, or turning right back (where no inner side exists): the miter.
  if (std::abs(turn) < 1e-3f || std::abs(turn) > kPi - 0.05f) {
    out.push_back({i, normals[i], normals[i], 0.0f});
    return;
  }
  const Vec2 n0{d0.y, -d0.x}, n1{d1.y, -d1.x};
  const int k_max = arc_segments(std::abs(turn), radius, c);
  const float side = turn > 0.0f ? 1.0f : -1.0f;
  for (int k = 0; k <= k_max; ++k) {
    const Vec2 dir = k == 0       ? n0
                     : k == k_max ? n1
                                  : rotated(n0, turn * static_cast<float>(k) / k_max);
    out.push_back({i, normals[i], dir, side});
  }
}

// A half disc around an open end (unit normal n, t pointing away from the path), drawn
// from the rings on the positive side: it meets the stroke's rings exactly at +n and -n.
void round_cap(Mesh& m, Vec2 at, Vec2 n, Vec2 t, const StrokeRings& rings, const Ctx& c) {
  int first = 0;
  while (first < rings.count && rings.offset[first] < 0.0f) ++first;
  if (first == rings.count) return;
  const float radius = rings.offset[rings.count - 1];
  const int segs = arc_segments(kPi, radius, c);
  const auto centre = add_vertex(m, at, rings.color[first]);
  int ring0 = first;
  if (rings.offset[first] == 0.0f) ++ring0;  // the centre is that ring
  const int arcs = rings.count - ring0;
  if (arcs <= 0) return;
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  for (int k = 0; k <= segs; ++k) {
    const float a = kPi * static_cast<float>(k) / static_cast<float>(segs);
    const Vec2 dir = k == 0 ? n : k == segs ? -n : n * std::cos(a) + t * std::sin(a);
    for (int r = ring0; r < rings.count; ++r)
      add_vertex(m, at + dir * rings.offset[r], rings.color[r]);
  }
  const auto stride = static_cast<std::uint32_t>(arcs);
  for (int k = 0; k < segs; ++k) {
    const std::uint32_t s0 = base + static_cast<std::uint32_t>(k) * stride, s1 = s0 + stride;
    add_triangle(m, centre, s0, s1);
    for (std::uint32_t r = 0; r + 1 < stride; ++r) {
      add_triangle(m, s0 + r, s0 + r + 1, s1 + r + 1);
      add_triangle(m, s0 + r, s1 + r + 1, s1 + r);
    }
  }
}

// A butt end fades out over one feather width beyond the end point.
void butt_cap(Mesh& m, Vec2 at, Vec2 n, Vec2 t, std::uint32_t section_base,
              const StrokeRings& rings, const Ctx& c) {
  const auto cap = static_cast<std::uint32_t>(m.vertices.size());
  for (int r = 0; r < rings.count; ++r)
    add_vertex(m, at + n * rings.offset[r] + t * c.feather, Color32::transparent());
  for (int r = 0; r + 1 < rings.count; ++r) {
    const std::uint32_t a = section_base + static_cast<std::uint32_t>(r);
    const auto ur = static_cast<std::uint32_t>(r);
    add_triangle(m, a, a + 1, cap + ur + 1);
    add_triangle(m, a, cap + ur + 1, cap + ur);
  }
}

void stroke_path(Mesh& m, const std::vector<Vec2>& p, bool closed, const StrokeStyle& style,
                 const Ctx& c) {
  const Stroke& s = style.stroke;
  if (!(s.width > 0.0f) || p.size() < 2) return;
  if (!style.colors && s.color.is_transparent()) return;
  if (closed && p.size() < 3) closed = false;
  std::vector<Vec2>& normals = c.normals;
  miter_normals(p, closed, normals, c.edge_normals);
  const StrokeRings shape = stroke_rings(s, c.feather);
  const auto n = static_cast<std::uint32_t>(p.size());
  std::vector<Section>& sections = c.sections;
  sections.clear();
  for (std::uint32_t i = 0; i < n; ++i)
    sections_at(p, closed, i, normals, style, shape.offset[shape.count - 1], c, sections);
  const auto count = static_cast<std::uint32_t>(sections.size());
  const std::uint32_t spans = closed ? count : count - 1;
  const auto ring_count = static_cast<std::uint32_t>(shape.count);
  if (!closed) {  // room for the caps too, so the mesh grows at most once here
    const std::size_t cap_vertices =
        style.cap == LineCap::round
            ? 1 + (static_cast<std::size_t>(arc_segments(kPi, shape.offset[shape.count - 1], c)) + 1) *
                      ring_count
            : ring_count;
    const std::size_t cap_indices =
        style.cap == LineCap::round ? (cap_vertices - 1) * (3 + 6 * ring_count) : 6 * ring_count;
    make_room(m.vertices, std::size_t{count} * ring_count + 2 * cap_vertices);
    make_room(m.indices, std::size_t{spans} * (ring_count - 1) * 6 + 2 * cap_indices);
  }
  // Vertices section by section, each section's rings from the most negative offset.
  // Only the colours differ between sections (the ring offsets depend on the width).
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  Vertex* v = append(m.vertices, std::size_t{count} * ring_count);
  for (const Section& sec : sections) {
    const StrokeRings rings =
        style.colors ? stroke_rings(Stroke{s.width, (*style.colors)[sec.point]}, c.feather) : shape;
    const Vec2 at = p[sec.point];
    for (int r = 0; r < rings.count; ++r) {
      const float o = rings.offset[r];
      const Vec2 dir = o * sec.side > 0.0f ? sec.outer : sec.inner;
      *v++ = Vertex{at + dir * o, Vec2{0.0f, 0.0f}, rings.color[r]};
    }
  }
  std::uint32_t* t = append(m.indices, std::size_t{spans} * (ring_count - 1) * 6);
  for (std::uint32_t k = 0; k < spans; ++k) {
    const std::uint32_t a = base + k * ring_count, b = base + ((k + 1) % count) * ring_count;
    for (std::uint32_t r = 0; r + 1 < ring_count; ++r) {
      t[0] = a + r, t[1] = a + r + 1, t[2] = b + r + 1;
      t[3] = a + r, t[4] = b + r + 1, t[5] = b + r;
      t += 6;
    }
  }
  if (closed) return;
  for (int end = 0; end < 2; ++end) {
    const std::uint32_t i = end == 0 ? 0 : n - 1;
    const Vec2 t = end == 0 ? normalized(p[0] - p[1]) : normalized(p[n - 1] - p[n - 2]);
    const StrokeRings rings = stroke_rings(Stroke{s.width, style.color_at(i)}, c.feather);
    if (style.cap == LineCap::round)
      round_cap(m, p[i], normals[i], t, rings, c);
    else if (c.feather > 0.0f)
      butt_cap(m, p[i], normals[i], t, base + (end == 0 ? 0 : count - 1) * ring_count, rings, c);
  }
}

void add_text(Mesh& m, const TextShape& t, float opacity_unused) {
  (void)opacity_unused;
  if (!t.galley) return;
  for (const auto& g : t.galley->glyphs) {
    const Color32 col = t.override_color.is_transparent() ? g.color : t.override_color;
    const Rect r = g.rect.translate(t.pos);
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({r.min, g.uv.min, col});
    m.vertices.push_back({{r.max.x, r.min.y}, {g.uv.max.x, g.uv.min.y}, col});
    m.vertices.push_back({r.max, g.uv.max, col});
    m.vertices.push_back({{r.min.x, r.max.y}, {g.uv.min.x, g.uv.max.y}, col});
    add_triangle(m, base, base + 1, base + 2);
    add_triangle(m, base, base + 2, base + 3);
  }
}

// ---- per-shape dispatch ----

struct Tess {
  const Ctx& c;
  Mesh& m;

  void operator()(const RectShape& s) const {
    if (!s.rect.is_finite() || !finite(s.corner_radius) || !finite(s.stroke)) return;
    if (s.rect.width() < 0.0f || s.rect.height() < 0.0f) return;
    const CornerRadius r = clamp_radius(s.corner_radius, s.rect);
    const float w = s.stroke.width;
    if (s.stroke_kind == StrokeKind::inside && !s.stroke.is_empty() && s.stroke.color.a == 255 &&
        w >= c.feather && w * 2.0f <= std::min(s.rect.width(), s.rect.height())) {
      // An opaque inside stroke hides the fill's edge: the fill ends, unfeathered, under
      // the middle of the stroke.
      const float h = w * 0.5f;
      const CornerRadius inner{std::max(r.nw - h, 0.0f), std::max(r.ne - h, 0.0f),
                               std::max(r.sw - h, 0.0f), std::max(r.se - h, 0.0f)};
      fill_rounded_rect(m, s.rect.shrink(h), inner, s.fill, 0.0f, c);
    } else {
      fill_rounded_rect(m, s.rect, r, s.fill, c.feather, c);
    }
    stroke_rounded_rect(m, s.rect, r, s.stroke, s.stroke_kind, c);
  }
  void operator()(const CircleShape& s) const {
    if (!s.center.is_finite() || !finite(s.radius) || !finite(s.stroke) || !(s.radius > 0.0f))
      return;
    const Rect rect{s.center - Vec2{s.radius, s.radius}, s.center + Vec2{s.radius, s.radius}};
    const CornerRadius r = CornerRadius::same(s.radius);
    fill_rounded_rect(m, rect, r, s.fill, c.feather, c);
    stroke_rounded_rect(m, rect, r, s.stroke, StrokeKind::middle, c);
  }
  void operator()(const LineSegmentShape& s) const {
    if (!s.a.is_finite() || !s.b.is_finite() || !finite(s.stroke)) return;
    const std::array<Vec2, 2> ends{s.a, s.b};
    std::vector<Vec2>& pts = c.path_points;
    dedup(ends, false, pts);
    stroke_path(m, pts, false, StrokeStyle{s.stroke, nullptr, s.cap, LineJoin::miter}, c);
  }
  void operator()(const PathShape& s) const {
    for (Vec2 p : s.points)
      if (!p.is_finite()) return;
    if (!finite(s.stroke)) return;
    const bool per_point = !s.colors.empty() && s.colors.size() == s.points.size();
    std::vector<Vec2>& pts = c.path_points;
    std::vector<Color32>& colors = c.path_colors;
    dedup(s.points, s.closed, pts, per_point ? s.colors.data() : nullptr,
          per_point ? &colors : nullptr);
    if (s.closed) fill_path(m, pts, s.fill, c);
    stroke_path(m, pts, s.closed,
                StrokeStyle{s.stroke, per_point ? &colors : nullptr, s.cap, s.join}, c);
  }
  void operator()(const MeshShape& s) const {
    if (!s.mesh) return;
    // A retained tessellation is taken whole: its vertices are what its shapes gave here.
    if (s.revision == 0)
      for (const auto& v : s.mesh->vertices)
        if (!v.pos.is_finite()) return;
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const auto count = static_cast<std::uint32_t>(s.mesh->vertices.size());
    // Only whole triangles whose indices are in range are taken over.
    const auto& idx = s.mesh->indices;
    // Large meshes (waveforms of thousands of columns) are appended with room made once,
    // growing geometrically, instead of index by index.
    std::uint32_t* t = append(m.indices, idx.size() - idx.size() % 3);
    make_room(m.vertices, count);
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
      if (idx[i] < count && idx[i + 1] < count && idx[i + 2] < count) {
        t[0] = base + idx[i], t[1] = base + idx[i + 1], t[2] = base + idx[i + 2];
        t += 3;
      }
    m.indices.resize(static_cast<std::size_t>(t - m.indices.data()));
    m.vertices.insert(m.vertices.end(), s.mesh->vertices.begin(), s.mesh->vertices.end());
  }
  void operator()(const TextShape& s) const {
    if (!s.pos.is_finite()) return;
    add_text(m, s, 1.0f);
  }
  void operator()(const ShadowShape& s) const {
    const Shadow& sh = s.shadow;
    if (!s.rect.is_finite() || !finite(s.corner_radius) || !sh.offset.is_finite() ||
        !finite(sh.blur) || !finite(sh.spread) || sh.color.is_transparent())
      return;
    Rect box = s.rect.translate(sh.offset).expand(sh.spread);
    if (box.min.x > box.max.x) box.min.x = box.max.x = s.rect.translate(sh.offset).center().x;
    if (box.min.y > box.max.y) box.min.y = box.max.y = s.rect.translate(sh.offset).center().y;
    const CornerRadius grown{s.corner_radius.nw + sh.spread, s.corner_radius.ne + sh.spread,
                             s.corner_radius.sw + sh.spread, s.corner_radius.se + sh.spread};
    const CornerRadius r = clamp_radius(grown, box);
    // A blur wider than the box would turn the inner edge inside out: limit it.
    float blur = std::clamp(sh.blur, 0.0f, std::min(box.width(), box.height()));
    blur = std::max(blur, c.feather);
    fill_rounded_rect(m, box, r, sh.color, blur, c);
  }
  void operator()(const CallbackShape&) const {}
};

TextureId texture_of(const Shape& s) {
  if (auto* t = std::get_if<TextShape>(&s)) return t->galley ? t->galley->texture : kDefaultTexture;
  if (auto* mm = std::get_if<MeshShape>(&s))
    return mm->mesh ? mm->mesh->texture_id : kDefaultTexture;
  return kDefaultTexture;
}

// A conservative bounding box for culling against the clip rectangle.
Rect bounds_of(const Shape& s, float feather) {
  struct B {
    float f;
    Rect operator()(const RectShape& r) const {
      return r.rect.expand(std::max(safe(r.stroke.width), 0.0f) + f);
    }
    Rect operator()(const CircleShape& c) const {
      const float e = safe(c.radius) + std::max(safe(c.stroke.width), 0.0f) + f;
      return {c.center - Vec2{e, e}, c.center + Vec2{e, e}};
    }
    Rect operator()(const LineSegmentShape& l) const {
      Rect r{l.a, l.a};
      return r.union_with({l.b, l.b}).expand(std::max(safe(l.stroke.width), 0.0f) * 4.0f + f);
    }
    Rect operator()(const PathShape& p) const {
      Rect r = Rect::nothing();
      for (Vec2 v : p.points) r = r.union_with({v, v});
      return r.expand(std::max(safe(p.stroke.width), 0.0f) * 4.0f + f);
    }
    Rect operator()(const MeshShape& m) const {
      Rect r = Rect::nothing();
      if (m.mesh)
        for (const auto& v : m.mesh->vertices) r = r.union_with({v.pos, v.pos});
      return r;
    }
    Rect operator()(const TextShape& t) const {
      if (!t.galley) return Rect::nothing();
      Rect r = Rect::from_min_size(t.pos, t.galley->size);
      for (const auto& g : t.galley->glyphs) r = r.union_with(g.rect.translate(t.pos));
      return r;
    }
    Rect operator()(const ShadowShape& s) const {
      return s.rect.translate(s.shadow.offset)
          .expand(std::max(safe(s.shadow.spread), 0.0f) + std::max(safe(s.shadow.blur), 0.0f) + f);
    }
    Rect operator()(const CallbackShape& c) const { return c.callback.rect; }
  };
  return std::visit(B{feather}, s);
}

// About how many vertices and indices a shape adds (more for round joins and caps and
// big corner radii; the mesh then grows as usual). Only used to size a mesh once.
struct MeshSize {
  std::size_t vertices = 0;
  std::size_t indices = 0;
};

MeshSize expected_size(const Shape& s) {
  struct E {
    MeshSize operator()(const PathShape& p) const {
      const std::size_t n = p.points.size();
      // Four rings along the stroke, two more along a closed fill.
      return p.closed ? MeshSize{6 * n, 36 * n} : MeshSize{4 * n + 8, 18 * n + 12};
    }
    MeshSize operator()(const LineSegmentShape&) const { return {16, 30}; }
    MeshSize operator()(const MeshShape& m) const {
      return m.mesh ? MeshSize{m.mesh->vertices.size(), m.mesh->indices.size()} : MeshSize{};
    }
    MeshSize operator()(const TextShape& t) const {
      const std::size_t g = t.galley ? t.galley->glyphs.size() : 0;
      return {4 * g, 6 * g};
    }
    MeshSize operator()(const CallbackShape&) const { return {}; }
    // Rectangles, circles and shadows: a few rings of a few chords per corner.
    MeshSize operator()(const RectShape&) const { return {64, 192}; }
    MeshSize operator()(const CircleShape&) const { return {64, 192}; }
    MeshSize operator()(const ShadowShape&) const { return {64, 192}; }
  };
  return std::visit(E{}, s);
}

Ctx make_ctx(float pixels_per_point, const TessellationOptions& options) {
  const float ppp =
      pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  float tol = options.arc_tolerance_px;
  if (!(tol > 0.001f) || !std::isfinite(tol)) tol = 0.1f;
  float feather = options.feathering_px;
  if (!(feather >= 0.0f) || !std::isfinite(feather)) feather = 1.0f;
  Ctx c;
  c.ppp = ppp;
  c.feather = options.feathering ? feather / ppp : 0.0f;
  c.arc_tolerance_px = tol;
  return c;
}

}  // namespace

void tessellate_shape(const Shape& shape, float pixels_per_point,
                      const TessellationOptions& options, Mesh& out) {
  const Ctx c = make_ctx(pixels_per_point, options);
  std::visit(Tess{c, out}, shape);
}

std::vector<ClippedPrimitive> tessellate_shapes(std::span<const ClippedShape> shapes,
                                                float pixels_per_point,
                                                const TessellationOptions& options) {
  const Ctx c = make_ctx(pixels_per_point, options);
  const float feather = c.feather;
  std::vector<ClippedPrimitive> out;
  Mesh* current = nullptr;
  Rect current_clip;
  std::size_t current_shapes = 0;  // shapes tessellated into the current mesh
  for (const ClippedShape& cs : shapes) {
    if (!cs.clip_rect.is_positive()) continue;
    if (!(cs.opacity > 0.0f)) continue;
    const auto* retained = std::get_if<MeshShape>(&cs.shape);
    if (retained && retained->revision == 0) retained = nullptr;
    // A retained tessellation was culled shape by shape when it was made.
    if (!retained && !bounds_of(cs.shape, feather).intersects(cs.clip_rect)) continue;
    if (auto* cb = std::get_if<CallbackShape>(&cs.shape)) {
      if (!cb->callback.rect.is_finite() || !cb->callback.callback) continue;
      out.push_back({cs.clip_rect, cb->callback});
      current = nullptr;
      continue;
    }
    const TextureId tex = texture_of(cs.shape);
    if (!current || !(current_clip == cs.clip_rect) || !(current->texture_id == tex)) {
      Mesh m;
      m.texture_id = tex;
      // The shapes that will share this mesh (those culled below included): room for
      // them at once rather than doubling through a frame's worth of vertices.
      MeshSize room;
      for (std::size_t j = static_cast<std::size_t>(&cs - shapes.data()); j < shapes.size(); ++j) {
        const ClippedShape& next = shapes[j];
        if (std::holds_alternative<CallbackShape>(next.shape)) break;
        if (next.clip_rect.is_positive() && next.opacity > 0.0f &&
            (!(next.clip_rect == cs.clip_rect) || !(texture_of(next.shape) == tex)))
          break;
        const MeshSize e = expected_size(next.shape);
        room.vertices += e.vertices;
        room.indices += e.indices;
      }
      m.vertices.reserve(room.vertices);
      m.indices.reserve(room.indices);
      out.push_back({cs.clip_rect, std::move(m)});
      current = &std::get<Mesh>(out.back().primitive);
      current_clip = cs.clip_rect;
      current_shapes = 0;
    }
    const std::size_t first = current->vertices.size();
    std::visit(Tess{c, *current}, cs.shape);
    if (cs.opacity < 1.0f)
      for (std::size_t i = first; i < current->vertices.size(); ++i)
        current->vertices[i].color = current->vertices[i].color.multiply(cs.opacity);
    // A mesh that begins with a retained tessellation says so, and how far it reaches.
    if (++current_shapes == 1) {
      ClippedPrimitive& p = out.back();
      const bool whole = retained && !(cs.opacity < 1.0f);
      p.revision = whole ? retained->revision : 0;
      p.retained_vertices = whole ? current->vertices.size() : 0;
      p.retained_indices = whole ? current->indices.size() : 0;
    }
  }
  std::erase_if(out, [](const ClippedPrimitive& p) {
    auto* m = std::get_if<Mesh>(&p.primitive);
    return m && m->is_empty();
  });
  return out;
}

}  // namespace ui
