/*
 * Paints shared pieces of the editor: a padded frame, a library row, a bevel and a glass header.
 * The frame and the row take their space from the ui layout and hand back its response, while the
 * bevel and the header draw into a rect the caller has already placed. Colour indices wrap over
 * fixed tables, so a number past the end still gives a colour.
 */
#include "nattle/views/painting.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "nattle/views/artwork.h"
#include "nattle/views/palette.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;

constexpr float kFrameSideMargin = 22.0f;
constexpr float kMarginMin = -128.0f;
constexpr float kMarginMax = 127.0f;

constexpr std::array<ui::Color32, 8> kRowAccents = {
    rgb_hex(0x54CEC4), rgb_hex(0xAE90E5), rgb_hex(0xFFAB54), rgb_hex(0x3DACE1),
    rgb_hex(0xE5889D), rgb_hex(0x55B9A0), rgb_hex(0xF8CD8D), rgb_hex(0xB399D1)};
constexpr float kRowHeight = 30.0f;
constexpr float kArtworkWidth = 50.0f;
constexpr float kNarrowArtworkWidth = 33.0f;
constexpr float kNarrowRowBelow = 211.0f;
constexpr float kRowTint = 0.13f;
constexpr float kInkOpacity = 0.9f;
constexpr float kTitleGap = 8.0f;
constexpr float kTitleEndInset = 39.0f;
constexpr float kSecondaryInset = 14.0f;
constexpr float kTitleSize = 11.5f;
constexpr float kSecondarySize = 11.0f;
constexpr float kSecondaryToText = 0.4f;

constexpr float kBevelMinSide = 30.0f;
constexpr float kGlassTopHeight = 70.0f;

// A margin as the frame stores it: a signed byte of whole points.
float stored_margin(float margin) {
  // Clamping lets NaN through, so it is turned into no margin first.
  if (std::isnan(margin)) return 0.0f;
  // The fraction is dropped toward zero: 12.9 is stored as 12, -3.7 as -3 and 200 as 127.
  return std::trunc(std::clamp(margin, kMarginMin, kMarginMax));
}

// Painted from the largest disc inward, since a smaller one drawn earlier would be covered.
void paint_row_badge(const ui::Painter& painter, ui::Vec2 centre, ui::Color32 accent) {
  painter.circle(centre, 11.0f, rgb_hex(0x0B0B12), {});
  for (const float radius : {7.0f, 8.6f, 10.0f})
    painter.circle(centre, radius, ui::Color32::transparent(), {0.7f, rgb_hex(0x4E4A50)});
  painter.circle(centre, 5.0f, accent, {});
  painter.circle(centre, 1.5f, rgb_hex(0x111319), {});
}

}  // namespace

ui::Response padded_frame(ui::Ui& ui, float top, float bottom,
                          const std::function<void(ui::Ui&)>& content) {
  ui::Frame frame = ui::Frame::none();
  frame.inner_margin = {kFrameSideMargin, kFrameSideMargin, stored_margin(top),
                        stored_margin(bottom)};
  return frame.show(ui, content);
}

// The eight accents repeat, so index 10 gives the same colour as 2.
ui::Color32 preset_row_accent(std::uint32_t colour_index) {
  return kRowAccents[colour_index % kRowAccents.size()];
}

ui::Response library_preset_row(ui::Ui& ui, std::string_view title, std::string_view secondary,
                                std::uint32_t colour_index) {
  // Space is claimed before the visibility test, so a row scrolled out of view keeps its height
  // and the list does not shift.
  const ui::Response row =
      ui.allocate_response({ui.available_size().x, kRowHeight}, ui::Sense::hover());
  if (!ui.is_visible() || !ui.clip_rect().intersects(row.rect)) return row;
  const ui::Rect r = row.rect;
  const ui::Painter painter = ui.painter();
  const ui::Color32 accent = preset_row_accent(colour_index);
  painter.rect_filled(r, {}, ostrel::studio::mix(rgb_hex(0x191B22), accent, kRowTint));
  const float art_width = r.width() < kNarrowRowBelow ? kNarrowArtworkWidth : kArtworkWidth;
  const ui::Rect art{r.min, {r.min.x + art_width, r.max.y}};
  // The band wraps by its own count, separately from the accents.
  draw_ink_band(painter, art, colour_index % kInkBandCount, kInkOpacity);
  paint_row_badge(painter, art.center(), accent);

  const StagePalette palette = stage_palette(ostrel::Theme::for_ui(ui).dark);
  // In a row 300 wide the art ends at 50, the title runs from 58 to 261 and the right-aligned
  // second text ends at 286.
  const ui::Rect title_box{{art.max.x + kTitleGap, r.min.y}, {r.max.x - kTitleEndInset, r.max.y}};
  paint_clipped_label(ui, title_box, {ui::Align::min, ui::Align::center}, title, kTitleSize,
                      palette[StagePalette::kText]);
  const ui::Rect secondary_box{{art.max.x, r.min.y}, {r.max.x - kSecondaryInset, r.max.y}};
  paint_clipped_label(ui, secondary_box, {ui::Align::max, ui::Align::center}, secondary,
                      kSecondarySize,
                      ostrel::studio::mix(palette[StagePalette::kSecondaryText],
                                          palette[StagePalette::kText], kSecondaryToText));
  return row;
}

void inset_bevel(const ui::Painter& painter, ui::Rect rect) {
  // The negated test also turns away NaN sides, which a plain less-than would let pass.
  if (!(rect.width() >= kBevelMinSide && rect.height() >= kBevelMinSide)) return;
  struct Edge {
    float inset;
    std::uint8_t alpha;
  };
  // The half-point insets put 1-point strokes side by side, darkest outside. The sides run down to
  // the bottom edge, where a faint grey line takes the place of a dark one.
  for (const Edge edge : {Edge{0.5f, 184}, Edge{1.5f, 60}, Edge{2.5f, 28}}) {
    const ui::Stroke stroke{1.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, edge.alpha)};
    const float l = rect.min.x + edge.inset, rt = rect.max.x - edge.inset;
    const float t = rect.min.y + edge.inset;
    painter.line_segment({l, t}, {rt, t}, stroke);
    painter.line_segment({l, t}, {l, rect.max.y}, stroke);
    painter.line_segment({rt, t}, {rt, rect.max.y}, stroke);
  }
  const float bottom = rect.max.y - 0.5f;
  painter.line_segment({rect.min.x, bottom}, {rect.max.x, bottom},
                       {1.0f, ui::Color32::from_rgba_unmultiplied(128, 128, 128, 42)});
}

void glass_header(ui::Ui& ui, ui::Rect rect) {
  using ostrel::studio::AnalysisPanel;
  using ostrel::studio::glass_style;
  const ui::Painter painter = ui.painter();
  AnalysisPanel::paint_glass(glass_style(rgb_hex(0x1A232C), 0), painter, rect);
  // A header up to 70 points high is covered fully by the second layer; a taller one shows the
  // first below it.
  const ui::Rect top{rect.min, {rect.max.x, std::min(rect.max.y, rect.min.y + kGlassTopHeight)}};
  AnalysisPanel::paint_glass(glass_style(rgb_hex(0x24323B), 0), painter, top);
}

}  // namespace nattle::views
