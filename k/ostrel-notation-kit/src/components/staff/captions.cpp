/*
 * Lays text over an engraved staff: measure numbers, captions and metronome marks. An offset in a
 * measure becomes ticks, then a fraction of the measure's span, and the placement's time map turns
 * that fraction into x, so the text follows the uneven spacing of the notes. Measure numbers start
 * just under the caption lane, whose height depends on the input having captions, while the
 * metronome marks take a lane height from their caller. Nothing is kept between calls.
 */
#include "ostrel/notation/staff/captions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "engrave/staff/notation_operations.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/primitives/text.h"
#include "ui/fonts.h"

namespace ostrel::notation {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The infinite wrap width keeps the text on one line, however long; callers that have limited room
// must shorten it themselves.
ui::GalleyPtr line_of(const ui::Painter& painter, std::string_view text, const ui::FontId& font,
                      ui::Color32 color) {
  return painter.ctx().layout_text(text, font, color, kInfinity);
}

// The x of a measure offset inside a span's time map.
float offset_x(const engrave::NotationPlacement& placement, const engrave::MeasureSpan& span,
               std::uint64_t span_index, std::uint32_t offset, std::uint16_t divisions,
               std::uint32_t ppq) {
  // An empty or reversed span counts as one tick long, which keeps the division below defined.
  const std::uint64_t length = span.end > span.start ? span.end - span.start : 1;
  const double ticks = static_cast<double>(offset_ticks(offset, divisions, ppq));
  // Capped at 1 so that an offset past the measure's end lands on its end. With ppq 480, divisions
  // 4 and a span of 1920 ticks, offset 6 is 720 ticks, or 0.375. The map lookup below is
  // unchecked, so callers test the span index first.
  const auto fraction = static_cast<float>(std::min(1.0, ticks / static_cast<double>(length)));
  return engrave::x_at(placement.measure_maps[span_index], fraction);
}

// Returns 0 for a unit name that is not in the table; the caller then writes the name itself in
// the text font.
char32_t metronome_note(std::string_view unit) {
  struct Entry {
    std::string_view name;
    char32_t code;
  };
  static constexpr Entry kNotes[] = {
      {"breve", 0xECA0},   {"double-whole", 0xECA0}, {"whole", 0xECA2}, {"half", 0xECA3},
      {"quarter", 0xECA5}, {"eighth", 0xECA7},       {"16th", 0xECA9},  {"32nd", 0xECAB},
      {"64th", 0xECAD},    {"128th", 0xECAF},        {"256th", 0xECB1}, {"512th", 0xECB3},
      {"1024th", 0xECB5}};
  for (const Entry& e : kNotes) {
    if (e.name == unit) return e.code;
  }
  return 0;
}

}  // namespace

StaffPalette StaffPalette::from_theme(const Theme& t) {
  // The list is positional: inserting or moving an entry shifts the colours after it.
  return StaffPalette{{t.background, t.surface, t.raised, t.text, t.text_muted, t.border, t.accent,
                       t.accent_text, t.on_accent, t.accent_soft, t.hover, t.danger, t.success,
                       t.warning}};
}

// Zero without captions, so the measure numbers move up. Otherwise the 14 point floor takes over
// at small staff spaces: 8.5 gives 18.7, while 5 gives 14 rather than 11.
float caption_lane_height(const engrave::StaffInput& input, float s) {
  return input.captions.empty() ? 0.0f : std::max(2.2f * s, 14.0f);
}

// Rounds to the nearest tick by adding half the divisor: offset 1 with divisions 7 and ppq 480 is
// 483 / 7 = 69. Divisions of 0 count as 1, and the product is formed in 64 bits so that long
// offsets do not wrap.
std::uint64_t offset_ticks(std::uint32_t offset, std::uint16_t divisions, std::uint32_t ppq) {
  const std::uint64_t d = divisions < 2 ? 1 : divisions;
  return (static_cast<std::uint64_t>(offset) * ppq + d / 2) / d;
}

