/*
 * Draws two loudness traces over a history whose newest entry sits at the right edge, with a grid,
 * a dashed reference line and an optional hover marker. paint thins and smooths long histories,
 * splits each trace into runs wherever a sampled entry is invalid, and hands the runs to
 * paint_trace_run for fill, line and end dot. index_at goes the other way, from a pointer position
 * to the nearest entry, and must keep the same mapping of index to x as paint.
 */
#include "ostrel/studio/analysis/loudness_graph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

// Values at or below -100 count as no reading, just like NaN and infinities; such entries leave
// gaps instead of plunging the trace to the bottom.
bool valid(float v) {
  return std::isfinite(v) && v > -100.0f;
}

float value_of(const LoudnessEntry& e, int trace) {
  return trace == 0 ? e.momentary : e.short_term;
}

}  // namespace

void LoudnessGraph::paint(const LoudnessGraph& graph, const ui::Painter& painter,
                          std::span<const LoudnessEntry> history, float reference_lufs,
                          std::optional<std::size_t> hover) {
  const ui::Rect r = graph.rect;
  const float w = r.width();
  const float h = r.height();
  if (!r.is_finite() || !(r.min.x < r.max.x && r.min.y < r.max.y) || !(w >= 8.0f) || !(h >= 8.0f))
    return;
  const ui::Painter p = painter.with_clip_rect(r.expand(3.0f));

  for (int i = 0; i <= 8; ++i) {
    const float x = r.min.x + static_cast<float>(i) / 8.0f * w;
    p.line_segment({x, r.min.y}, {x, r.max.y},
                   ui::Stroke{1.0f, scale_color(graph.grid, i % 4 == 0 ? 0.54f : 0.26f)});
  }
  // An unusable reference falls back to -18, so the vertical scale is always defined.
  const float t = std::isfinite(reference_lufs) && reference_lufs > -100.0f
                      ? std::clamp(reference_lufs, -60.0f, 0.0f)
                      : -18.0f;
  // The window runs from 8 below the reference to 6 above it and clamps beyond. With t = -18, the
  // bottom is -26 and the top is -12; the reference itself always lies 8/14 of the way up.
  const auto y_of = [&](float v) {
    return r.max.y - std::clamp((v - t + 8.0f) / 14.0f, 0.0f, 1.0f) * h;
  };
  const std::array<ui::Vec2, 2> reference{{{r.min.x, y_of(t)}, {r.max.x, y_of(t)}}};
  p.dashed_line(reference, ui::Stroke{1.0f, graph.grid}, 3.0f, 3.0f);

  const std::size_t count = history.size();
  if (count == 0) return;
  // A single entry would make the divisor zero; with 1 it simply lands on the right edge.
  const float c1 = count > 1 ? static_cast<float>(count - 1) : 1.0f;
  const auto x_of = [&](std::size_t i) {
    return r.max.x - static_cast<float>(count - 1 - i) * w / c1;
  };
  // Samples about one entry per unit of width: 2000 entries over 300 units give a step of 6. Until
  // there are two entries per unit the step is 1, the radius 0 and the values are drawn
  // unsmoothed.
  const std::size_t step = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::floor(static_cast<double>(count) / w)));
  const std::size_t radius = step == 1 ? 0 : step + 1;
  // Counting back from the end guarantees that the newest entry is sampled. With 2000 entries and
  // a step of 6 this is 1, and the samples run 1, 7, ... 1999.
  const std::size_t first = (count - 1) % step;  // the lowest sampled index

  std::vector<ui::Vec2> run;
  run.reserve((count - 1) / step + 1);
  for (int trace = 0; trace < 2; ++trace) {
    const ui::Color32 colour = trace == 0 ? graph.momentary : graph.short_term;
    const bool filled = trace == 0;
    run.clear();
    for (std::size_t s = first; s < count; s += step) {
      // Only sampled entries can break a run; an invalid one between two samples is merely left
      // out of the averages.
      if (!valid(value_of(history[s], trace))) {
        paint_trace_run(p, graph, run, colour, filled);
        run.clear();
        continue;
      }
      // Triangular window of radius `radius` over the valid neighbours.
      const std::size_t lo = s >= radius ? s - radius : 0;
      const std::size_t hi = std::min(count - 1, s + radius);
      double sum = 0.0, weights = 0.0;
      for (std::size_t k = lo; k <= hi; ++k) {
        const float v = value_of(history[k], trace);
        if (!valid(v)) continue;
        const std::size_t dist = k > s ? k - s : s - k;
        // The centre weighs radius + 1 and the farthest neighbour 1. The sample itself was found
        // valid above, so weights cannot be zero at the division.
        const double wk = static_cast<double>(radius + 1 - dist);
        sum += wk * v;
        weights += wk;
      }
      run.push_back({x_of(s), y_of(static_cast<float>(sum / weights))});
    }
    // Flushes the run still open at the end of the history; without it the part touching the
    // newest entry would be missing.
    paint_trace_run(p, graph, run, colour, filled);

    // Marks the entry's own value, not the smoothed one, so on a thinned history the dot can lie
    // off the line.
    if (hover && *hover < count && valid(value_of(history[*hover], trace))) {
      const float x = x_of(*hover);
      p.line_segment({x, r.min.y}, {x, r.max.y}, ui::Stroke{1.0f, scale_color(colour, 0.45f)});
      p.circle({x, y_of(value_of(history[*hover], trace))}, 3.0f, colour, ui::Stroke{});
    }
  }
}

