/*
 * Draws a waveform as shaded columns in a single mesh and wraps it in a lane with regions, a
 * playhead and pointer seeking. Both public forms of paint_lane_columns turn their spans into
 * blocks through a small lambda and share paint_columns, which reduces blocks to pixel columns.
 * WaveformLane::show reserves its space, reads the pointer, paints from back to front and reports
 * a seek in its outcome without moving its own playhead. Meshes are recycled through a pool kept
 * in the context's memory.
 */
#include "ostrel/studio/waveform_preview/lane.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/saturate.h"
#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using ui::Color32;

// Upper bound on the columns of one lane, and so on its mesh. A lane wider than this in device
// pixels gets wider columns instead of more of them.
constexpr std::size_t kMaxColumns = 8192;

// One block's contribution: the extent above and below the centre line (magnitudes;
// not finite: ignored) and the value its RMS counts.
struct Block {
  float up = 0.0f;
  float down = 0.0f;
  float rms = 0.0f;
};

// Lane meshes of earlier frames, handed out again once nothing else holds them (the frame
// that drew them has been tessellated): a wide lane's mesh runs to megabytes, and a fresh
// allocation every frame costs more in page faults than building the columns.
struct LaneMeshPool {
  std::vector<std::shared_ptr<ui::Mesh>> meshes;
};
constexpr std::size_t kPooledMeshes = 16;

// A use count of 1 means that the pool is the sole owner, so the mesh can be overwritten. The
// returned copy raises the count, which keeps a second lane in the same frame from getting the
// same mesh. Clearing the vectors keeps their capacity. When the pool is full and all its meshes
// are in use, the fresh mesh is not pooled and dies with its last holder.
std::shared_ptr<ui::Mesh> lane_mesh(ui::Context& ctx) {
  LaneMeshPool& pool = ctx.memory().singleton<LaneMeshPool>();
  for (const std::shared_ptr<ui::Mesh>& m : pool.meshes) {
    if (m.use_count() != 1) continue;
    m->vertices.clear();
    m->indices.clear();
    m->texture_id = ui::kDefaultTexture;
    return m;
  }
  auto fresh = std::make_shared<ui::Mesh>();
  if (pool.meshes.size() < kPooledMeshes) pool.meshes.push_back(fresh);
  return fresh;
}

