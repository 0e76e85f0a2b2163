/*
 * Walks a mesh's index list three at a time, classifies each triangle by whether its uv and colour
 * vary, and passes it to the matching kernel from the table for the given SIMD level. One FillJob
 * is reused throughout: the clip is set once, load_triangle refills the geometry, and the
 * classification fills in the constant texel or colour. Two consecutive triangles that make up an
 * axis-aligned rectangle are drawn with one rectangle kernel. Triples with bad indices, non-finite
 * positions or empty bounds are skipped and the walk goes on.
 */
#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "color/kernel_table.h"
#include "raster/blend.h"
#include "raster/mesh_render.h"

namespace raster {
namespace {

bool finite(const PreparedVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

std::array<float, 4> colour_floats(std::uint32_t c) {
  return {static_cast<float>(c & 0xFFu) / 255.0f, static_cast<float>((c >> 8) & 0xFFu) / 255.0f,
          static_cast<float>((c >> 16) & 0xFFu) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

// The uniform colour times the constant texel, each byte through to_byte in f32.
std::uint32_t solid_of(std::uint32_t texel, std::uint32_t colour) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float t = static_cast<float>((texel >> shift) & 0xFFu) / 255.0f;
    const float c = static_cast<float>((colour >> shift) & 0xFFu) / 255.0f;
    out |= to_byte(t * c) << shift;
  }
  return out;
}

// Rounds outward, so a pixel the clip only partly covers stays in, then limits the result to the
// target. A clip from x = 2.3 to 7.1 on a target 5 wide gives 2 to 5; one from 8 to 9 collapses to
// 5 to 5, which render_mesh rejects as empty.
PixelClip pixel_clip(const ui::Rect& clip, const SurfaceBuffer& target) {
  const auto w = static_cast<std::int64_t>(target.width);
  const auto h = static_cast<std::int64_t>(target.height);
  auto into = [](std::int64_t v, std::int64_t hi) { return std::clamp<std::int64_t>(v, 0, hi); };
  return {into(base::saturating_floor<std::int64_t>(clip.min.x), w),
          into(base::saturating_floor<std::int64_t>(clip.min.y), h),
          into(base::saturating_ceil<std::int64_t>(clip.max.x), w),
          into(base::saturating_ceil<std::int64_t>(clip.max.y), h)};
}

// The size test comes first because it guards the three index reads after it. One or two leftover
// indices at the end of the list therefore count as invalid.
bool valid(const PreparedMesh& mesh, std::size_t i) {
  const std::size_t n = mesh.vertices.size();
  return i + 3 <= mesh.indices.size() && mesh.indices[i] < n && mesh.indices[i + 1] < n &&
         mesh.indices[i + 2] < n;
}

// Needs valid(mesh, i) to hold. The offset is added to copies, and the sum can overflow to
// infinity even for finite vertices, so finiteness is tested on the result.
std::array<PreparedVertex, 3> triangle_at(const PreparedMesh& mesh, std::size_t i, float tx,
                                          float ty) {
  std::array<PreparedVertex, 3> t{};
  for (int k = 0; k < 3; ++k) {
    t[k] = mesh.vertices[mesh.indices[i + k]];
    t[k].x += tx;
    t[k].y += ty;
  }
  return t;
}

}  // namespace

// Expects bmin and bmax to be the bounds of first. Every vertex must sit exactly on a corner of
// that box, with the smaller u on the left and the smaller v at the top, so a mirrored texture is
// refused and drawn as two triangles. A NaN uv fails as well, since it compares unequal to
// everything.
bool is_rect_pair(ui::Vec2 bmin, ui::Vec2 bmax, const std::array<PreparedVertex, 3>& first,
                  const std::array<PreparedVertex, 3>& second) {
  float min_u = first[0].u, max_u = first[0].u, min_v = first[0].v, max_v = first[0].v;
  for (const auto& p : first) {
    min_u = std::min(min_u, p.u);
    max_u = std::max(max_u, p.u);
    min_v = std::min(min_v, p.v);
    max_v = std::max(max_v, p.v);
  }
  const std::uint32_t c = first[0].color;
  auto corners = [&](const std::array<PreparedVertex, 3>& tri, unsigned& mask) {
    mask = 0;
    for (const auto& p : tri) {
      const bool right = p.x == bmax.x, bottom = p.y == bmax.y;
      if (!(right || p.x == bmin.x) || !(bottom || p.y == bmin.y)) return false;
      if (p.u != (right ? max_u : min_u) || p.v != (bottom ? max_v : min_v)) return false;
      if (p.color != c) return false;
      // Bit 0 is top left, 1 top right, 2 bottom left and 3 bottom right. Top left, top right and
      // bottom right give 0b1011; top left, bottom left and bottom right give 0b1101; they share
      // 0b1001, a diagonal.
      mask |= 1u << ((bottom ? 2 : 0) + (right ? 1 : 0));
    }
    // A repeated corner leaves fewer than three bits set, which marks a collapsed triangle.
    return std::popcount(mask) == 3;
  };
  unsigned a = 0, b = 0;
  if (!corners(first, a) || !corners(second, b)) return false;
  if ((a | b) != 0xFu) return false;
  const unsigned shared = a & b;
  // Sharing a side instead, such as 0b0011 for the top, means the triangles overlap and do not
  // tile the box.
  return shared == 0b1001u || shared == 0b0110u;  // top left + bottom right, or the other diagonal
}

namespace {

// The triangle's corners, bounds and plain colours into the job; false when it covers no
// area (its bounds are empty).
bool load_triangle(FillJob& job, const std::array<PreparedVertex, 3>& tri) {
  const float min_x = std::min({tri[0].x, tri[1].x, tri[2].x});
  const float max_x = std::max({tri[0].x, tri[1].x, tri[2].x});
  const float min_y = std::min({tri[0].y, tri[1].y, tri[2].y});
  const float max_y = std::max({tri[0].y, tri[1].y, tri[2].y});
  // This looks at the box alone, so three points on a slanted line still pass.
  if (!(max_x > min_x) || !(max_y > min_y)) return false;
  for (int v = 0; v < 3; ++v) {
    job.positions[v] = {tri[v].x, tri[v].y};
    job.uvs[v] = {tri[v].u, tri[v].v};
    job.colours[v] = colour_floats(tri[v].color);
  }
  job.bounds_min = {min_x, min_y};
  job.bounds_max = {max_x, max_y};
  // The job is reused, so these go back to white; otherwise the previous triangle's constant texel
  // or colour would carry over.
  job.texel = 0xFFFFFFFFu;
  job.vertex_colour = 0xFFFFFFFFu;
  job.solid_colour = 0xFFFFFFFFu;
  return true;
}

}  // namespace

void render_mesh(SubpixelPrecision precision, SimdLevel level, const TextureTable& textures,
                 const SurfaceBuffer& target, const ui::Rect& clip, const PreparedMesh& mesh,
                 float tx, float ty, bool specialise, bool pair_rects, MeshRenderTrace* trace) {
  const KernelTable& k = kernels_for(level);
  if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
  const auto found = textures.find(mesh.texture);
  if (found == textures.end()) return;
  const CpuTexture* texture = &found->second;

  FillJob job;
  job.clip = pixel_clip(clip, target);
  if (job.clip.x1 <= job.clip.x0 || job.clip.y1 <= job.clip.y0) return;

  // The enum value indexes both the trace counters and the kernel table, so their order must
  // follow the enum.
  auto triangle = [&](TriangleKind kind) {
    if (trace) trace->triangles[static_cast<int>(kind)] += 1;
    k.triangle[static_cast<int>(kind)](target, job, texture, precision);
  };
  auto rect = [&](RectKind kind) {
    if (trace) trace->rects[static_cast<int>(kind)] += 1;
    const bool blitted = k.rect[static_cast<int>(kind)](target, job, texture);
    if (trace && blitted) trace->blits += 1;
  };

  const std::size_t count = mesh.indices.size();
  std::size_t i = 0;
  while (i < count) {
    if (!valid(mesh, i)) {
      // Stepping by a whole triple keeps the following triangles aligned after a bad one.
      i += 3;
      continue;
    }
    const auto tri = triangle_at(mesh, i, tx, ty);
    if (!finite(tri[0]) || !finite(tri[1]) || !finite(tri[2])) {
      i += 3;
      continue;
    }
    if (!load_triangle(job, tri)) {
      i += 3;
      continue;
    }

    const bool uniform_uv = tri[0].u == tri[1].u && tri[0].u == tri[2].u && tri[0].v == tri[1].v &&
                            tri[0].v == tri[2].v;
    const bool uniform_colour = tri[0].color == tri[1].color && tri[0].color == tri[2].color;
    if (uniform_colour) job.vertex_colour = tri[0].color;

    // Without specialisation every remaining triangle takes the general kernel, and neither texel
    // sampling nor rectangle pairing is reached.
    if (!specialise) {
      triangle(TriangleKind::textured_gradient_blend);
      i += 3;
      continue;
    }

    bool textured = false;
    bool opaque = false;
    if (uniform_uv) {
      // With the same uv at all three corners a single sample stands for the whole triangle.
      job.texel = sample_texel(*texture, tri[0].u, tri[0].v);
      if (!uniform_colour) {
        // One corner with alpha 254 is enough to need blending, since the interpolated alpha then
        // falls below 255 inside the triangle.
        const bool all_opaque = (job.texel >> 24) == 255 && (tri[0].color >> 24) == 255 &&
                                (tri[1].color >> 24) == 255 && (tri[2].color >> 24) == 255;
        triangle(all_opaque ? TriangleKind::gradient_opaque : TriangleKind::gradient_blend);
        i += 3;
        continue;
      }
      job.solid_colour = solid_of(job.texel, tri[0].color);
      opaque = (job.solid_colour >> 24) == 255;
    } else {
      if (!uniform_colour) {
        triangle(TriangleKind::textured_gradient_blend);
        i += 3;
        continue;
      }
      textured = true;
    }

    // The second triangle needs no finiteness test: is_rect_pair accepts only coordinates equal to
    // the finite bounds of the first. It also demands equal colours and matching uvs, so the
    // constants already in the job hold for both halves.
    if (pair_rects && i + 6 <= count && valid(mesh, i + 3)) {
      const auto next = triangle_at(mesh, i + 3, tx, ty);
      if (is_rect_pair(job.bounds_min, job.bounds_max, tri, next)) {
        rect(textured ? RectKind::textured : opaque ? RectKind::opaque : RectKind::blend);
        // Both triangles are consumed here; advancing by three would blend the second half twice.
        i += 6;
        continue;
      }
    }
    triangle(textured ? TriangleKind::textured_blend
             : opaque ? TriangleKind::solid_opaque
                      : TriangleKind::solid_blend);
    i += 3;
  }
}

}  // namespace raster