// Rounds to the nearest entry, edges included: with 301 entries over 300 units, a point 150.4 from
// the left gives 150. A NaN coordinate fails the comparisons and yields nullopt, as does any point
// outside.
std::optional<std::size_t> LoudnessGraph::index_at(const LoudnessGraph& graph, float x, float y,
                                                   std::size_t count) {
  const ui::Rect r = graph.rect;
  if (count == 0 || !(r.min.x < r.max.x && r.min.y < r.max.y) ||
      !(r.min.x <= x && x <= r.max.x && r.min.y <= y && y <= r.max.y))
    return std::nullopt;
  const double pos = std::round(static_cast<double>(x - r.min.x) / r.width() *
                                static_cast<double>(count - 1));
  // These two checks come before the cast because converting a floating value outside the target's
  // range is undefined.
  if (!(pos > 0.0)) return 0;
  if (pos >= static_cast<double>(std::numeric_limits<std::size_t>::max()))
    return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(pos);
}

// Paints one unbroken stretch. A lone point has no line or fill, but still shows as a dot when it
// is at the right edge.
void LoudnessGraph::paint_trace_run(const ui::Painter& painter, const LoudnessGraph& graph,
                                    std::span<const ui::Vec2> points, ui::Color32 colour,
                                    bool filled) {
  if (points.empty()) return;
  const ui::Rect r = graph.rect;
  if (points.size() >= 2) {
    if (filled) {
      auto mesh = std::make_shared<ui::Mesh>();
      mesh->vertices.reserve(2 * points.size());
      mesh->indices.reserve(6 * (points.size() - 1));
      const ui::Color32 foot = scale_color(colour, 0.012f);
      for (std::size_t i = 0; i < points.size(); ++i) {
        const ui::Vec2 q = points[i];
        // The fill strengthens from 0.22 at the graph's left edge to 0.51 at the right, measured
        // over the whole rectangle so that separate runs match.
        mesh_strip_push(*mesh, i > 0, q, {q.x, r.max.y},
                        scale_color(colour, 0.22f + 0.29f * (q.x - r.min.x) / r.width()), foot);
      }
      painter.add(ui::MeshShape{std::move(mesh)});
    }
    const float width = filled ? 1.5f : 1.24f;
    const std::vector<ui::Vec2> line(points.begin(), points.end());
    painter.polyline(line, ui::Stroke{width + 3.6f, scale_color(colour, 0.11f)});
    painter.polyline(line, ui::Stroke{width, colour});
  }
  const ui::Vec2 last = points.back();
  // A run that ended earlier at a gap gets no dot, so the dot signals that the trace is current.
  if (last.x >= r.max.x - 0.5f) {
    painter.circle(last, 4.5f, scale_color(colour, 0.18f), ui::Stroke{});
    painter.circle(last, 1.95f, mix_colors(colour, ui::Color32::white(), 0.22f), ui::Stroke{});
  }
}

}  // namespace ostrel::studio
