/*
 * Breaks a score's measures into systems and gives the systems and their measures rectangles, with
 * y growing downwards. Each span first gets two widths, one for standing inside a line and one for
 * opening it; lines are filled greedily, the last is evened out, and then each line is stacked
 * vertically and spread horizontally. Many lengths are factors of the staff space `sp` or numbers
 * scaled by sp / 8.5. Stacking comes before spreading because measures copy the system's top and
 * bottom, and a system starts at the bottom of the one before.
 */
#include "engrave/staff/layout.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "engrave/staff/placement.h"
#include "engrave/staff/placement_notes.h"
#include "engrave/staff/spacing.h"
#include "score/grand_staff.h"

namespace engrave {
namespace {

using score::Step;

constexpr float kLead = 44;  // the brace and the first clef stand left of the measures

std::uint8_t sign_of(const score::Clef& clef) {
  return static_cast<std::uint8_t>(clef.sign);
}

const score::Measure* measure_at(const score::ScorePart* part, std::uint64_t index) {
  if (part == nullptr || index >= part->measures.size()) return nullptr;
  return &part->measures[index];
}

bool opens_repeat(const score::Measure& measure) {
  return measure.start_repeat || measure.forward_repeat_right;
}

}  // namespace

// Gives the glyph code and its reach above and below its reference line, in staff spaces. Signs 0
// and 1 have a glyph for each octave change from -2 to 2, and other changes get the plain one.
// Sign 2 has its own glyphs for 0 and -1; otherwise it reports the plain glyph with a separate 8
// or 15, side 1 being above and 0 below.
std::optional<ClefGlyph> clef_glyph(const score::Clef& clef) {
  const int change = clef.octave_change;
  switch (sign_of(clef)) {
    case 0:
      switch (change) {
        case -2: return ClefGlyph{0xE051, 4.392f, 3.524f};
        case -1: return ClefGlyph{0xE052, 4.392f, 3.512f};
        case 1: return ClefGlyph{0xE053, 5.28f, 2.632f};
        case 2: return ClefGlyph{0xE054, 5.276f, 2.632f};
        default: return ClefGlyph{0xE050, 4.392f, 2.632f};
      }
    case 1:
      switch (change) {
        case -2: return ClefGlyph{0xE063, 1.048f, 2.968f};
        case -1: return ClefGlyph{0xE064, 1.048f, 2.976f};
        case 1: return ClefGlyph{0xE065, 1.98f, 2.54f};
        case 2: return ClefGlyph{0xE066, 1.984f, 2.54f};
        default: return ClefGlyph{0xE062, 1.048f, 2.54f};
      }
    case 2:
      if (change == 0) return ClefGlyph{0xE05C, 2.024f, 2.024f};
      if (change == -1) return ClefGlyph{0xE05D, 2.024f, 2.964f};
      if (change == 1) return ClefGlyph{0xE05C, 2.024f, 2.024f, 8, 1};
      return ClefGlyph{0xE05C, 2.024f, 2.024f, 15, static_cast<std::uint8_t>(change > 0 ? 1 : 0)};
    case 3: return ClefGlyph{0xE069, 1.0f, 1.0f};
    case 4: return ClefGlyph{0xE06D, 3.056f, 2.992f};
    default: return std::nullopt;
  }
}

std::pair<float, float> clef_extents(const score::Clef& clef) {
  const auto glyph = clef_glyph(clef);
  if (!glyph) return {0.0f, 0.0f};
  float origin = 2;
  if (sign_of(clef) <= 2) {
    origin = clef.line == 0 ? 4.0f : clef.line <= 5 ? 5.0f - static_cast<float>(clef.line) : 0.0f;
  }
  const float above_number = glyph->octave_number != 0 && glyph->octave_side == 1 ? 1.0f : 0.0f;
  const float below_number = glyph->octave_number != 0 && glyph->octave_side == 0 ? 1.0f : 0.0f;
  return {std::max(0.0f, glyph->top + above_number - origin),
          std::max(0.0f, glyph->bottom + below_number + origin - 4.0f)};
}

// Positive counts take sharps and others flats, at most 7; 0 gives an empty list. Signs 1 and 2
// move the tables down by two octaves and one: -3 gives B4 E5 A4, and with sign 1 B2 E3 A2.
std::vector<LetterOctave> key_signature_pitches(std::int8_t fifths, std::uint8_t sign) {
  static const LetterOctave kSharps[] = {{Step::F, 5}, {Step::C, 5}, {Step::G, 5}, {Step::D, 5},
                                         {Step::A, 4}, {Step::E, 5}, {Step::B, 4}};
  static const LetterOctave kFlats[] = {{Step::B, 4}, {Step::E, 5}, {Step::A, 4}, {Step::D, 5},
                                        {Step::G, 4}, {Step::C, 5}, {Step::F, 4}};
  const int count = std::min(std::abs(static_cast<int>(fifths)), 7);
  const LetterOctave* list = fifths > 0 ? kSharps : kFlats;
  const std::vector<LetterOctave> pitches(list, list + count);
  const std::int8_t shift = sign == 1 ? -2 : sign == 2 ? -1 : 0;
  return shift_octaves(pitches, shift);
}

std::vector<LetterOctave> key_cancellation_pitches(std::int8_t old_fifths, std::int8_t new_fifths,
                                                   std::uint8_t sign) {
  return cancelled_key_pitches(key_signature_pitches(old_fifths, sign),
                               key_signature_pitches(new_fifths, sign));
}

bool clef_changed(const score::MeasureAttributes& before, const score::MeasureAttributes& after,
                  std::uint8_t staff) {
  return !score::clefs_equal({clef_of_staff(before, staff)}, {clef_of_staff(after, staff)});
}

std::uint32_t time_signature_digit_count(std::uint8_t beats, std::uint8_t beat_type) {
  const unsigned larger = std::max(beats, beat_type);
  return larger >= 100 ? 3 : larger >= 10 ? 2 : 1;
}

// Gives the room that clef, notes, graces and tuplets need above the top line and below the bottom
// one, never negative; a measure that cannot be found needs none.
std::pair<float, float> staff_extents(const score::ScorePart* part, std::uint64_t measure_index,
                                      std::uint8_t staff, float sp) {
  const score::Measure* measure = measure_at(part, measure_index);
  if (measure == nullptr) return {0.0f, 0.0f};
  const score::Clef clef = clef_of_staff(measure->attributes, staff);
  auto [above, below] = clef_extents(clef);
  above *= sp;
  below *= sp;
  // Positions count half spaces up from the middle line; the result counts down from the top line,
  // so 4 gives 0, 0 gives 2 * sp and -4 gives 4 * sp.
  const auto distance = [sp](std::int32_t position) {
    return static_cast<float>(4 - position) * sp / 2;
  };
  for (const score::ScoreEvent& event : measure->events) {
    const score::ScoreNote* note = event.note();
    if (note == nullptr || staff_number(note->staff) != staff_number(staff)) continue;
    if (note->pitch.step == Step::None) continue;
    if (const auto graces = measure->graces.find(note->event_id); graces != measure->graces.end()) {
      for (const score::GraceNote& grace : graces->second) {
        if (grace.pitch.step == Step::None) continue;
        const float d = distance(staff_position(grace.pitch, clef));
        above = std::max(above, 3 * sp - d);
        below = std::max(below, d - 3.5f * sp);
      }
    }
    const std::int32_t position = staff_position(note->pitch, clef);
    const float d = distance(position);
    float top = d - sp / 2;
    float bottom = d + sp / 2;
    if ((glyph_code(measure->note_value_for(note->event_id, note->duration)) >> 8 & 0xff) != 0) {
      // Notes above the middle line have stems going down, the rest going up. A note on the middle
      // line (d = 2 * sp) has its stem end at -1.2 * sp, so it needs 1.2 * sp above the staff.
      const float stem_end = position > 0 ? d + 3.2f * sp : d - 3.2f * sp;
      top = std::min(top, stem_end);
      bottom = std::max(bottom, stem_end);
    }
    above = std::max(above, -top);
    below = std::max(below, bottom - 4 * sp);
  }
  // Tuplet room is added outside the notes' extent. The largest group on a side counts, so groups
  // beside each other do not pile up.
  float tuplet_above = 0, tuplet_below = 0;
  for (const TupletGroup& group : find_tuplets(*measure)) {
    if (group.staff != staff_number(staff)) continue;
    const float room = group.number >= 2 ? 4.5f * sp : 2.5f * sp;
    float& side = group.below ? tuplet_below : tuplet_above;
    side = std::max(side, room);
  }
  return {std::max(above, 0.0f) + tuplet_above, std::max(below, 0.0f) + tuplet_below};
}

// Width of what stands before the first note: clef, key, time and a gap. A null `previous` counts
// as a change of clef, key and time. With sp 8.5, a system start with a clef, no key and an
// unchanged time takes 17.34 + 27.625 + 10 = 54.965.
float measure_lead_in_width(const score::Measure& measure, const score::Measure* previous,
                            std::uint8_t staff_count, bool at_system_start, float sp) {
  const float scale = sp / 8.5f;
  bool clef_shown = false;
  // The staves share one horizontal start, so a clef shown on a single staff reserves the width
  // for the whole system.
  for (std::uint8_t staff = 1; staff <= staff_count; ++staff) {
    const score::Clef clef = clef_of_staff(measure.attributes, staff);
    if (sign_of(clef) == kClefNone) continue;
    if (previous == nullptr || at_system_start ||
        clef_changed(previous->attributes, measure.attributes, staff)) {
      clef_shown = true;
    }
  }
  const float clef_width = clef_shown ? 3.25f * sp * (at_system_start ? 1.0f : 0.78f) : 0.0f;

  const std::int8_t fifths = measure.attributes.fifths;
  const std::uint8_t sign = sign_of(clef_of_staff(measure.attributes, 1));
  float key_width = 0;
  // A system start repeats the whole key without naturals; elsewhere a key takes room where it
  // changes, and the naturals that cancel the old one are counted with it.
  if (at_system_start) {
    key_width = static_cast<float>(key_signature_pitches(fifths, sign).size()) * 1.1f * sp;
  } else if (previous == nullptr || previous->attributes.fifths != fifths) {
    const std::size_t naturals =
        previous ? key_cancellation_pitches(previous->attributes.fifths, fifths, sign).size() : 0;
    key_width =
        static_cast<float>(naturals + key_signature_pitches(fifths, sign).size()) * 1.1f * sp;
  }

  const score::MeasureAttributes& a = measure.attributes;
  // Unlike clef and key, an unchanged time is not repeated at a system start.
  const bool time_shown = previous == nullptr || previous->attributes.beats != a.beats ||
                          previous->attributes.beat_type != a.beat_type;
  const float time_width =
      time_shown ? 2 * sp * static_cast<float>(time_signature_digit_count(a.beats, a.beat_type))
                 : 0.0f;

  float gap = std::max(10 * scale, 6.0f);
  if (opens_repeat(measure)) gap += 14 * scale;
  const float signs = clef_width + key_width + time_width;
  return signs == 0 ? gap : 2.04f * sp + signs + gap;
}

std::vector<SpanWidths> span_widths(const std::vector<MeasureSpan>& spans, std::uint32_t ppq,
                                    const score::ScorePart* part, float s,
                                    std::uint8_t staff_count) {
  const float e = s / 8.5f;
  std::vector<SpanWidths> out;
  out.reserve(spans.size());
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const MeasureSpan& span = spans[k];
    // A span that ends before it starts counts as empty. At sp 8.5 the width is 26 per quarter
    // plus 18: four quarters give 122, while one gives 44 and is raised to 68.
    const double ticks = static_cast<double>(base::saturating_sub(span.end, span.start));
    const auto proportional =
        static_cast<float>(ticks / std::max<std::uint32_t>(ppq, 1) * 26 * e + 18 * e);
    const float base = std::isnan(proportional) ? 68 * e : std::max(68 * e, proportional);
    // Break flags as break_lines reads them: new_system 1 forces a break before the span, 0
    // forbids one and 2 leaves it free; new_page acts when it is 1.
    SpanWidths widths{base, base, 2, 2};
    if (const score::Measure* measure = measure_at(part, span.measure_index)) {
      const AccidentalPlan plan = plan_accidentals(*measure);
      const OnsetSpacing spacing = space_onsets(*measure, plan, s);
      // Span order need not be measure order. Inside a line the neighbour is the span drawn
      // before, while a system start compares with the measure before it in the part.
      const score::Measure* previous_span =
          k == 0 ? nullptr : measure_at(part, spans[k - 1].measure_index);
      const score::Measure* previous_in_part =
          span.measure_index == 0 ? nullptr : &part->measures[span.measure_index - 1];
      const float notes = spacing.leading_room + spacing.natural_width;
      widths.inside = std::max(
          base, measure_lead_in_width(*measure, previous_span, staff_count, false, s) + notes);
      widths.system_start = std::max(
          base, measure_lead_in_width(*measure, previous_in_part, staff_count, true, s) + notes);
      widths.new_system = print_flag(measure->new_system);
      widths.new_page = print_flag(measure->new_page);
    }
    out.push_back(widths);
  }
  return out;
}

