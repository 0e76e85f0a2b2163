/*
 * Paints the placed parts of a staff: notes, grace notes, rests, beams, tuplets, voltas, repeat
 * barlines, clefs, keys and time signatures. Positions come ready from the placement model; what
 * is worked out here is the glyph to use and small offsets in staff spaces, so the drawing scales
 * with the zoom. Heads, rests and clefs are drawn first, and the ink rectangle they return places
 * their dots, accidentals or octave numbers. Fractions over 8.5 are sizes in points at a staff
 * space of 8.5.
 */
#include "ostrel/notation/staff/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "engrave/staff/layout.h"
#include "engrave/staff/music_font.h"
#include "engrave/staff/notation_marks.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ui/fonts.h"

namespace ostrel::notation {
namespace {

constexpr char32_t kBlackHead = 0xE0A4;
constexpr char32_t kHalfHead = 0xE0A3;
constexpr char32_t kWholeHead = 0xE0A2;
constexpr char32_t kFlagUp = 0xE240;
constexpr char32_t kFlagDown = 0xE241;
constexpr char32_t kWholeRest = 0xE4E3;

std::string code_text(char32_t code) {
  std::string out;
  base::append_utf8(out, code);
  return out;
}

// A glyph code packs four fields: bit 0 for a hollow head, bits 8 to 15 for a stem, 16 to 23 for
// the flag count and 24 to 31 for the dots. So 0x01010100 is a filled head with a stem, one flag
// and one dot, a dotted eighth.
bool hollow(std::uint32_t code) { return (code & 1) != 0; }
bool stemmed(std::uint32_t code) { return (code >> 8 & 0xff) != 0; }
std::uint32_t flags(std::uint32_t code) { return code >> 16 & 0xff; }
std::uint8_t dots(std::uint32_t code) { return static_cast<std::uint8_t>(code >> 24 & 0xff); }

// The stem tells the two hollow heads apart; a filled head is black with or without one.
char32_t head_of(std::uint32_t code) {
  if (hollow(code)) return stemmed(code) ? kHalfHead : kWholeHead;
  return kBlackHead;
}

// Ledger lines from position ±6 out to the head; `half` is the half-length.
void ledger_lines(const ui::Painter& painter, float x, float y, std::int32_t position, float s,
                  float half, ui::Stroke stroke) {
  // Positions count half spaces from the middle line, so the staff's outer lines are at 4 and the
  // first ledger line at 6. Smaller distances draw nothing.
  const std::int32_t reach = std::abs(position);
  for (std::int32_t k = 6; k <= reach; k += 2) {
    const float offset = static_cast<float>(reach - k) * 0.5f * s;
    const float at = position > 0 ? y + offset : y - offset;
    painter.line_segment({x - half, at}, {x + half, at}, stroke);
  }
}

ui::FontId label_font(float s) {
  return ui::FontId{10.5f / 8.5f * s, std::string(ui::kMonospaceFamily)};
}

}  // namespace

void paint_note(const ui::Painter& painter, const engrave::PlacedNote& note, float s,
                NoteColors colors) {
  const float x = note.head_x, y = note.head_y;
  const std::int32_t p = note.staff_position;
  // Ledger lines go first so that the head covers them.
  ledger_lines(painter, x, y, p, s, s, ui::Stroke{1.0f, colors.ledger});
  const std::uint32_t code = note.glyph_code;
  const ui::Rect head =
      draw_music_glyph(painter, code_text(head_of(code)), x, y, s, GlyphAlign::centre, colors.glyph);
  if (stemmed(code)) {
    // The stem starts slightly off the head's centre, up for a stem going up and down for one
    // going down. A displaced head sits on the other side of its stem, which reverses the offset.
    const float e = note.stem_up == note.displaced ? 0.168f * s : -0.168f * s;
    painter.line_segment({note.stem_x, y + e}, {note.stem_x, note.stem_end_y},
                         ui::Stroke{0.12f * s, colors.glyph});
  }
  const std::uint32_t n = flags(code);
  // Beamed notes get their strokes from the beam instead. Up and down flags alternate in the font,
  // hence the step of two: three flags on an upward stem give 0xE240 + 4. Counts above 4 draw no
  // flag.
  if (!note.beamed && n >= 1 && n <= 4) {
    const char32_t flag = (note.stem_up ? kFlagUp : kFlagDown) + 2 * (n - 1);
    draw_music_glyph(painter, code_text(flag), note.stem_x - 0.06f * s, note.stem_end_y, s,
                     GlyphAlign::left, colors.glyph);
  }
  // An odd position lies in a space and keeps its dot level; on a line the dot moves up half a
  // space so the line does not run through it. The comparison with 0 also holds for negative odd
  // positions.
  const float dot_y = p % 2 != 0 ? y : y - 0.5f * s;
  // The edge is infinite when the head could not be drawn, and dots placed from it would be lost.
  if (dots(code) > 0 && std::isfinite(head.max.x)) {
    draw_dots(painter, dots(code), head.max.x, dot_y, s, colors.glyph);
  }
  if (note.has_accidental && std::isfinite(head.min.x)) {
    // Column 0 ends 0.23 spaces left of the head and each further column 1.85 more: at s = 10,
    // column 1 ends 20.8 points away.
    const float right = head.min.x - (static_cast<float>(note.accidental_column) * 1.85f + 0.23f) * s;
    draw_accidental(painter, {right, y}, s, note.accidental_alteration, GlyphAlign::right,
                    colors.glyph);
  }
}

// Everything about the note shrinks to 0.68 of the staff space except the spacing of its ledger
// lines, which must continue the full-size staff. Stems go up at a fixed length, and the line
// width is held at 0.9 or more so that it stays visible.
void paint_grace_note(const ui::Painter& painter, const engrave::PlacedGraceNote& grace, float s,
                      NoteColors colors) {
  const float d = 0.68f * s;
  const float w = std::max(0.12f * d, 0.9f);
  const float x = grace.x, y = grace.y;
  ledger_lines(painter, x, y, grace.staff_position, s, d, ui::Stroke{w, colors.ledger});
  const std::uint32_t code = grace.glyph_code;
  const ui::Rect head =
      draw_music_glyph(painter, code_text(head_of(code)), x, y, d, GlyphAlign::centre, colors.glyph);
  if (grace.accidental_shown && std::isfinite(head.min.x)) {
    draw_accidental(painter, {head.min.x - 0.16f * d, y}, d, grace.alteration, GlyphAlign::right,
                    colors.glyph);
  }
  // The flag and the slash are built on the stem, so a note without one ends here.
  if (!stemmed(code)) return;
  const float t = x + 0.54f * d;
  const ui::Stroke stem{w, colors.glyph};
  painter.line_segment({t, y - 0.15f * d}, {t, y - 3.35f * d}, stem);
  const std::uint32_t n = flags(code);
  if (n >= 1 && n <= 4) {
    draw_music_glyph(painter, code_text(kFlagUp + 2 * (n - 1)), t, y - 3.35f * d, d,
                     GlyphAlign::left, colors.glyph);
  }
  if (grace.slashed) {
    painter.line_segment({t - 0.8f * d, y - 0.85f * d}, {t + 1.1f * d, y - 2.55f * d}, stem);
  }
}

void paint_rest(const ui::Painter& painter, const engrave::PlacedRest& rest, float s,
                ui::Color32 color) {
  // Values 1 to 6 count on from the whole rest's code; 0 and anything larger fall back to the
  // whole rest. That one is raised by a space, since it hangs from a line while the others are
  // placed at the rest's own y.
  const bool whole = rest.rest_glyph == 0 || rest.rest_glyph > 6;
  const char32_t code = whole ? kWholeRest : kWholeRest + rest.rest_glyph;
  const ui::Rect glyph = draw_music_glyph(painter, code_text(code), rest.x,
                                          whole ? rest.y - s : rest.y, s, GlyphAlign::centre, color);
  if (rest.dots > 0 && std::isfinite(glyph.max.x)) {
    draw_dots(painter, rest.dots, glyph.max.x, rest.y - 0.5f * s, s, color);
  }
}

void paint_beam(const ui::Painter& painter, const engrave::PlacedBeam& beam, float s,
                ui::Color32 color) {
  // Half the thickness: at a staff space of 8.5 a beam is 4.4 points thick, and a pitch of 6
  // leaves a gap of 1.6 between beams.
  const float h = 2.2f / 8.5f * s;
  // A beam count of 0 still draws one beam.
  const int count = std::max<int>(beam.beam_count, 1);
  for (int i = 0; i < count; ++i) {
    // Further beams stack from the stem ends towards the heads: downwards for upward stems,
    // upwards otherwise.
    const float o = static_cast<float>(i) * 6.0f / 8.5f * s * (beam.stems_up ? 1.0f : -1.0f);
    painter.polygon({{beam.start_x, beam.start_y + o - h},
                     {beam.end_x, beam.end_y + o - h},
                     {beam.end_x, beam.end_y + o + h},
                     {beam.start_x, beam.start_y + o + h}},
                    color, ui::Stroke{});
  }
}

void paint_tuplet(const ui::Painter& painter, const engrave::TupletBracket& tuplet, float s,
                  ui::Color32 color) {
  // Points from the bracket towards the notes. The hooks follow it and the number goes the
  // opposite way, so the text stays outside the bracket.
  const float c = tuplet.below ? -1.0f : 1.0f;
  const float x1 = tuplet.start_x, x2 = tuplet.end_x, y = tuplet.y;
  if (tuplet.bracket_shown) {
    const ui::Stroke stroke{1.0f, color};
    const float hook = y + 4.0f / 8.5f * s * c;
    painter.line_segment({x1, y}, {x2, y}, stroke);
    painter.line_segment({x1, y}, {x1, hook}, stroke);
    painter.line_segment({x2, y}, {x2, hook}, stroke);
  }
  if (!tuplet.number_text.empty()) {
    const ui::Align2 anchor = tuplet.below ? ui::Align2{ui::Align::center, ui::Align::min}
                                           : ui::Align2{ui::Align::center, ui::Align::max};
    painter.text({(x1 + x2) / 2, y - s / 8.5f * c}, anchor, tuplet.number_text, label_font(s),
                 color);
  }
}

void paint_volta(const ui::Painter& painter, const engrave::VoltaBracket& volta, float s,
                 ui::Color32 color) {
  for (const engrave::LineSegment& segment : engrave::volta_segments(volta, s)) {
    painter.line_segment({segment.x0, segment.y0}, {segment.x1, segment.y1},
                         ui::Stroke{1.2f, color});
  }
  // Without numbers the bracket stands alone; numbers 1 and 2 read "1,2.", with the text's bottom
  // edge just above the line.
  if (volta.numbers.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < volta.numbers.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(volta.numbers[i]);
  }
  text += '.';
  painter.text({volta.start_x + 0.6f * s, volta.y - 0.15f * s},
               ui::Align2{ui::Align::min, ui::Align::max}, text, label_font(s), color);
}

void paint_repeat_dots(const ui::Painter& painter, float x, float top_y, float bottom_y, float s,
                       ui::Color32 color) {
  // Half a space to either side of the middle puts the dots in the two spaces next to the middle
  // line.
  const float middle = (top_y + bottom_y) / 2;
  painter.circle({x, middle - 0.5f * s}, 0.18f * s, color, ui::Stroke{});
  painter.circle({x, middle + 0.5f * s}, 0.18f * s, color, ui::Stroke{});
}

// The kind decides the side of the dots: right of the bar for 0, left for 1, and both sides for
// any other value.
void paint_repeat_barline(const ui::Painter& painter, const engrave::RepeatBarline& bar, float s,
                          ui::Color32 color) {
  const float a = 3.0f / 8.5f * s, b = 1.0f / 8.5f * s;
  const auto line = [&](float x, float width) {
    painter.line_segment({x, bar.top_y}, {x, bar.bottom_y}, ui::Stroke{width, color});
  };
  const auto dots_at = [&](float x) { paint_repeat_dots(painter, x, bar.top_y, bar.bottom_y, s, color); };
  const float x = bar.x;
  switch (bar.kind) {
    case 0:
      // Line positions are centres, so half the width is added to make the thick line begin at x.
      // At a staff space of 8.5 its centre is at x + 1.5, the thin line at x + 6 and the dots at
      // about x + 10.7.
      line(x + a / 2, a);
      line(x + 2 * a, b);
      dots_at(x + 2 * a + 0.55f * s);
      break;
    case 1:
      line(x - a / 2, a);
      line(x - 2 * a, b);
      dots_at(x - 2 * a - 0.55f * s);
      break;
    default: {
      const float r = 7.0f / 8.5f * s;
      line(x - r, b);
      line(x - r + b + a, a);
      line(x + r, a);
      dots_at(x - r - 0.55f * s);
      dots_at(x + r + 0.55f * s);
      break;
    }
  }
}

void paint_clef(const ui::Painter& painter, const engrave::ClefMark& clef, float factor,
                ui::Color32 color) {
  const score::Clef c{static_cast<score::ClefSign>(clef.sign), clef.line, clef.octave_change};
  const auto glyph = engrave::clef_glyph(c);
  if (!glyph) return;
  float k = 2;
  if (clef.sign <= 2) {
    k = clef.line == 0 ? 4.0f : clef.line <= 5 ? 5.0f - static_cast<float>(clef.line) : 0.0f;
  }
  const float g = clef.staff_space;
  // The factor scales the glyph but not its offset down the staff, so a smaller clef still sits on
  // its proper line.
  const float u = factor * g;
  const ui::Rect r = draw_music_glyph(painter, code_text(glyph->code_point), clef.x,
                                      clef.staff_top_y + k * g, u, GlyphAlign::left, color);
  // Side 2 or number 0 means no octave mark. Side 0 puts it below the clef's ink and other sides
  // above, centred on the ink and at 0.45 of the clef's size.
  if (glyph->octave_side == 2 || glyph->octave_number == 0 || !std::isfinite(r.min.x)) return;
  const float y = glyph->octave_side == 0 ? r.max.y + 0.6f * u : r.min.y - 0.6f * u;
  draw_music_glyph(painter, engrave::time_signature_digits(glyph->octave_number),
                   (r.min.x + r.max.x) / 2, y, 0.45f * u, GlyphAlign::centre, color);
}

void paint_signatures(const ui::Painter& painter, const engrave::SystemSignatures& marks, float g,
                      ui::Color32 ink, ui::Color32 key) {
  for (const engrave::ClefMark& clef : marks.clefs) paint_clef(painter, clef, 1.0f, ink);
  for (const engrave::KeyAccidentalMark& mark : marks.key_accidentals) {
    draw_accidental(painter, {mark.x, mark.y}, g, mark.alteration, GlyphAlign::left, key);
  }
}

void paint_signature_change(const ui::Painter& painter, const engrave::SignatureChange& change,
                            float g, ui::Color32 ink, ui::Color32 key) {
  // Clefs in a change are drawn at 0.78 of full size. Naturals and new accidentals share one loop
  // because their x positions are already laid out.
  for (const engrave::ClefMark& clef : change.clefs) paint_clef(painter, clef, 0.78f, ink);
  for (const auto* list : {&change.naturals, &change.key_accidentals}) {
    for (const engrave::KeyAccidentalMark& mark : *list) {
      draw_accidental(painter, {mark.x, mark.y}, g, mark.alteration, GlyphAlign::left, key);
    }
  }
}

void paint_time_signature(const ui::Painter& painter, const engrave::TimeSignatureMark& mark,
                          float top_y, float g, ui::Color32 color) {
  // One and three spaces below the top line are the middles of the staff's upper and lower halves.
  // Centring each number on the same x keeps 12 over 8 aligned.
  draw_music_glyph(painter, engrave::time_signature_digits(mark.beats), mark.x, top_y + g, g,
                   GlyphAlign::centre, color);
  draw_music_glyph(painter, engrave::time_signature_digits(mark.beat_type), mark.x, top_y + 3 * g,
                   g, GlyphAlign::centre, color);
}

}  // namespace ostrel::notation