// The column mesh over n blocks read through `block(i)`; the one implementation behind
// both public forms.
template <class BlockAt>
void paint_columns(const LaneColourSet& played, const LaneColourSet& unplayed, double window_start,
                   double window_end, float playhead, const ui::Painter& painter, ui::Rect rect,
                   std::size_t n, BlockAt&& block) {
  const double length = window_end - window_start;
  // The window tests are written as negated comparisons so that NaN fails them too. A window end
  // beyond 1 is accepted; the column loop stops once the blocks run out.
  if (n == 0 || !rect.is_finite() || !rect.is_positive() || !rect.intersects(painter.clip_rect()) ||
      !(window_start >= 0.0) || !(length > 0.0) || !std::isfinite(length))
    return;

  const double ppp = painter.ctx().pixels_per_point();
  const auto x0 = base::saturating_cast<std::int64_t>(std::round(rect.min.x * ppp));
  const auto x1 = base::saturating_cast<std::int64_t>(std::round(rect.max.x * ppp));
  // Width in device pixels, at least 1, so a rect narrower than a pixel still gets a column and
  // the divisions below have a non-zero divisor.
  const std::int64_t g = std::max<std::int64_t>(x1 - x0, 1);
  const auto columns = static_cast<std::size_t>(std::min<std::int64_t>(g, kMaxColumns));
  // Left edge of column k, rounded to a whole device pixel and converted back to points. A
  // column's right edge is column_x(k + 1), the same value as its neighbour's left edge, so there
  // is neither gap nor overlap between them.
  auto column_x = [&](std::size_t k) {
    const double px =
        std::round(static_cast<double>(k) * static_cast<double>(g) / static_cast<double>(columns)) +
        static_cast<double>(x0);
    return static_cast<float>(px / ppp);
  };

  const float height = rect.height();
  const bool tall = height >= 52.0f;
  const float cy = (rect.min.y + rect.max.y) * 0.5f;
  const float half = height * 0.5f;
  const float body_mix = tall ? 0.26f : 0.5f;
  // Five rows are top, body, centre, body and bottom; a tall lane adds an edge row just outside
  // each body row. This must match the number of row() calls below, because the index loop relies
  // on it.
  const std::uint32_t rows = tall ? 7 : 5;

  const std::shared_ptr<ui::Mesh> mesh = lane_mesh(painter.ctx());
  mesh->vertices.reserve(columns * rows * 2);
  mesh->indices.reserve(columns * (rows - 1) * 6);

  const double nd = static_cast<double>(n);
  // f is the block position of the window's start and step the blocks per column. With 1000
  // blocks, a window of 0.25 to 0.75 and 100 columns, f is 250 and step is 5, so column 2 reads
  // blocks 260 to 264.
  const double f = window_start * nd;
  const double step = length * nd / static_cast<double>(columns);
  float previous_peak = 0.0f;
  for (std::size_t k = 0; k < columns; ++k) {
    // Conversions saturate: a negative or NaN index is 0, a huge one stops the columns.
    const auto first = base::saturating_floor<std::size_t>(static_cast<double>(k) * step + f);
    if (first >= n) break;
    // A column reads at least one block. With 10 blocks over 100 columns the step is 0.1, and
    // columns 0 to 9 all show block 0.
    const std::size_t end = std::max(
        std::min(base::saturating_floor<std::size_t>(static_cast<double>(k + 1) * step + f), n),
        first + 1);
    // Starting at zero also discards negative extents, which occur when a block lies wholly on one
    // side of the centre line.
    float up = 0.0f;
    float down = 0.0f;
    double sum = 0.0;
    for (std::size_t i = first; i < end; ++i) {
      const Block b = block(i);
      if (std::isfinite(b.up)) up = std::max(up, b.up);
      if (std::isfinite(b.down)) down = std::max(down, b.down);
      if (std::isfinite(b.rms)) {
        const double w = std::clamp(b.rms, 0.0f, 1.0f);
        sum += w * w;
      }
    }
    const float peak = std::min(std::max(up, down), 1.0f);
    // A nearly silent column adds no geometry. Resetting the previous peak makes the first audible
    // column after it count as a full rise.
    if (peak < 1e-4f) {
      previous_peak = 0.0f;
      continue;
    }
    // The divisor is the number of blocks read, so a block whose RMS was ignored counts as zero.
    // The cap on the next line keeps rms / peak within 0 to 1.
    float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(end - first)));
    if (!(rms <= peak)) rms = peak;

    // A column is played when its middle is at or before the playhead. With 100 columns and a
    // playhead of 0.5, columns 0 to 49 are played; at 0 none is.
    const LaneColourSet& set =
        static_cast<double>(k) + 0.5 <= static_cast<double>(playhead) * static_cast<double>(columns)
            ? played
            : unplayed;
    const float crest = std::clamp(1.0f - rms / peak, 0.0f, 1.0f);
    const float transient = std::max(2.0f * (peak - previous_peak), 0.0f);
    // Spiky or rising columns move towards the loud colour. A peak of 0.8 with RMS 0.2 after an
    // equal peak has crest 0.75 and weight 0.285; after a peak of 0.3 the transient alone is 1 and
    // the weight saturates.
    const float weight = std::clamp((crest - 0.6f) * 1.9f + transient, 0.0f, 1.0f);
    const Color32 p = mix_colors(set.quiet, set.loud, weight);
    const Color32 b = mix_colors(set.edge, set.centre, body_mix);
    previous_peak = peak;

    // The square root lifts quiet material: an extent of 0.25 reaches half of the available
    // height.
    const float top = std::sqrt(std::min(up, 1.0f)) * half;
    const float bottom = std::sqrt(std::min(down, 1.0f)) * half;
    const float body = std::sqrt(rms) * half * 0.88f;
    const float left = column_x(k);
    const float right = column_x(k + 1);
    const auto base_index = static_cast<std::uint32_t>(mesh->vertices.size());
    auto row = [&](float y, Color32 c) {
      mesh->vertices.push_back({{left, y}, {}, c});
      mesh->vertices.push_back({{right, y}, {}, c});
    };
    // Rows must be pushed from top to bottom. The body is limited to the outline on each side, so
    // on a lopsided column the rows coincide there and their strip has no height.
    row(cy - top, p);
    if (tall) row(cy - std::min(top, body + 1.0f), set.edge);
    row(cy - std::min(top, body), b);
    row(cy, set.centre);
    row(cy + std::min(bottom, body), b);
    if (tall) row(cy + std::min(bottom, body + 1.0f), set.edge);
    row(cy + bottom, p);
    // Strip r joins row r to row r + 1 with two triangles that share the diagonal from upper right
    // to lower left.
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
      const std::uint32_t ul = base_index + 2 * r;
      const std::uint32_t ur = ul + 1;
      const std::uint32_t ll = ul + 2;
      const std::uint32_t lr = ul + 3;
      mesh->indices.insert(mesh->indices.end(), {ul, ur, ll, ll, ur, lr});
    }
  }
  // A silent window leaves the mesh empty. Nothing is added then, and a pooled mesh is free again
  // on return.
  if (!mesh->vertices.empty() && !mesh->indices.empty()) painter.add(ui::MeshShape{mesh});
}

