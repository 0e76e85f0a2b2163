/*
 * Paints two kinds of level display, a segmented bar and a dial with a needle. The bar rests on
 * meter_law, which turns decibels into a fraction of the height and favours the upper range;
 * meter_level_y applies the same law to a rectangle so that marks placed with it line up with the
 * bar. The dial does not use that law: it maps 0 to 20 linearly onto an angle. Both painters keep
 * no state and build their geometry anew on each call.
 */
#include "ostrel/studio/analysis/level_meters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/fonts.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

// Heights of the -1 dB and -5 dB marks as fractions of the meter (meter_law of each).
constexpr float kOverHeight = 0.976416f;
// Checked by hand: -5 dB gives (55 / 60)^1.42 = 0.8838. Both constants must be recomputed if the
// floor or the exponent in meter_law changes, or the colour zones drift away from the levels they
// stand for.
constexpr float kWarnHeight = 0.883772f;

}  // namespace

// Maps -60 dB and below to 0, and 0 dB and above to 1. The exponent squeezes the quiet end: -30 dB
// is halfway in decibels but lands at 0.5^1.42, about 0.37 of the height. Non-finite input,
// including positive infinity, reads as empty.
float meter_law(float level_db) {
  if (!std::isfinite(level_db)) return 0.0f;
  return std::pow(std::clamp((level_db + 60.0f) / 60.0f, 0.0f, 1.0f), 1.42f);
}

// Screen y grows downwards, so the level is subtracted from the bottom edge.
float meter_level_y(ui::Rect rect, float level_db) {
  return rect.max.y - (rect.max.y - rect.min.y) * meter_law(level_db);
}

void SegmentMeter::paint(const SegmentMeter& meter, const ui::Painter& painter, float average_db,
                         float peak_db, ui::Color32 base) {
  const ui::Rect r = meter.rect;
  const float w = r.width();
  const float h = r.height();
  // Written as negated comparisons so that a NaN size is refused too.
  if (!r.is_finite() || !(h >= 12.0f) || !(w >= 4.0f)) return;
  const ui::Painter p = painter.with_clip_rect(r.expand(2.0f));
  p.rect_filled(r, ui::CornerRadius{}, rgb_hex(0x040709));

  // About one segment per 4 units: a height of 100 gives 25 segments with a pitch of 4. The limits
  // keep a short meter at 4 segments and bound the mesh of a tall one.
  const int n = std::clamp(static_cast<int>(std::lround(h / 4.0f)), 4, 128);
  const float pitch = h / static_cast<float>(n);
  // Leaves a gap of 0.85 units between segments; once the pitch passes about 10.6 the second term
  // wins and the gap grows as 8% of the pitch.
  const float half = std::min((pitch - 0.85f) * 0.5f, 0.46f * pitch);
  const float yp = r.max.y - meter_law(peak_db) * h;
  const float ya = r.max.y - meter_law(average_db) * h;
  // The lower on screen of the two levels. If the average exceeds the peak this equals yp, and no
  // faint band appears between them.
  const float low = std::max(yp, ya);
  const bool live = std::isfinite(peak_db) && peak_db > -60.0f;
  const float over_y = r.max.y - kOverHeight * h;
  const float warn_y = r.max.y - kWarnHeight * h;

  constexpr std::array<float, 4> kStopX{0.0f, 0.15f, 0.72f, 1.0f};
  constexpr std::array<float, 4> kStopOpacity{0.64f, 0.95f, 1.0f, 0.67f};
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(8 * static_cast<std::size_t>(n));
  mesh->indices.reserve(18 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float yc = r.max.y - (static_cast<float>(i) + 0.5f) * pitch;
    ui::Color32 zone;
    // Zones go by the segment's centre and do not depend on the current level, so a colour never
    // shifts along the bar as the signal moves.
    if (yc <= over_y)
      zone = meter.over;
    else if (yc <= warn_y)
      zone = meter.warn;
    else
      zone = mix(base, meter.safe, std::min(1.4f * (r.max.y - yc) / h, 1.0f));
    float lit = 0.0f;
    // Segments up to the average are fully lit, and those between average and peak faintly. At
    // height 100 with the average at -30 dB and the peak at -5 dB, centres up to 34 are bright, 38
    // to 86 are faint and the rest stay off.
    if (live && !(yc < yp)) lit = yc < low ? 0.25f : 0.98f;
    const ui::Color32 colour = mix(meter.off, zone, lit);
    const auto first = static_cast<std::uint32_t>(mesh->vertices.size());
    // Four stops across the width with a top and a bottom vertex make 8 vertices and 3 quads,
    // hence the 8 and 18 reserved per segment.
    for (int s = 0; s < 4; ++s) {
      const float x = r.min.x + kStopX[s] * w;
      const ui::Color32 top = scale_color(colour, kStopOpacity[s]);
      mesh->vertices.push_back({{x, yc - half}, {}, top});
      mesh->vertices.push_back({{x, yc + half}, {}, scale_color(top, 0.86f)});
    }
    for (std::uint32_t s = 0; s < 3; ++s) {
      const std::uint32_t a = first + 2 * s;
      for (std::uint32_t idx : {a, a + 1, a + 2, a + 2, a + 1, a + 3}) mesh->indices.push_back(idx);
    }
  }
  p.add(ui::MeshShape{std::move(mesh)});

  if (!live) return;
  // Compares decibels directly, so the marker's colour follows the exact peak and not the segment
  // it falls in.
  const ui::Color32 c = peak_db > -1.0f ? meter.over : (peak_db > -5.0f ? meter.warn : meter.safe);
  const ui::Vec2 a{r.min.x + 0.5f, yp};
  const ui::Vec2 b{r.max.x - 0.5f, yp};
  // Wide faint strokes under the solid one form a glow; the clip's 2 extra units keep the solid
  // line whole when the peak sits at the top edge.
  p.line_segment(a, b, ui::Stroke{6.0f, scale_color(c, 0.14f)});
  p.line_segment(a, b, ui::Stroke{3.0f, scale_color(c, 0.29f)});
  p.line_segment(a, b, ui::Stroke{1.65f, c});
}

