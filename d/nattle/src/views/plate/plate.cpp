/*
 * Paints the background plate of a control row for one of seven sections. paint_section_plate is
 * the entry: it clips to the row, fills it with the style's plate colour, bundles its inputs into
 * PlateParts and hands them to one painter chosen by section. The finish and the shaded side strip
 * come last, over whatever that painter drew. The style lookup, the limiter segment rules and the
 * ribbon state are plain functions that painters outside this namespace block also call.
 */
#include "nattle/views/plate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/scale.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/level_meters.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/reels.h"
#include "ostrel/studio/instrument/texture.h"
#include "plate_parts.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::studio::GradientStop;
using ostrel::studio::rgb_hex;
using S = RowSection;

// Indexed by the numeric value of RowSection, so entries must stay in that enum's order;
// section_style hands out references into this table.
constexpr std::array<SectionStyle, 7> kStyles = {{
    {"digital", rgb_hex(0xCDD8DF), rgb_hex(0x121D28), rgb_hex(0x163852), rgb_hex(0x46DDF9), 7, 8},
    {"serif", rgb_hex(0x260F40), rgb_hex(0xFFE9FF), rgb_hex(0xE499FE), rgb_hex(0xFFB569), 9, 3},
    {"serif", rgb_hex(0x28312F), rgb_hex(0xFFEDCD), rgb_hex(0xD99362), rgb_hex(0xFFC16D), 1, 9},
    {"script", rgb_hex(0xFFCC39), rgb_hex(0x211513), rgb_hex(0xB33314), rgb_hex(0xFF6A1D), 10, 2},
    {"serif", rgb_hex(0x042C2A), rgb_hex(0xD9FFE9), rgb_hex(0xE2CB7D), rgb_hex(0x59EFC4), 3, 1},
    {"barlow", rgb_hex(0x222428), rgb_hex(0xF3F1DD), rgb_hex(0xDAFA48), rgb_hex(0xDAFB57), 6, 10},
    {"digital", rgb_hex(0x10172C), rgb_hex(0xD7E8FF), rgb_hex(0x729AFF), rgb_hex(0x45FFEB), 6, 4},
}};

constexpr float kLimiterFullScale = 12.0f;  // dB of reduction that light the whole bar
constexpr float kLimiterOrangeFrom = 0.7f;
constexpr unsigned kMinSegments = 8, kMaxSegments = 29;
constexpr float kPointsPerSegment = 5.0f;

void vertical_gradient(const ui::Painter& painter, ui::Rect rect,
                       std::initializer_list<GradientStop> stops) {
  ostrel::studio::paint_gradient_rect(painter, rect, false, {stops.begin(), stops.size()});
}

// Over every plate: a light top edge and a darker bottom, and a fine top line.
void paint_plate_finish(const ui::Painter& painter, ui::Rect plate) {
  // The stretch from 0.06 to 0.89 is transparent, so the plate's own painting shows unchanged
  // between the two edges.
  vertical_gradient(painter, plate,
                    {{0.0f, ui::Color32::from_rgba_unmultiplied(128, 128, 128, 22)},
                     {0.06f, ui::Color32::transparent()},
                     {0.89f, ui::Color32::transparent()},
                     {1.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 44)}});
  const float y = plate.min.y + 0.5f;
  painter.line_segment({plate.min.x, y}, {plate.max.x, y},
                       {1.0f, ui::Color32::from_rgba_unmultiplied(128, 128, 128, 26)});
}

void paint_shaded_strip(const ui::Painter& painter, ui::Rect shaded, const SectionStyle& style) {
  if (!shaded.is_positive()) return;
  painter.rect_filled(shaded, {}, ui::Color32::from_rgba_premultiplied(0, 0, 0, 19));
  painter.line_segment({shaded.min.x + 0.5f, shaded.min.y}, {shaded.min.x + 0.5f, shaded.max.y},
                       {1.0f, ostrel::scale_color(style.ink, 0.13f)});
}

std::string section_name(const FrameModel& model, RowSection stage) {
  return std::string(components::localized_section_name(components::nattle_catalog(model.language),
                                                        static_cast<unsigned>(stage)));
}

