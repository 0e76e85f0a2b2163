/*
 * Paints the piano key column beside the note rows and builds the tabs that choose the property
 * lane. paint_key_column works row by row, laying down background, black key, scale mark, label
 * and separator in that order, so later parts cover earlier ones. lane_mode_tabs is independent of
 * it: it shows buttons and reports a choice by appending an event, leaving the selected kind as
 * the caller passed it.
 */
#include "ostrel/pitch/canvas/key_column.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "ostrel/components/button.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ui/ui.h"

namespace ostrel::pitch {

void paint_key_column(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                      const ScaleMask& scale, std::optional<float> hovered_pitch,
                      std::optional<float> playing_pitch) {
  const bool dark = theme.dark;
  const ui::Rect col = layout.key;
  painter.rect_filled(col, {}, dark ? rgb(20, 22, 29) : rgb(242, 244, 248));
  std::optional<std::int32_t> hovered;
  std::optional<std::int32_t> playing;
  // Rounds to the nearest row, so 60.4 lights key 60. A NaN or infinite pitch lights none.
  if (hovered_pitch && std::isfinite(*hovered_pitch))
    hovered = base::saturating_round<std::int32_t>(*hovered_pitch);
  if (playing_pitch && std::isfinite(*playing_pitch))
    playing = base::saturating_round<std::int32_t>(*playing_pitch);
  const ui::Rect clip = painter.clip_rect();
  const float row = layout.row_height;
  const int tonic = scale.tonic;
  const ui::FontId c_font{10.0f, "monospace"};
  const ui::FontId font{9.0f, "monospace"};

  for (std::int32_t pitch = kLowestPitch; pitch <= kHighestPitch; ++pitch) {
    // The highest pitch is the top row and each semitone down is one row lower: with rows of 20, a
    // key two below the highest starts 40 points down.
    const float top = layout.notes.min.y + static_cast<float>(kHighestPitch - pitch) * row;
    const float bottom = top + row;
    if (bottom < clip.min.y || top > clip.max.y) continue;
    // Gives 0 for C up to 11 for B, which relies on the pitch range not being negative.
    const int pc = pitch % 12;
    const bool black = is_black_key(pc);
    const bool is_playing = playing && *playing == pitch;
    const bool is_hovered = hovered && *hovered == pitch;
    const bool in_scale = scale.contains(pc);
    const bool is_tonic = in_scale && pc == tonic;
    const ui::Rect row_rect{{col.min.x, top}, {col.max.x, bottom}};

    ui::Color32 fill;
    // The order decides: playing wins over hovered, and both win over the plain key colour.
    if (is_playing)
      fill = at_percent(theme.accent, dark ? 72.0f : 36.0f);
    else if (is_hovered)
      fill = at_percent(theme.accent, dark ? 30.0f : 18.0f);
    else if (black)
      fill = dark ? rgb(22, 24, 32) : rgb(226, 230, 238);
    else
      fill = dark ? rgb(212, 217, 228) : rgb(252, 253, 255);
    painter.rect_filled(row_rect, {}, fill);

    if (black) {
      // The black key ends 18 points short of the column's right edge but stays at least 18 wide.
      // A column from 0 to 60 gives a key ending at 42.
      const float key_right = std::fmax(col.max.x - 18.0f, col.min.x + 18.0f);
      ui::Color32 key;
      if (is_playing)
        key = theme.accent;
      else if (is_hovered)
        key = dark ? rgb(56, 60, 74) : rgb(72, 78, 94);
      else
        key = dark ? rgb(16, 18, 25) : rgb(36, 40, 52);
      painter.rect_filled({{col.min.x, top + 0.8f}, {key_right, bottom - 0.8f}},
                          ui::CornerRadius{0.0f, 2.0f, 0.0f, 2.0f}, key);
      painter.line_segment(
          {col.min.x + 2.0f, top + 1.8f}, {key_right - 2.0f, top + 1.8f},
          {0.8f, dark ? ui::Color32{31, 31, 31, 31} : ui::Color32{56, 56, 56, 56}});
    }

    // The mark shrinks with the row but stays at least 2 points tall: a row of 20 gives 15, a row
    // of 6 gives 2.
    if (in_scale) {
      const ui::Color32 mark =
          pc == tonic ? theme.accent
                      : at_percent(dark ? rgb(148, 163, 184) : rgb(100, 116, 139), 70.0f);
      painter.rect_filled({{col.max.x - 4.5f, top + 2.5f},
                           {col.max.x - 1.5f, top + 2.5f + std::fmax(row - 5.0f, 2.0f)}},
                          ui::CornerRadius::same(1.5f), mark);
    }

    // C, the tonic when it is in the scale, and the hovered and playing keys are labelled at every
    // row height. Other white keys wait until rows reach 23 points, and other black keys stay
    // unlabelled.
    const bool labelled =
        pc == 0 || is_hovered || is_tonic || is_playing || (!black && row >= 23.0f);
    if (labelled) {
      ui::Color32 colour;
      if (is_playing)
        colour = dark ? ui::Color32::white() : rgb(28, 25, 23);
      else if (black)
        colour = dark ? rgb(196, 202, 214) : rgb(52, 58, 70);
      else if (is_tonic)
        colour = rgb(154, 52, 18);
      else if (pc == 0)
        colour = rgb(24, 28, 38);
      else
        colour = rgb(76, 82, 96);
      painter.text({col.max.x - 7.5f, (top + bottom) / 2.0f}, {ui::Align::max, ui::Align::center},
                   pitch_name_octave(pitch), pc == 0 ? c_font : font, colour);
    }

    // The stronger line lies under each C, where it meets the B below, and so marks the octaves.
    const ui::Color32 sep =
        pc == 0 ? rgb(100, 108, 126) : at_percent(theme.border, dark ? 55.0f : 65.0f);
    painter.line_segment({col.min.x, bottom}, {col.max.x, bottom}, {0.8f, sep});
  }
  // Drawn after the rows, whose fills reach this edge and would otherwise cover it.
  painter.line_segment({col.max.x, col.min.y}, {col.max.x, col.max.y}, {1.0f, theme.border});
}

void lane_mode_tabs(ui::Ui& ui, std::span<const LaneTab> tabs, PropertyKind selected,
                    ui::Rect column, bool dark, std::vector<LaneEvent>& events) {
  // The five tabs share the lane's height (down to 18 points each), so a lane of the
  // default height shows all of them; a shorter one scrolls them, and then the scroll
  // bar keeps its own strip instead of lying over the labels.
  const std::size_t count = std::min<std::size_t>(tabs.size(), 5);
  // With no gap between items the tab heights add up to exactly the total that the scroll test
  // below compares.
  ui.style_mut().spacing.item_spacing.y = 0.0f;
  const float room = column.height() - 6.0f;
  // Five tabs in a column 116 high have room for 110 and get 22 each. At 86 high the share would
  // be 16, so they take 18, need 90 where 80 is free, and scroll. No tabs at all takes the fixed
  // height and avoids a division by zero.
  const float tab_height =
      count ? std::clamp(room / static_cast<float>(count), 18.0f, 24.0f) : 24.0f;
  // The half point keeps float rounding from turning scrolling on when the tabs just fit.
  const bool scrolls = tab_height * static_cast<float>(count) > room + 0.5f;
  const float bar = scrolls ? ui.style().spacing.scroll.bar_width : 0.0f;
  const float width = std::fmax(column.width() - 6.0f - bar, 40.0f);
  std::size_t shown = 0;
  for (const LaneTab& tab : tabs) {
    if (shown++ == 5) break;
    PropertyKind kind;
    // A byte that maps to no property kind ends the loop, so the tabs after it are not shown
    // either.
    if (!property_kind_from_byte(tab.kind, kind)) break;
    const bool is_selected = kind == selected;
    // A translated name longer than the column is elided, never drawn under the lane.
    const ui::Response r = Button::ghost(tab.label)
                               .min_width(width)
                               .max_width(width)
                               .height(tab_height)
                               .selected(is_selected)
                               .show(ui);
    const ui::Rect b = r.rect;
    ui.painter().rect_filled({{b.min.x + 2.0f, b.min.y + 3.5f}, {b.min.x + 4.5f, b.max.y - 3.5f}},
                             ui::CornerRadius::same(1.2f),
                             at_percent(property_colour(kind, dark), is_selected ? 100.0f : 42.0f));
    // Clicking the tab that is already selected sends nothing.
    if (r.clicked() && !is_selected) events.push_back({LaneEvent::SelectKind{kind}});
  }
}

}  // namespace ostrel::pitch