// Draws the dial in layers: face, sheen, scale, needle, then the hub over the needle's foot. The
// scale reads from right to left, so 0 rests at the right end and 20 at the left.
void paint_needle_meter(const ui::Painter& painter, ui::Rect rect, float value, bool lit) {
  if (!rect.is_finite()) return;  // NaN geometry must never reach the tessellator
  constexpr float kPi = std::numbers::pi_v<float>;
  const ui::Color32 red = rgb_hex(0xAD301E);
  const ui::Color32 dark = rgb_hex(0x3E3021);
  const float wf = std::min(rect.width(), 206.0f);
  // Keeps the face no taller than 0.6 of the available width; it is then centred in whatever room
  // remains.
  const float hf = std::min(rect.height(), 0.6f * rect.width());
  const ui::Vec2 centre = rect.center();
  const ui::Rect face{{centre.x - wf * 0.5f, centre.y - hf * 0.5f},
                      {centre.x + wf * 0.5f, centre.y + hf * 0.5f}};
  AnalysisPanel::paint_well(painter, face, lit ? rgb_hex(0xFFEDB8) : rgb_hex(0xB8AD95));
  const std::array<GradientStop, 4> sheen{{
      {0.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 80)},
      {0.3f, ui::Color32::transparent()},
      {0.66f, ui::Color32::from_rgba_premultiplied(46, 46, 46, 46)},
      {1.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 52)},
  }};
  paint_gradient_rect(painter, face, false, sheen);

  const ui::Vec2 pivot{centre.x, face.max.y - 0.06f * hf};
  const float big_r = std::min(0.64f * wf, 0.74f * hf);
  // Point at position t along the scale and at f times the radius. t = 0 is about -128 degrees,
  // 0.5 straight up and 1 about -52 degrees; negative angles point up because y grows downwards.
  const auto at = [&](float t, float f) {
    const float angle = (0.42f * t - 0.71f) * kPi;
    return pivot + ui::Vec2{std::cos(angle), std::sin(angle)} * (f * big_r);
  };
  const float arc_width = std::max(hf / 46.0f, 0.9f);
  const auto arc = [&](int k0, int k1, ui::Color32 c) {
    std::vector<ui::Vec2> pts;
    for (int k = k0; k <= k1; ++k) pts.push_back(at(static_cast<float>(k) / 40.0f, 0.86f));
    painter.polyline(std::move(pts), ui::Stroke{arc_width, c});
  };
  // The red quarter covers t from 0 to 0.25, which is the labels 20 to 15. Both arcs include step
  // 10, so they meet without a gap.
  arc(0, 10, red);
  arc(10, 40, dark);
  for (int c = 0; c <= 20; ++c) {
    const bool major = c % 5 == 0;
    const float t = static_cast<float>(c) / 20.0f;
    painter.line_segment(at(t, 0.86f), at(t, major ? 0.72f : 0.79f),
                         ui::Stroke{major ? 1.2f : 0.7f, c < 5 ? red : dark});
  }
  // On a smaller face the fixed-size numbers would crowd the scale, so only the ticks remain.
  if (hf >= 49.0f) {
    const ui::FontId mono{9.0f, std::string(ui::kMonospaceFamily)};
    for (int c = 0; c <= 20; c += 5) {
      const ui::Vec2 q = at(static_cast<float>(c) / 20.0f, 1.0f);
      fit_text_in_rect(painter, {{q.x - 9.5f, q.y - 6.0f}, {q.x + 9.5f, q.y + 6.0f}},
                       std::to_string(20 - c), mono, dark);
    }
  }
  const float d = std::isfinite(value) ? std::clamp(value / 20.0f, 0.0f, 1.0f) : 0.0f;
  // Reversed to match the labels: a value of 5 gives d = 0.25 and t = 0.75, where the label is 20
  // - 15 = 5. A non-finite value rests at 0.
  const ui::Vec2 tip = at(1.0f - d, 0.93f);
  painter.line_segment(pivot, tip + ui::Vec2{2.0f, 1.5f},
                       ui::Stroke{1.8f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 47)});
  painter.line_segment(pivot, tip, ui::Stroke{1.5f, red});
  // The half height equals the pivot's distance from the lower edge, so the block ends exactly at
  // the bottom of the face.
  const ui::Vec2 hub{0.18f * wf, 0.06f * hf};
  painter.rect_filled({pivot - hub, pivot + hub}, ui::CornerRadius::same(1.0f), dark);
  painter.circle(pivot, std::max(0.078f * hf, 2.0f), rgb_hex(0x282420), ui::Stroke{});
  painter.circle(pivot - ui::Vec2{0.5f, 1.0f}, 1.6f, rgb_hex(0xA79E93), ui::Stroke{});
}

}  // namespace ostrel::studio
