/*
 * Draws a waveform envelope mirrored about a centre line on a decibel scale, with guide lines and
 * labels behind it. paint_envelope groups the whole clip's samples into buckets, takes each
 * visible bucket's peak and, when given, RMS level, and collects the bars in two meshes. The peak
 * mesh is painted first so the RMS bodies lie on top. The guide lines appear even when there is
 * nothing to plot.
 */
#include "ostrel/studio/waveform_preview/envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/saturate.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"
#include "ui/frame_output.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using ui::Color32;

constexpr float kFloorDb = 72.0f;

void add_quad(ui::Mesh& mesh, float x0, float x1, float y0, float y1, Color32 c) {
  // Index of this quad's first vertex, so that many quads can share one mesh.
  const auto i = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({{x0, y0}, {}, c});
  mesh.vertices.push_back({{x1, y0}, {}, c});
  mesh.vertices.push_back({{x0, y1}, {}, c});
  mesh.vertices.push_back({{x1, y1}, {}, c});
  mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 2, i + 2, i + 1, i + 3});
}

void paint_mesh(const ui::Painter& painter, std::shared_ptr<ui::Mesh> mesh) {
  if (!mesh->vertices.empty()) painter.add(ui::MeshShape{std::move(mesh)});
}

}  // namespace

void paint_envelope(const ui::Painter& painter, ui::Rect outer, ui::Rect content,
                    std::span<const float> samples, std::span<const float> rms_samples,
                    double window_start, double window_end, bool accent, const Theme& theme) {
  // Never below 1, so a very low content area still has a positive scale.
  const float half = std::max(content.height() * 0.5f - 3.0f, 1.0f);
  const float cy = content.center().y;
  // Maps 0 dB to the full half height and -72 dB to the centre; -24 dB gives two thirds. Louder or
  // quieter levels clamp, and minus infinity gives 0.
  auto offset = [half](float db) { return std::clamp(db / kFloorDb + 1.0f, 0.0f, 1.0f) * half; };

  const Color32 reference = mix_colors(theme.background, theme.border, 0.72f);
  for (float db : {0.0f, -24.0f, -48.0f}) {
    const float o = offset(db);
    for (float y : {cy - o, cy + o})
      painter.line_segment({content.min.x, y}, {content.max.x, y}, {1.0f, reference});
  }

  if (outer.width() >= 180.0f && outer.height() >= 64.0f) {
    ui::Context& ctx = painter.ctx();
    const ui::FontId font{10.0f, std::string(ui::kMonospaceFamily)};
    const float right = content.min.x - 5.0f;
    const bool all = outer.height() >= 105.0f;
    for (const auto& [db, text] : {std::pair{0.0f, "0"}, {-24.0f, "-24"}, {-48.0f, "-48"}}) {
      // Under 105 high, only the middle label is drawn.
      if (db != -24.0f && !all) continue;
      const LaidOutText label = layout_single_line(ctx, text, font);
      if (!label) continue;
      paint_laid_out_text(painter, {right - label->size.x, cy - offset(db) - label->size.y * 0.5f},
                          label, theme.text_muted);
    }
    if (const LaidOutText caption = layout_single_line(ctx, "dBFS", font))
      paint_laid_out_text(painter, {right - caption->size.x, content.max.y - caption->size.y},
                          caption, theme.text_muted);
  }

  const float w = content.width();
  const double span = window_end - window_start;
  // The window is in fractions of the clip. The negated comparisons also turn away NaN.
  if (samples.empty() || !(w > 1.0f) || !(span > 0.0) || !std::isfinite(span) ||
      !(window_start >= 0.0))
    return;
  const std::size_t n = samples.size();
  const bool with_rms = rms_samples.size() == n;
  // About one bucket per unit of width, but no more than there are samples, so none is empty. A
  // width of 400 showing a span of 0.25 gives 1600 buckets for the clip; a window from 0.5 to 0.75
  // then draws 800 up to 1200.
  const std::size_t buckets = std::min<std::size_t>(
      std::max<std::size_t>(base::saturating_ceil<std::size_t>(static_cast<double>(w) / span), 1),
      n);
  const double bd = static_cast<double>(buckets);
  const std::size_t first = base::saturating_floor<std::size_t>(window_start * bd);
  const std::size_t end = std::min(buckets, base::saturating_ceil<std::size_t>(window_end * bd));

  const Color32 base = accent ? theme.accent_text : theme.text_muted;
  const float peak_mix = with_rms && theme.dark ? 0.68f : (theme.dark ? 0.78f : 0.85f);
  const Color32 peak_fill = mix_colors(theme.background, base, peak_mix);
  const Color32 rms_fill =
      accent && theme.dark ? base : mix_colors(base, theme.text, theme.dark ? 0.25f : 0.6f);

  auto peaks = std::make_shared<ui::Mesh>();
  auto bodies = std::make_shared<ui::Mesh>();
  // A window that starts past the clip's end would otherwise wrap this unsigned difference.
  const std::size_t drawn = end > first ? end - first : 0;
  peaks->vertices.reserve(drawn * 4);
  peaks->indices.reserve(drawn * 6);
  if (with_rms) {
    bodies->vertices.reserve(drawn * 4);
    bodies->indices.reserve(drawn * 6);
  }
  auto bucket_x = [&](std::size_t k) {
    const double x = static_cast<double>(content.min.x) +
                     (static_cast<double>(k) / bd - window_start) * static_cast<double>(w) / span;
    // The outermost buckets may lie partly outside the window; the clamp cuts them at the
    // content's edges.
    return std::clamp(static_cast<float>(x), content.min.x, content.max.x);
  };
  for (std::size_t k = first; k < end; ++k) {
    // Each bucket ends where the next begins, so no sample is lost or counted twice: 10 samples in
    // 4 buckets split at 0, 2, 5, 7 and 10.
    const std::size_t a = k * n / buckets;
    const std::size_t b = (k + 1) * n / buckets;
    float largest = 0.0f;
    bool any = false;
    double squares = 0.0;
    for (std::size_t i = a; i < b; ++i) {
      const float x = samples[i];
      if (std::isfinite(x)) {
        largest = std::max(largest, std::fabs(x));
        any = true;
      }
      if (with_rms && std::isfinite(rms_samples[i]))
        squares += static_cast<double>(rms_samples[i]) * rms_samples[i];
    }
    const float peak_db = any && largest > 0.0f ? 20.0f * std::log10(largest)
                                                : -std::numeric_limits<float>::infinity();
    const float peak_offset = offset(peak_db);
    if (!(peak_offset > 0.0f)) continue;
    const float x0 = bucket_x(k);
    const float x1 = bucket_x(k + 1);
    add_quad(*peaks, x0, x1, cy - peak_offset, cy + peak_offset, peak_fill);
    if (with_rms && b > a) {
      const double mean = squares / static_cast<double>(b - a);
      // Ten times the log of the mean square equals twenty times the log of the RMS value.
      const float rms_db = mean > 0.0 ? static_cast<float>(10.0 * std::log10(mean))
                                      : -std::numeric_limits<float>::infinity();
      // Keeps the body from reaching beyond its own peak bar.
      const float body = std::min(offset(rms_db), peak_offset);
      if (body > 0.0f) add_quad(*bodies, x0, x1, cy - body, cy + body, rms_fill);
    }
  }
  paint_mesh(painter, std::move(peaks));
  paint_mesh(painter, std::move(bodies));
}

}  // namespace ostrel::studio