void paint_tone(const PlateParts& parts) {
  const ControlRowLayout& l = parts.layout;
  const ui::Painter& painter = parts.painter;
  // This ground spans the first two columns, so both must exist. It goes under the texture, while
  // the coloured caps and dividers go over it.
  if (l.slots.size() >= 2) {
    const ui::Rect first{{l.slots[0].rect.min.x, l.row.min.y},
                         {l.slots[1].rect.max.x, l.row.max.y}};
    painter.rect_filled(first, {}, rgb_hex(0x162138));
  }
  ostrel::studio::paint_surface_texture(1, painter, l.row);
  constexpr std::array<std::uint32_t, 6> kBands = {0x223646, 0x1B718F, 0x00867E,
                                                   0x3268BD, 0x6C45A4, 0xC5531F};
  for (std::size_t i = 0; i < l.slots.size(); ++i) {
    const ui::Rect col = l.slots[i].rect;
    // A slot past the sixth gets no coloured cap but can still get a divider.
    if (i < kBands.size()) {
      painter.rect_filled({{col.min.x, l.row.min.y}, {col.max.x, l.row.min.y + 4.0f}}, {},
                          rgb_hex(kBands[i]));
    }
    if (col.min.x > l.row.min.x + 12.0f) {
      painter.line_segment({col.min.x, l.row.min.y + 12.0f}, {col.min.x, l.row.max.y - 9.0f},
                           {1.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 44)});
    }
  }
}

void paint_contour(const PlateParts& parts) {
  const ControlRowLayout& l = parts.layout;
  vertical_gradient(
      parts.painter, l.row,
      {{0.0f, rgb_hex(0x391154)}, {0.6f, parts.style.plate}, {1.0f, rgb_hex(0x140A26)}});
  paint_stage_emblem(parts.ui, l.picture, 1, false);
  // The lines start 8 points inside the picture, running over its right edge, or at the row's left
  // edge when there is no picture.
  const float x0 = l.picture.is_positive() ? l.picture.max.x - 8.0f : l.row.min.x;
  const ui::Stroke line{1.0f, ostrel::scale_color(parts.style.accent, 0.075f)};
  for (int i = 0; i <= 10; ++i) {
    const float y = l.row.min.y + l.row.height() * static_cast<float>(i) / 10.0f;
    parts.painter.line_segment({x0, y}, {l.row.max.x, y}, line);
  }
}

void paint_dynamics(const PlateParts& parts) {
  const ControlRowLayout& l = parts.layout;
  const ui::Painter& painter = parts.painter;
  ostrel::studio::paint_surface_texture(1, painter, l.row);
  // The shade begins at the sixth slot, index 5, so a row with fewer slots goes without it.
  if (l.slots.size() >= 6) {
    const ui::Rect shade{{l.slots[5].rect.min.x, l.row.min.y}, l.row.max};
    painter.rect_filled(shade, {}, ui::Color32::from_rgba_premultiplied(0, 0, 0, 58));
    painter.line_segment({shade.min.x, shade.min.y}, {shade.min.x, shade.max.y},
                         {1.0f, ostrel::scale_color(parts.style.accent, 0.66f)});
  }
  const ui::Rect inner{{l.picture.min.x + 7.0f, l.picture.min.y + 5.0f},
                       {l.picture.max.x - 7.0f, l.picture.max.y - 5.0f}};
  // The insets take 14 points of width, so a picture must be wider than 48 for the meter and wider
  // than 96 for the title as well.
  if (!(inner.width() > 34.0f) || !inner.is_positive()) return;
  // This height is reserved even when the title is left out, so the meter does not jump as the
  // width crosses that limit.
  const float title_h = 0.24f * inner.height();
  if (inner.width() > 82.0f) {
    ostrel::studio::paint_nameplate(parts.ui,
                                    {std::string(parts.style.title_font), parts.style.ink},
                                    {inner.min, {inner.max.x, inner.min.y + title_h}},
                                    section_name(parts.model, S::Dynamics), false);
  }
  const float reduction = parts.model.meters.compressor_reduction;
  const ui::Rect meter{{inner.min.x, inner.min.y + title_h}, {inner.max.x, inner.max.y - 14.0f}};
  // The switch state goes to the needle meter alone; the readout below prints the reduction either
  // way.
  const bool enabled = parts.model.patch.switches[2];
  ostrel::studio::paint_needle_meter(painter, meter, reduction, enabled);
  const std::string readout = components::format_db_value(parts.model.language, -reduction) + " dB";
  painter.text({inner.center().x, inner.max.y - 7.0f}, ui::Align2::center_center(), readout,
               ui::FontId{10.5f, "proportional"}, parts.style.ink);
}

void paint_colour(const PlateParts& parts) {
  const ControlRowLayout& l = parts.layout;
  ostrel::studio::paint_surface_texture(0, parts.painter, l.row);
  paint_stage_emblem(parts.ui, l.picture, 2, false);
  const float x0 = l.picture.is_positive() ? l.picture.max.x : l.row.min.x;
  constexpr std::array<std::uint32_t, 3> kLines = {0x321711, 0xE54A14, 0xFEF3BC};
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    // Strokes 2 thick lie 9, 5 and 1 points above the bottom, which leaves gaps of 2 between them.
    const float y = l.row.max.y - 1.0f - 4.0f * static_cast<float>(kLines.size() - 1 - i);
    parts.painter.line_segment({x0, y}, {l.row.max.x, y}, {2.0f, rgb_hex(kLines[i])});
  }
}