// Shows the number of the leftmost visible measure, held at the view's left edge while that
// measure is scrolled partly out, and a second number at the cursor's measure when there is room
// for it.
void paint_measure_label(const ui::Painter& painter, const engrave::StaffInput& input,
                         const engrave::StaffSystem& system, bool cursor_shown,
                         std::uint64_t cursor_span, float s, const StaffPalette& palette) {
  const auto& measures = system.measures;
  if (measures.empty()) return;
  const float cl = painter.clip_rect().min.x, cr = painter.clip_rect().max.x;
  const float y = system.top_y + caption_lane_height(input, s) + 1;
  const ui::FontId font{9.0f, std::string(ui::kMonospaceFamily)};
  const ui::Color32 color = palette[StaffColour::MutedText];
  // The binary search needs the measures in left-to-right order. A measure counts as visible once
  // more than 3 points of it lie right of the clip edge; the negated test also skips a right edge
  // that is NaN.
  const auto first = std::partition_point(measures.begin(), measures.end(),
                                          [&](const auto& m) { return !(m.right_x > cl + 3); });
  if (first == measures.end() || first->span_index >= input.spans.size()) return;
  // With the clip edge at 100, a measure starting at 40 gets its number at 103, and one starting
  // at 130 gets it at 133.
  const float u = (std::isnan(first->left_x) ? cl : std::max(cl, first->left_x)) + 3;
  const ui::GalleyPtr sticky = line_of(painter, input.spans[first->span_index].number, font, color);
  bool sticky_shown = true;
  // The cursor's own number appears only after the start of the system has scrolled out of view.
  if (cl > measures.front().left_x + 3 && cursor_shown) {
    const std::uint64_t base = measures.front().span_index;
    // Span indices are taken to run consecutively within a system, so the difference is the
    // measure's index. Testing the lower bound first keeps the unsigned subtraction from wrapping.
    if (cursor_span >= base && cursor_span - base < measures.size()) {
      const engrave::SystemMeasure& at = measures[cursor_span - base];
      if (at.span_index != first->span_index && at.span_index < input.spans.size() &&
          cl <= at.left_x && at.left_x <= cr) {
        const float x = at.left_x + 3;
        painter.galley({x, y}, line_of(painter, input.spans[at.span_index].number, font, color));
        // The cursor's number wins a collision: a held number at 103 that is 12 wide needs 119, so
        // a cursor number at 118 hides it.
        if (x < u + sticky->size.x + 4) sticky_shown = false;
      }
    }
  }
  if (sticky_shown) painter.galley({u, y}, sticky);
}

void paint_captions(const ui::Painter& painter, const engrave::StaffInput& input,
                    const engrave::SystemMeasure& measure,
                    const engrave::NotationPlacement& placement, std::uint16_t divisions, float s,
                    ui::Color32 color) {
  if (measure.span_index >= placement.measure_maps.size() ||
      measure.span_index >= input.spans.size()) {
    return;
  }
  const engrave::MeasureSpan& span = input.spans[measure.span_index];
  const auto& captions = input.captions;
  // The captions must be sorted by measure index. They are matched by measure index but timed by
  // span index, so a measure that appears under several spans shows them each time.
  auto it = std::partition_point(captions.begin(), captions.end(), [&](const auto& c) {
    return c.measure_index < measure.measure_index;
  });
  const ui::FontId font{std::max(1.8f * s, 11.0f), std::string(ui::kProportionalFamily)};
  for (; it != captions.end() && it->measure_index == measure.measure_index; ++it) {
    const float x = offset_x(placement, span, measure.span_index, it->offset, divisions, input.ppq);
    const auto next = it + 1;
    // The score's last caption has nothing after it to run into: past its barline it
    // may use the rest of the visible staff (a chord late in the last bar at the right
    // edge read "F…").
    const float last_limit = std::max(measure.right_x, painter.clip_rect().max.x);
    // The room ends at the next caption of the same measure, or else at the barline, so a caption
    // does not run into the following measure's text.
    const float x_next =
        next == captions.end() ? last_limit
        : next->measure_index == measure.measure_index
            ? offset_x(placement, span, measure.span_index, next->offset, divisions, input.ppq)
            : measure.right_x;
    // Three points stay free before the limit. From x = 100 to a next caption at 140 the room is
    // 37; to one at 107 it is 4, too little for readable text, and the caption is dropped.
    const float room = std::max(x_next - x - 3, 0.0f);
    if (room < 5) continue;
    const ElidedLine line = layout_elided(painter.ctx(), it->text, font, room);
    paint_laid_out_text(painter, {x, measure.top_y + 1}, line.text, color);
  }
}