namespace {

struct Entry {
  std::size_t span = 0;
  float width = 0;
};

// Greedy breaking over groups that must stay together (a group runs to the next
// forced system or page break).
std::vector<std::vector<Entry>> break_lines(const std::vector<SpanWidths>& widths, float usable) {
  const std::size_t count = widths.size();
  std::vector<std::vector<Entry>> lines;
  std::vector<Entry> current;
  float sum = 0;
  std::size_t i = 0;
  while (i < count) {
    // A span with a free break also ends the group: new_system flags 2, 0, 0, 2 make a group of
    // three and then a new one.
    std::size_t end = i + 1;
    while (end < count && widths[end].new_system == 0 && widths[end].new_page != 1) ++end;
    float group = 0;
    for (std::size_t j = i; j < end; ++j) group += widths[j].inside;
    // A group wider than the whole line is still kept together on a line of its own; the test on
    // `current` avoids pushing an empty line.
    if (!current.empty() &&
        (widths[i].new_system == 1 || widths[i].new_page == 1 || sum + group > usable)) {
      lines.push_back(std::move(current));
      current.clear();
      sum = 0;
    }
    for (std::size_t j = i; j < end; ++j) {
      const float w = current.empty() ? widths[j].system_start : widths[j].inside;
      current.push_back({j, w});
      sum += w;
    }
    i = end;
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

// A nearly empty last line borrows measures from the one before it, when they fit.
void balance_last_line(std::vector<std::vector<Entry>>& lines,
                       const std::vector<SpanWidths>& widths, float usable) {
  if (lines.size() < 2) return;
  std::vector<Entry>& before = lines[lines.size() - 2];
  std::vector<Entry>& last = lines.back();
  const std::size_t p = before.size(), q = last.size();
  const SpanWidths& first = widths[last.front().span];
  // Needs at most 2 measures in the last line, at least 3 more in the one before, and no forced
  // break between them. With 5 and 1, `keep` is 3 and the lines become 3 and 3; with 4 and 1 they
  // become 3 and 2.
  if (!(q < 3 && p >= q + 3 && first.new_system != 1 && first.new_page != 1)) return;
  const std::size_t keep = p + q - (p + q) / 2;
  std::vector<Entry> candidate;
  for (std::size_t j = keep; j < p; ++j) candidate.push_back(before[j]);
  candidate.insert(candidate.end(), last.begin(), last.end());
  float total = 0;
  // Widths are chosen anew, since the first borrowed measure now opens the line and the old opener
  // moves inside.
  for (std::size_t j = 0; j < candidate.size(); ++j) {
    const SpanWidths& w = widths[candidate[j].span];
    candidate[j].width = j == 0 ? w.system_start : w.inside;
    total += candidate[j].width;
  }
  // An overrun of 5 % is accepted; beyond that both lines stay as they were. spread_measures does
  // not shrink a line, so layout_systems widens the system instead.
  if (total <= 1.05f * usable) {
    before.resize(keep);
    last = std::move(candidate);
  }
}

// One system's vertical room: what its measures hold above, between and below the
// staves. Sets the staff offset, the gap and the bottom from the system's top.
void stack_system(StaffSystem& system, const std::vector<Entry>& line, const StaffInput& input,
                  const score::ScorePart* part, std::uint8_t n, float sp) {
  const float scale = sp / 8.5f;
  const float row = std::max(3.1f * sp, 14.0f) + 3;
  const float top_pad = input.captions.empty() ? 14.0f : 14 + std::max(2.2f * sp, 14.0f);
  const auto room = [sp](float extent) { return extent > 0 ? extent + 0.2f * sp : 0.0f; };
  // Starting minimums, raised by whichever measure needs most, so the staves stay level across the
  // line.
  float rows_above = 0, first_room = 0, gap = 3 * sp, bottom_room = 26 * scale, rows_below = 0;
  for (const Entry& entry : line) {
    const std::uint64_t index = input.spans[entry.span].measure_index;
    const score::Measure* measure = measure_at(part, index);
    if (measure == nullptr) continue;
    float above_marks = 0, below_marks = 0;
    for (const score::MeasureDirection& mark : measure->directions) {
      if (!mark.beat_unit || mark.no_print) continue;
      (mark.below ? below_marks : above_marks) += 1;
    }
    rows_above = std::max(rows_above, above_marks * row);
    rows_below = std::max(rows_below, below_marks * row);
    const auto first = staff_extents(part, index, 1, sp);
    first_room = std::max(first_room, room(first.first));
    if (n >= 2) {
      const auto second = staff_extents(part, index, 2, sp);
      gap = std::max(gap, room(first.second + second.first));
      bottom_room = std::max(bottom_room, room(second.second));
    } else {
      bottom_room = std::max(bottom_room, room(first.second));
    }
  }
  system.first_staff_offset = rows_above + top_pad + first_room;
  system.staff_gap = gap;
  // Needs top_y already set. With sp 8.5, two staves, no captions and nothing sticking out, the
  // bottom lies 14 + 68 + 25.5 + 26 = 133.5 below the top.
  system.bottom_y = system.top_y + system.first_staff_offset + 4 * sp * n +
                    gap * static_cast<float>(n - 1) + bottom_room + rows_below;
}

// The line's measures stretched to the usable width (a short last line only so far);
// returns where the last one ends.
float spread_measures(StaffSystem& system, const std::vector<Entry>& line, const StaffInput& input,
                      float usable, bool short_last_line) {
  float total = 0;
  for (const Entry& entry : line) total += entry.width;
  // Lines grow but do not shrink. With a usable width of 1000, a short last line of 400 would
  // stretch 2.5 times and is held to 1.38, so it fills 552; one of 600 fills the whole width.
  float stretch = total > 0 && total < usable ? usable / total : 1.0f;
  if (short_last_line && total < 0.55f * usable) stretch = std::min(stretch, 1.38f);
  float x = kLead;
  for (const Entry& entry : line) {
    SystemMeasure measure;
    measure.left_x = x;
    measure.right_x = x + entry.width * stretch;
    measure.top_y = system.top_y;
    measure.bottom_y = system.bottom_y;
    measure.span_index = entry.span;
    measure.measure_index = input.spans[entry.span].measure_index;
    x = measure.right_x;
    system.measures.push_back(measure);
  }
  return x;
}

}  // namespace

std::vector<StaffSystem> layout_systems(const StaffInput& input, const score::ScorePart* part,
                                        float available_width, float staff_space) {
  // A staff space that is not finite becomes 8.5, and such a width becomes 0 below, which the
  // minimum system width then replaces.
  const float sp = std::isfinite(staff_space) ? std::max(staff_space, 1.0f) : 8.5f;
  const float scale = sp / 8.5f;
  const float width = std::isfinite(available_width) ? available_width : 0.0f;
  const float system_width = std::max(width, 2 * sp + kLead);
  // Holds back the lead at the left and, at the right, the `scale` that right_x adds after the
  // last measure.
  const float usable = system_width - kLead - scale;
  const std::uint8_t n = staff_count(part);
  const std::vector<SpanWidths> widths = span_widths(input.spans, input.ppq, part, sp, n);

  std::vector<std::vector<Entry>> lines = break_lines(widths, usable);
  balance_last_line(lines, widths, usable);

  std::vector<StaffSystem> systems;
  systems.reserve(lines.size());
  float y = 0;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::vector<Entry>& line = lines[li];
    const std::size_t first_span = line.front().span;
    // A forced page break shows as extra space above the system, except before the first span.
    if (first_span != 0 && widths[first_span].new_page == 1) y += 26 * scale;
    StaffSystem system;
    system.top_y = y;
    stack_system(system, line, input, part, n, sp);
    y = system.bottom_y;
    const bool short_last_line = lines.size() >= 2 && li + 1 == lines.size() && line.size() < 3;
    const float x = spread_measures(system, line, input, usable, short_last_line);
    system.left_x = 0;
    system.right_x = std::max(x + scale, system_width);
    systems.push_back(std::move(system));
  }
  return systems;
}

}  // namespace engrave