// std::clamp would pass NaN through, hence the separate test; infinities end up at 0 or 1.
float clamp_fraction(float x) {
  return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

LaneColourSet lane_colour_set(Color32 base) {
  // Filled by position, so the order of the members in LaneColourSet matters here.
  return {scale_color(base, 0.5f), base, base, base};
}

void paint_lane_columns(const LaneColourSet& played, const LaneColourSet& unplayed,
                        double window_start, double window_end, float playhead,
                        const ui::Painter& painter, ui::Rect rect, std::size_t n,
                        std::span<const float> peaks, std::span<const float> rms) {
  n = std::min(n, peaks.size());
  paint_columns(played, unplayed, window_start, window_end, playhead, painter, rect, n,
                [&](std::size_t i) {
                  // A single magnitude serves both sides, giving a symmetric column. Blocks past
                  // the end of the RMS span fall back to the peak.
                  const float a = std::fabs(peaks[i]);
                  return Block{a, a, i < rms.size() ? rms[i] : a};
                });
}

void paint_lane_columns(const LaneColourSet& played, const LaneColourSet& unplayed,
                        double window_start, double window_end, float playhead,
                        const ui::Painter& painter, ui::Rect rect, const LaneExtents& extents) {
  const std::size_t n = std::min(extents.minima.size(), extents.maxima.size());
  paint_columns(
      played, unplayed, window_start, window_end, playhead, painter, rect, n, [&](std::size_t i) {
        const float lo = extents.minima[i];
        const float hi = extents.maxima[i];
        const float r =
            i < extents.rms.size() ? extents.rms[i] : std::max(std::fabs(lo), std::fabs(hi));
        // The minimum is negated to become a magnitude below the centre line. A block from 0.1 to
        // 0.5 yields up 0.5 and down -0.1, and paint_columns drops the latter.
        return Block{hi, -lo, r};
      });
}

LaneOutcome WaveformLane::show(ui::Ui& ui, float width, float height) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  // Written so that NaN, like a size below 1, becomes 1.
  const float w = width >= 1.0f ? width : 1.0f;
  const float h = height >= 1.0f ? height : 1.0f;
  const ui::Rect rect = ui.allocate_space({w, h});
  LaneOutcome out;
  out.response =
      ui.interact(rect, id_, interactive_ ? ui::Sense::click_and_drag() : ui::Sense::hover());
  const ui::Response& response = out.response;
  const bool enabled = ui.is_enabled() && interactive_;
  const float shown_playhead = clamp_fraction(playhead_);
  response.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::slider;
    info.enabled = enabled;
    info.label = label_;
    info.value = shown_playhead;
    return info;
  });

  const ui::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.clip_rect()));
  // The two insets together take at most 48 percent of a side, so the inner rect keeps a positive
  // size. From a height of 17 the vertical inset is the full 4 points, which leaves room for the
  // region brackets 2 points below the inner rect.
  const float dx = std::min(0.24f * w, 2.0f);
  const float dy = std::min(0.24f * h, 4.0f);
  const ui::Rect inner{{rect.min.x + dx, rect.min.y + dy}, {rect.max.x - dx, rect.max.y - dy}};
  out.inner = inner;
  const float cy = inner.center().y;
  painter.line_segment({inner.min.x, cy}, {inner.max.x, cy}, {1.0f, theme.border});

  for (const LaneRegion& region : regions_) {
    // Empty, reversed and non-finite regions are skipped; the others are cut to the lane.
    if (!std::isfinite(region.start) || !std::isfinite(region.end) || !(region.start < region.end))
      continue;
    const float x0 = inner.min.x + std::clamp(region.start, 0.0f, 1.0f) * inner.width();
    const float x1 = inner.min.x + std::clamp(region.end, 0.0f, 1.0f) * inner.width();
    ui::Stroke stroke{1.0f, scale_color(region.colour, 0.75f)};
    if (region.highlighted) {
      painter.rect_filled({{x0, inner.min.y}, {x1, inner.max.y}}, {},
                          scale_color(region.colour, 0.15f));
      stroke = {2.0f, region.colour};
    }
    const float y = inner.max.y + 2.0f;
    painter.line_segment({x0, y}, {x1, y}, stroke);
    painter.line_segment({x0, inner.max.y - 1.0f}, {x0, y}, stroke);
    painter.line_segment({x1, inner.max.y - 1.0f}, {x1, y}, stroke);
  }

  const auto [played, unplayed] =
      colours_
          ? *colours_
          : std::pair{lane_colour_set(theme.accent),
                      lane_colour_set(scale_color(theme.text_muted, theme.dark ? 0.84f : 0.73f))};
  paint_lane_columns(played, unplayed, 0.0, 1.0, shown_playhead, painter, inner, peaks_.size(),
                     peaks_, rms_);

  // Painted after the columns so that the playhead stays visible on top of them, a wide faint line
  // first and the sharp one over it.
  const float px = inner.min.x + shown_playhead * inner.width();
  painter.line_segment({px, inner.min.y}, {px, inner.max.y},
                       {4.0f, scale_color(theme.text, 0.12f)});
  painter.line_segment({px, inner.min.y}, {px, inner.max.y}, {1.25f, theme.text});
  painter.rect_filled({{px - 2.5f, inner.min.y}, {px + 2.5f, inner.min.y + 2.0f}}, {}, theme.text);

  if (interactive_ && response.hovered) {
    if (std::optional<ui::Vec2> pos = ctx.pointer_hover_pos()) {
      // The hover position has to be taken back through the layer's transform before it can be
      // compared with the lane's own coordinates.
      const ui::Vec2 local = ctx.layer_transform(response.layer).invert(*pos);
      const float x = std::clamp(local.x, inner.min.x, inner.max.x);
      painter.line_segment({x, inner.min.y}, {x, inner.max.y},
                           {1.0f, scale_color(theme.text, 0.65f)});
    }
    ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  }
  if (interactive_ &&
      (response.clicked_primary || response.dragged_by(ui::PointerButton::primary)) &&
      response.interact_pointer_pos) {
    const float span = inner.max.x - inner.min.x;
    out.seek_requested = true;
    // A drag beyond either end keeps seeking to that end. With an inner rect from 2 to 102, a
    // pointer at x 52 gives 0.5.
    out.seek_fraction =
        span > 0.0f ? clamp_fraction((response.interact_pointer_pos->x - inner.min.x) / span)
                    : 0.0f;
  }
  return out;
}

}  // namespace ostrel::studio