void paint_metronome_marks(const ui::Painter& painter, const score::Measure& measure,
                           const engrave::SystemMeasure& box, const engrave::MeasureSpan& span,
                           const engrave::NotationPlacement& placement, std::uint32_t ppq, float s,
                           ui::Color32 ink, float lane) {
  if (box.span_index >= placement.measure_maps.size()) return;
  const float row = std::max(3.1f * s, 14.0f) + 3;
  const ui::FontId font{std::max(1.65f * s, 9.0f), std::string(ui::kProportionalFamily)};
  const ui::FontId music{2.8f * s, std::string(kMusicFamily)};
  const float advance = std::max(0.54f * s, 2.5f);
  const float radius = std::max(0.13f * s, 0.7f);
  // Marks above and below are counted separately, so each side stacks its own rows: downwards from
  // the top, upwards from the bottom. At a staff space of 8.5 a row is 29.35 points, and the first
  // two marks below are centred 14.675 and 44.025 above the box's bottom.
  int above = 0, below = 0;
  for (const score::MeasureDirection& mark : measure.directions) {
    if (!mark.beat_unit || mark.no_print) continue;
    const float x0 = offset_x(placement, span, box.span_index, engrave::metronome_position(mark),
                              measure.attributes.divisions, ppq);
    float yc = 0;
    if (mark.below) {
      yc = box.bottom_y - (static_cast<float>(below) + 0.5f) * row;
      ++below;
    } else {
      yc = box.top_y + lane + 11 + (static_cast<float>(above) + 0.5f) * row;
      ++above;
    }
    const ui::GalleyPtr opening = line_of(painter, mark.parentheses ? "(" : "", font, ink);
    const char32_t note = metronome_note(*mark.beat_unit);
    std::string unit_text;
    if (note != 0) base::append_utf8(unit_text, note);
    const ui::GalleyPtr unit = note != 0 ? line_of(painter, unit_text, music, ink)
                                         : line_of(painter, *mark.beat_unit, font, ink);
    const ui::GalleyPtr closing =
        line_of(painter, "= " + mark.per_minute + (mark.parentheses ? ")" : ""), font, ink);
    // A galley without ink may report infinite or inverted bounds; its layout size then stands in,
    // so that the sums below stay finite.
    const bool inked = std::isfinite(unit->ink.min.x) && std::isfinite(unit->ink.max.x) &&
                       unit->ink.min.x <= unit->ink.max.x;
    const ui::Rect bounds = inked ? unit->ink : ui::Rect{{0, 0}, unit->size};
    const float dots = static_cast<float>(mark.beat_unit_dots);
    const float width = opening->size.x + (bounds.max.x - bounds.min.x) + dots * advance +
                        0.4f * s + closing->size.x;
    // The rightmost start that still ends 2 points before the barline. In a box from 100 to 200, a
    // mark 60 wide starts at 138 at the latest; one 120 wide would start at 78 and is held at 102,
    // running over on the right. NaN is tested apart because std::min would pass it on.
    const float fitted = box.right_x - width - 2;
    float x = std::max(box.left_x + 2, std::isnan(x0) ? fitted : std::min(x0, fitted));
    if (opening->size.x > 0) painter.galley({x, yc - opening->size.y / 2}, opening);
    x += opening->size.x;
    // Places the unit by its ink rather than its layout box: the ink's left edge at x, its
    // vertical middle on the row's centre.
    const ui::Vec2 unit_pos{x - bounds.min.x, yc - (bounds.min.y + bounds.max.y) / 2};
    painter.galley(unit_pos, unit);
    x = unit_pos.x + bounds.max.x;
    const float dot_y = unit_pos.y + bounds.max.y - 0.31f * s;
    for (std::uint8_t i = 0; i < mark.beat_unit_dots; ++i) {
      // The full advance comes before each dot and the dot is drawn a little back from it, so x
      // ends where the width sum above expects the closing text.
      x += advance;
      painter.circle({x - 0.3f * advance, dot_y}, radius, ink, ui::Stroke{});
    }
    painter.galley({x + 0.4f * s, yc - closing->size.y / 2}, closing);
  }
}

}  // namespace ostrel::notation
