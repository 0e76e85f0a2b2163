/*
 * Paints two kinds of extra pitch material on the canvas: guide tracks as faint boxes, and voice
 * notes as stronger boxes with a centre line and, where there is room, a pitch name. Both painters
 * map time and pitch through the layout, widen very short items and skip those out of view. Guides
 * carry their own colour, while voice notes get theirs from voice_colour.
 */
#include "ostrel/pitch/canvas/guide_voices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/text.h"

namespace ostrel::pitch {

ui::Color32 voice_colour(std::uint8_t voice) {
  static constexpr ui::Color32 kPalette[3] = {rgb(52, 211, 153), rgb(251, 191, 36),
                                              rgb(167, 139, 250)};
  // Voices 2 and above share the last colour, so a large voice number cannot index past the
  // palette.
  return kPalette[std::min<std::uint8_t>(voice, 2)];
}

void paint_guide_tracks(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                        std::span<const GuideTrack> guides) {
  // Half the box height: a row height of 20 gives 5.2, so the box is 10.4 tall.
  const float hh = clamp_value(0.26f * l.row_height, 4.0f, 9.0f);
  const ui::CornerRadius radius = ui::CornerRadius::same(std::fmin(std::round(0.8f * hh), 10.0f));
  const ui::Rect clip = painter.clip_rect();
  for (const GuideTrack& track : guides) {
    if (!track.visible) continue;
    const float fill = track.active ? (theme.dark ? 20.0f : 16.0f) : 7.0f;
    const float outline = track.active ? 65.0f : 24.0f;
    for (const GuideSegment& s : track.segments) {
      const float x0 = l.x_of(s.start);
      float x1 = l.x_of(s.end);
      // Written as a negation so that a NaN end also takes the minimum width.
      if (!(x1 >= x0 + 5.0f)) x1 = x0 + 5.0f;
      const float y = l.y_of(s.pitch);
      const ui::Rect r{{x0, y - hh}, {x1, y + hh}};
      if (x1 < l.notes.min.x || x0 > l.full.max.x || !r.intersects(clip)) continue;
      painter.rect(r, radius, at_percent(track.colour, fill),
                   {1.1f, at_percent(track.colour, outline)}, ui::StrokeKind::inside);
    }
  }
}

void paint_voice_notes(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                       std::span<const VoiceNote> voices) {
  const float hh = clamp_value(0.24f * l.row_height, 4.5f, 7.5f);
  const float e = theme.dark ? 30.0f : 24.0f;
  const ui::Color32 chip = theme.dark ? ui::Color32::from_rgba_unmultiplied(12, 24, 22, 220)
                                      : ui::Color32::from_rgba_unmultiplied(240, 253, 249, 232);
  const ui::FontId font{8.5f, std::string(ui::kMonospaceFamily)};
  const ui::Rect clip = painter.clip_rect();
  for (const VoiceNote& n : voices) {
    const float x0 = l.x_of(n.start);
    float x1 = l.x_of(n.end);
    if (!(x1 >= x0 + 8.0f)) x1 = x0 + 8.0f;
    const float y = l.y_of(n.pitch);
    const ui::Rect r{{x0, y - hh}, {x1, y + hh}};
    // The box is grown for this test because the name chip can be taller than the box, so a note
    // just outside the clip may still show.
    if (x1 < l.notes.min.x || x0 > l.full.max.x || !r.expand(14.0f).intersects(clip)) continue;
    const ui::Color32 c = voice_colour(n.voice);
    painter.rect(r, ui::CornerRadius::same(3.0f), at_percent(c, e), {1.5f, at_percent(c, 95.0f)},
                 ui::StrokeKind::inside);
    painter.line_segment({x0 + 2.0f, y}, {x1 - 2.0f, y}, {1.1f, c});
    if (x1 - x0 >= 34.0f) {
      const ui::GalleyPtr g = painter.ctx().layout_text(format_pitch_label(n.pitch).name, font, c,
                                                        std::numeric_limits<float>::infinity());
      // Without a galley the sizes fall to zero and the text below is skipped.
      const float tw = g ? g->size.x : 0.0f;
      const float th = g ? g->size.y : 0.0f;
      const float top = y - th / 2.0f - 1.0f;
      // The chip leaves 2 points beside the text and 1 above and below, which is why the text
      // starts at x0 + 5.
      painter.rect_filled({{x0 + 3.0f, top}, {x0 + 3.0f + tw + 4.0f, top + th + 2.0f}},
                          ui::CornerRadius::same(2.0f), chip);
      if (g && !g->text.empty()) painter.galley({x0 + 5.0f, top + 1.0f}, g);
    }
  }
}

}  // namespace ostrel::pitch
