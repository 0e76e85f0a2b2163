// The plates' instruments (the limiter's bar, the Overview's ribbon) and the emblems.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "nattle/components/copy.h"
#include "nattle/views/scale.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/instrument/reels.h"
#include "ostrel/studio/instrument/texture.h"
#include "plate_parts.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;

constexpr float kWellShare = 0.4f, kWellMaxHeight = 68.0f, kWellSideRoom = 20.0f;
constexpr float kBarInset = 6.0f, kSegmentHeight = 9.0f;
constexpr float kCompactLimitBelow = 105.0f;
constexpr float kCaptionSideRoom = 3.0f;
constexpr ui::Color32 kSegmentOrange = rgb_hex(0xFF8E39);
constexpr ui::Color32 kSegmentOff = rgb_hex(0x30362C);

constexpr float kDesignSquare = 627.0f;
constexpr int kOutlinePoints = 120;
// Places across the emblem square, 0 at its left edge and 1 at its right, where emblem_colour
// reaches its six colours in turn. They must rise strictly, because the gaps between neighbours
// are divisors.
constexpr std::array<float, 6> kEmblemStops = {0.0f, 0.095f, 0.65f, 0.78f, 0.915f, 1.0f};

// The emblem outlines in design units, each seen whole from the square's centre.
float emblem_radius(unsigned variant, float angle) {
  switch (variant) {
    case 1:  // a ripple of six crests
      // The radius swings between 188 and 276, inside the half square of 313.5.
      return 232.0f + 44.0f * std::cos(6.0f * angle);
    case 2: {  // a flame: wide below, drawn to a point above
      const float up = -std::sin(angle);
      // The cube keeps the lift close to the top: straight up gives 210 + 90 = 300, 45 degrees up
      // about 242, sideways 210 and straight down 185.
      return 210.0f + 90.0f * std::max(up, 0.0f) * std::max(up, 0.0f) * std::max(up, 0.0f) -
             25.0f * std::max(-up, 0.0f);
    }
    default: {  // two overlapping discs, left and right
      constexpr float kOffset = 95.0f, kRadius = 200.0f;
      const float c = std::cos(angle), s = std::sin(angle);
      // Half the chord that the ray's line cuts from a disc shifted by kOffset; the root stays
      // real because kOffset is smaller than kRadius. Adding the shift's projection gives the
      // distance to the farther rim: 95 + 200 = 295 at angle 0, about 176 straight up, which forms
      // the waist.
      const float reach = std::sqrt(kRadius * kRadius - kOffset * kOffset * s * s);
      return std::max(kOffset * c, -kOffset * c) + reach;
    }
  }
}

// Finds the first stop at or above t and mixes the two colours around it. With t = 0.3725, halfway
// from 0.095 to 0.65, the result is an even mix of highlight and accent. Values below 0 clamp to
// the first accent, values above 1 fall through to ink.
ui::Color32 emblem_colour(const SectionStyle& style, float t) {
  const std::array<ui::Color32, 6> colours = {style.accent,    style.highlight, style.accent,
                                              style.highlight, style.accent,    style.ink};
  for (std::size_t k = 1; k < kEmblemStops.size(); ++k) {
    if (t <= kEmblemStops[k]) {
      const float f = (t - kEmblemStops[k - 1]) / (kEmblemStops[k] - kEmblemStops[k - 1]);
      return ostrel::studio::mix(colours[k - 1], colours[k], std::clamp(f, 0.0f, 1.0f));
    }
  }
  return colours.back();
}

// Splits the bar into equal steps and leaves a one-point gap after a segment unless that would
// make it thinner than a point. A 100-point bar gets 20 steps of 5, so segments are 4 wide. They
// fill just the bottom 9 points, leaving the room above to the readout.
void paint_limiter_bar(const ui::Painter& painter, ui::Rect bar, float reduction,
                       const SectionStyle& style) {
  const unsigned n = limiter_segment_count(bar.width());
  const float step = bar.width() / static_cast<float>(n);
  const float width = std::max(step - 1.0f, 1.0f);
  for (unsigned i = 0; i < n; ++i) {
    const LimiterSegment seg = limiter_segment(i, n, reduction);
    const ui::Color32 c = !seg.lit ? kSegmentOff : seg.orange ? kSegmentOrange : style.highlight;
    const float x = bar.min.x + step * static_cast<float>(i);
    painter.rect_filled({{x, bar.max.y - kSegmentHeight}, {x + width, bar.max.y}}, {}, c);
  }
}

}  // namespace

