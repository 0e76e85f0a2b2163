// The library's section header row: a glyph and the title in the section's tone
// colour, the count right-aligned, a hairline along the bottom.

#include <array>

#include "nattle/views/palette.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/library/library_parts.h"

namespace nattle::views::library {
namespace {

using ostrel::studio::rgb_hex;

// Measured from the row's edges: the title starts at 8 + 14 + 6 = 28 points from the left, and the
// centred glyph leaves 8 points above and below it.
constexpr float kRowHeight = 30.0f;
constexpr float kGlyphSide = 14.0f;
constexpr float kGlyphInset = 8.0f;
constexpr float kTitleGap = 6.0f;
constexpr float kCountInset = 10.0f;
constexpr float kTitleSize = 12.5f;
constexpr float kCountSize = 11.0f;
constexpr float kLineAlpha = 0.35f;

// One tone: its light and dark colour and its glyph.
struct Tone {
  ui::Color32 light, dark;
  ostrel::Icon glyph;
};

// Tone 0 is "Suggested", 1..12 the genres (mod 8), 4 also "My presets".
constexpr Tone palette_tone(StagePalette::Slot slot, ostrel::Icon glyph) {
  // Takes the same slot from both stage palettes, so a tone keeps its role across themes and the
  // choice between light and dark is left to painting.
  return {kLightStagePalette[slot], kDarkStagePalette[slot], glyph};
}
// The position in this table is the tone number, so reordering entries recolours the sections that
// section_tone maps to them.
constexpr std::array<Tone, 8> kTones = {{
    palette_tone(StagePalette::kTeal, ostrel::Icon::Sparkles),
    palette_tone(StagePalette::kViolet, ostrel::Icon::Music),
    palette_tone(StagePalette::kRedOrange, ostrel::Icon::Zap),
    palette_tone(StagePalette::kBlue, ostrel::Icon::Broadcast),
    palette_tone(StagePalette::kAmber, ostrel::Icon::Heart),
    {kLimitAccentLight, kLimitAccentDark, ostrel::Icon::Mic},
    {rgb_hex(0xB4502A), kDynamicsAccentDark, ostrel::Icon::Piano},    // apricot
    palette_tone(StagePalette::kSecondaryText, ostrel::Icon::Flame),  // slate
}};

}  // namespace

void paint_section_header(ui::Ui& ui, std::string_view title, std::string_view count_text,
                          std::uint32_t tone) {
  // Space is taken before the visibility test below, so a row scrolled out of view keeps its 30
  // points and the rows after it do not move. Its label and count are also reported before that
  // test.
  const ui::Response row =
      ui.allocate_response({ui.available_size().x, kRowHeight}, ui::Sense::hover());
  row.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::label;
    info.label = std::string(title);
    info.hint_text = std::string(count_text);
    return info;
  });
  if (!ui.clip_rect().intersects(row.rect)) return;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // The remainder keeps the lookup inside the table for any tone: genre 7 has tone 8 and shares
  // entry 0 with "Suggested", and genre 11 has tone 12 and shares entry 4.
  const Tone& t = kTones[tone % kTones.size()];
  const ui::Color32 colour = theme.dark ? t.dark : t.light;
  const ui::Painter painter = ui.painter();
  const ui::Rect r = row.rect;
  const float cy = r.center().y;
  const ui::Rect glyph{{r.min.x + kGlyphInset, cy - kGlyphSide * 0.5f},
                       {r.min.x + kGlyphInset + kGlyphSide, cy + kGlyphSide * 0.5f}};
  ostrel::paint_icon(t.glyph, painter, glyph, colour);
  painter.text({glyph.max.x + kTitleGap, cy}, {ui::Align::min, ui::Align::center}, title,
               ui::FontId{kTitleSize}, colour);
  painter.text({r.max.x - kCountInset, cy}, {ui::Align::max, ui::Align::center}, count_text,
               ui::FontId{kCountSize}, theme.text_muted);
  // Half a point above the edge, the one-point line covers exactly the last point of the row, from
  // 29 to 30.
  painter.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f},
                       ui::Stroke{1.0f, ostrel::studio::mix(theme.surface, colour, kLineAlpha)});
}

}  // namespace nattle::views::library