void paint_image(const PlateParts& parts) {
  const ControlRowLayout& l = parts.layout;
  vertical_gradient(
      parts.painter, l.row,
      {{0.0f, rgb_hex(0x003834)}, {0.5f, parts.style.plate}, {1.0f, rgb_hex(0x031C22)}});
  if (l.picture.is_positive()) {
    const ui::Vec2 c = l.picture.center();
    const ui::Stroke ring{1.0f, ostrel::scale_color(parts.style.accent, 0.29f)};
    for (int i = 0; i < 3; ++i) {
      // The radii are shares of the row, not of the picture: 0.28, 0.354 and 0.428 of its width.
      // Parts of a ring outside the row are cut by the clip set in paint_section_plate.
      const float rx = (0.28f + 0.074f * static_cast<float>(i)) * l.row.width();
      const float ry = (0.44f + 0.022f * static_cast<float>(i)) * l.row.height();
      paint_ellipse(parts.painter, c, {rx, ry}, ring);
    }
  }
  paint_stage_emblem(parts.ui, l.picture, 3, true);
}

}  // namespace

// A value past the table falls back to the last entry instead of reading out of range.
const SectionStyle& section_style(RowSection stage) {
  const auto i = static_cast<std::size_t>(stage);
  return kStyles[i < kStyles.size() ? i : kStyles.size() - 1];
}

// Gives one segment per 5 points, held between 8 and 29: a width of 100 gives 20, 30 gives 8 and
// 200 gives 29.
unsigned limiter_segment_count(float width) {
  const float n = std::floor(width / kPointsPerSegment);
  // The negated test sends NaN and negative widths to the minimum, so the cast below sees just
  // values from 9 to 28.
  if (!(n > static_cast<float>(kMinSegments))) return kMinSegments;
  return n >= static_cast<float>(kMaxSegments) ? kMaxSegments : static_cast<unsigned>(n);
}

// Segment i lights when the reduction's share of the 12 dB scale passes the segment's left edge.
// With n = 20, a reduction of 6 lights 0 to 9; above 11.4 the whole bar is lit and 15 to 19 are
// orange. Zero lights nothing, because the comparison is strict. n must not be 0;
// limiter_segment_count gives at least 8.
LimiterSegment limiter_segment(unsigned i, unsigned n, float reduction) {
  const float w = static_cast<float>(i) / static_cast<float>(n);
  const bool lit = reduction / kLimiterFullScale > w;  // NaN lights nothing
  return {lit, lit && w > kLimiterOrangeFrom};
}

// Chooses between two clocks. With neither host nor live input and a positive duration, position
// is a fraction of the length: 0.25 of a duration of 240 gives 60, and the last flag follows
// playing. Otherwise time is counted from processed samples and the last flag is true.
RibbonState overview_ribbon(const FrameModel& model) {
  if (!model.host_input && !model.live_input && model.duration > 0.0f) {
    return {true, model.duration, static_cast<double>(model.position) * model.duration,
            model.playing};
  }
  // A rate of 0 becomes 1 to avoid dividing by zero. At a rate of 48000, 96000 samples give 2
  // seconds.
  const double rate = model.meters.sample_rate == 0 ? 1.0 : model.meters.sample_rate;
  return {false, model.duration, static_cast<double>(model.meters.processed_samples) / rate, true};
}

void paint_section_plate(ui::Ui& ui, const FrameModel& model, const ControlRowLayout& layout,
                         const SectionStyle& style) {
  if (!layout.row.is_positive()) return;
  const ui::Painter painter = ui.painter().with_clip_rect(ui.clip_rect().intersect(layout.row));
  painter.rect_filled(layout.row, {}, style.plate);
  const PlateParts parts{ui, painter, model, layout, style};
  switch (layout.section) {
    case S::Tone:
      paint_tone(parts);
      break;
    case S::Contour:
      paint_contour(parts);
      break;
    case S::Dynamics:
      paint_dynamics(parts);
      break;
    case S::Colour:
      paint_colour(parts);
      break;
    case S::Image:
      paint_image(parts);
      break;
    case S::Limit:
      paint_limit(parts);
      break;
    case S::Overview:
      paint_overview(parts);
      break;
  }
  // Both layers are translucent, so they have to follow the section's painting to tint it.
  paint_plate_finish(painter, layout.row);
  paint_shaded_strip(painter, layout.side_strip, style);
}

}  // namespace nattle::views