// Approximates the ellipse by 96 corners. The loop stops one step short of the full turn, so the
// first corner is not pushed twice.
void paint_ellipse(const ui::Painter& painter, ui::Vec2 centre, ui::Vec2 radii, ui::Stroke stroke) {
  constexpr int kPoints = 96;
  std::vector<ui::Vec2> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kPoints;
    points.push_back({centre.x + radii.x * std::cos(a), centre.y + radii.y * std::sin(a)});
  }
  painter.polygon(std::move(points), ui::Color32::transparent(), stroke);
}

// Fills the outline as a triangle fan around its centre. The bold form is centred at 96 percent of
// the shorter side; the other starts at the left edge and may be taller than rect: in 100 by 60
// the square is 74.4. Variants outside 1 to 3 draw nothing, so the default branch of emblem_radius
// serves variant 3 here.
void paint_stage_emblem(ui::Ui& ui, ui::Rect rect, unsigned variant, bool bold) {
  if (!rect.is_positive() || variant < 1 || variant > 3) return;
  const float side = bold ? 0.96f * std::min(rect.width(), rect.height())
                          : std::min(1.24f * rect.height(), rect.width());
  const ui::Vec2 c = bold ? rect.center() : ui::Vec2{rect.min.x + side * 0.5f, rect.center().y};
  const float scale = side / kDesignSquare;
  const RowSection owner = variant == 1   ? RowSection::Contour
                           : variant == 2 ? RowSection::Colour
                                          : RowSection::Image;
  const SectionStyle& style = section_style(owner);
  auto mesh = std::make_shared<ui::Mesh>();
  // The colour depends on x alone, so the gradient runs from left to right across the shape.
  auto vertex = [&](ui::Vec2 p) {
    const float t = (p.x - (c.x - side * 0.5f)) / side;
    mesh->vertices.push_back({p, {}, emblem_colour(style, t)});
  };
  vertex(c);
  for (int i = 0; i < kOutlinePoints; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kOutlinePoints;
    const float r = emblem_radius(variant, a) * scale;
    vertex({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    // Vertex 0 is the centre and the rim takes 1 to 120, so rim point i has index i + 1. The last
    // triangle returns to index 1 to close the outline.
    const auto next = static_cast<std::uint32_t>(i + 1 < kOutlinePoints ? i + 2 : 1);
    mesh->indices.insert(mesh->indices.end(), {0u, static_cast<std::uint32_t>(i + 1), next});
  }
  ui.painter().add(ui::MeshShape{std::move(mesh)});
}

void paint_limit(const PlateParts& parts) {
  ostrel::studio::paint_surface_texture(1, parts.painter, parts.layout.row);
  const ui::Rect r = parts.layout.picture;
  if (!r.is_positive()) return;
  const ui::Painter painter = parts.painter.with_clip_rect(parts.painter.clip_rect().intersect(r));
  painter.rect_filled(r, {}, parts.style.accent);
  // A picture 100 high gets a well of 40; from 170 on the cap of 68 holds. The well is centred,
  // with half of kWellSideRoom left on either side.
  const float well_h = std::min(kWellShare * r.height(), kWellMaxHeight);
  const ui::Rect well{{r.min.x + kWellSideRoom * 0.5f, r.center().y - well_h * 0.5f},
                      {r.max.x - kWellSideRoom * 0.5f, r.center().y + well_h * 0.5f}};
  const std::string name(components::localized_section_name(
      components::nattle_catalog(parts.model.language), static_cast<unsigned>(RowSection::Limit)));
  // The cap sits on the accent fill, so it takes the plate colour.
  ostrel::studio::paint_nameplate(
      parts.ui, {std::string(parts.style.title_font), parts.style.plate},
      {r.min, {r.max.x, well.min.y}}, name, r.width() < kCompactLimitBelow);
  ostrel::studio::AnalysisPanel::paint_well(painter, well, rgb_hex(0x131812));
  // Reduction counts upward from 0 here: the readout negates it, while the bar takes it as it is.
  const float reduction = parts.model.meters.limiter_reduction;
  const float size = std::clamp(well.width() / 5.8f, 9.0f, 20.0f);
  painter.text({well.center().x, well.min.y + well.height() * 0.3f}, ui::Align2::center_center(),
               components::format_db_value(parts.model.language, -reduction) + " dB",
               ui::FontId{size, "proportional"}, parts.style.highlight);
  const ui::Rect bar{{well.min.x + kBarInset, well.min.y + kBarInset},
                     {well.max.x - kBarInset, well.max.y - kBarInset}};
  paint_limiter_bar(painter, bar, reduction, parts.style);
  // Shrunk to the picture's width where the words are long (Spanish at the smallest size).
  const ui::Rect caption{{r.min.x + kCaptionSideRoom, well.max.y + 4.0f},
                         {r.max.x - kCaptionSideRoom, std::min(well.max.y + 18.0f, r.max.y)}};
  ostrel::studio::fit_text_in_rect(
      painter, caption, components::nattle_text(parts.model.language, "plot.gain_reduction"),
      ui::FontId{11.0f, "proportional"}, rgb_hex(0x161C1E));
}

void paint_overview(const PlateParts& parts) {
  const ControlRowLayout& l = parts.layout;
  const ui::Painter& painter = parts.painter;
  const ostrel::studio::GradientStop stops[] = {
      {0.0f, rgb_hex(0x275D78)}, {0.6f, rgb_hex(0x194663)}, {1.0f, rgb_hex(0x102F48)}};
  ostrel::studio::paint_gradient_rect(painter, l.row, false, stops);
  // The ground from the last slot to the row's right end is laid before the texture, so the grain
  // covers it too.
  if (!l.slots.empty()) {
    painter.rect_filled({{l.slots.back().rect.min.x, l.row.min.y}, l.row.max}, {},
                        rgb_hex(0x142C3B));
  }
  ostrel::studio::paint_surface_texture(0, painter, l.row);
  if (l.picture.is_positive()) {
    painter.rect_filled(l.picture, {}, rgb_hex(0x143248));
    const RibbonState ribbon = overview_ribbon(parts.model);
    // Without live levels both reels get 0, whatever the meters still hold.
    const auto [upper, lower] =
        ribbon.levels
            ? level_fraction_pair({parts.model.meters.output_left, parts.model.meters.output_right})
            : std::pair{0.0f, 0.0f};
    ostrel::studio::paint_tape_reels({ribbon.running, ribbon.duration, ribbon.position}, painter,
                                     l.picture, rgb_hex(0xFF9D36), upper, lower);
    const float x = l.picture.max.x - 0.5f;
    painter.line_segment({x, l.picture.min.y}, {x, l.picture.max.y}, {1.0f, rgb_hex(0x74848C)});
  }
  if (l.slots.empty()) return;
  const float sep = l.slots.front().rect.max.x;
  painter.line_segment({sep, l.row.min.y + 13.0f}, {sep, l.row.max.y - 14.0f},
                       {1.0f, ostrel::scale_color(rgb_hex(0x7A95A5), 0.68f)});
  constexpr std::array<std::uint32_t, 3> kStripe = {0x0F263A, 0xF4AB3E, 0xFFECCA};
  for (std::size_t i = 0; i < kStripe.size(); ++i) {
    const float y = l.row.max.y - 1.0f - 2.0f * static_cast<float>(kStripe.size() - 1 - i);
    // The stripes are 2 points thick and centred 5, 3 and 1 above the bottom, so they touch and
    // cover 6 points. They end where the last column begins.
    painter.line_segment({l.slots.front().rect.min.x, y}, {l.slots.back().rect.min.x, y},
                         {2.0f, rgb_hex(kStripe[i])});
  }
}

}  // namespace nattle::views
