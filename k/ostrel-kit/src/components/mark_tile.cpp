/*
 * Draws a square tile that holds a mark or, when busy, a spinner arc around it. The space is
 * claimed first, then the tone is turned into three colours by mixing it into the theme's surface
 * and border, and the layers go down in order: plate, top highlight, arc, mark. Every measure
 * scales with the requested size, and nothing is kept between calls, so the caller supplies the
 * arc's phase.
 */
#include "ostrel/components/mark_tile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ostrel/components/spinner.h"
#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

struct TileColours {
  ui::Color32 fill;
  ui::Color32 outline;
  ui::Color32 content;  // the mark, the icon and the busy arc
};

TileColours tile_colours(const Theme& theme, MarkTone tone) {
  const bool dark = theme.dark;
  switch (tone) {
    case MarkTone::Accent:
      return {mix_colors(theme.surface, theme.accent, dark ? 0.18f : 0.1f),
              mix_colors(theme.border, theme.accent, dark ? 0.42f : 0.28f), theme.accent_text};
    case MarkTone::Success:
    case MarkTone::Warning:
    case MarkTone::Danger: {
      const ui::Color32 colour = badge_tone_color(theme, tone);
      return {mix_colors(theme.surface, colour, dark ? 0.15f : 0.085f),
              mix_colors(theme.border, colour, dark ? 0.34f : 0.22f), colour};
    }
    case MarkTone::Neutral:
    default:
      return {dark ? mix_colors(theme.surface, theme.raised, 0.45f) : theme.surface, theme.border,
              theme.text_muted};
  }
}

}  // namespace

ui::Response mark_tile(ui::Ui& ui, const Theme& theme, const MarkSpec& mark, float size,
                       MarkTone tone, bool busy, float phase) {
  const ui::Response response = ui.allocate_response({size, size}, ui::Sense::hover());
  const ui::Rect rect = response.rect;
  if (!rect.is_positive()) return response;
  const ui::Painter painter = ui.painter().with_clip_rect(rect.expand(4.0f));
  const TileColours colours = tile_colours(theme, tone);

  // The corner is 24 % of the side, cut to a whole number and held within 8 to 16. A side of 38
  // gives 9.12 and so 9, a side of 20 gives 4.8 and so 8.
  const float radius = std::clamp(std::trunc(std::clamp(0.24f * size, 0.0f, 255.0f)), 8.0f, 16.0f);
  painter.rect(rect, ui::CornerRadius::same(radius), colours.fill, {1.0f, colours.outline},
               ui::StrokeKind::inside);

  const float margin = std::max(0.24f * size, 6.0f);
  // Four equal premultiplied bytes make white at that opacity: 22 of 255 is about 9 % on a dark
  // theme, 180 about 71 % on a light one.
  const std::uint8_t glow = theme.dark ? 22 : 180;
  painter.line_segment({rect.min.x + margin, rect.min.y + 1.5f},
                       {rect.max.x - margin, rect.min.y + 1.5f},
                       {1.0f, ui::Color32::from_rgba_premultiplied(glow, glow, glow, glow)});

  const ui::Vec2 centre = rect.center();
  if (busy) paint_spinner_arc(painter, centre, 0.44f * size, phase, {1.6f, colours.content});

  // A custom painter picks its own colours and gets the tile less 6 on each side. An empty one is
  // skipped, which leaves the plate without a mark.
  if (const auto* custom = std::get_if<MarkPainter>(&mark)) {
    if (*custom) (*custom)(painter, rect.shrink(6.0f));
  } else {
    const float half = 0.46f * size * 0.5f;
    paint_icon(std::get<Icon>(mark), painter,
               {centre - ui::Vec2{half, half}, centre + ui::Vec2{half, half}}, colours.content);
  }
  return response;
}

}  // namespace ostrel
