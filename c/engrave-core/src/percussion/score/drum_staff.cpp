/*
 * Draws five-line drum notation as PDF content operations, in points with y growing upwards. A
 * system draws its staff, clef and bar lines and calls for its measures one by one; a measure
 * picks the hits in its time window, places them, beams them, joins chord stems, then draws notes
 * and beams. The placements are the shared state: beaming rewrites stem ends and sets `beamed`,
 * and the later steps read both, so this order matters. Symbols sit in marked-content sections,
 * and colour and line width changes stay between q and Q.
 */
#include "engrave/percussion/drum_staff.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace engrave {

using onset::Articulation;
using onset::DrumPiece;
using score_pdf::PdfObject;

namespace {

constexpr float kStaffLeft = 42.0f;
constexpr float kStaffRight = 559.0f;
constexpr float kMeasuresLeft = 88.0f;
// Must stay kStaffRight - kMeasuresLeft (559 - 88), so that the last bar line lands on the staff's
// end.
constexpr float kMeasureArea = 471.0f;
// 4/3 * (sqrt(2) - 1), the control-point distance with which a cubic curve approximates a quarter
// circle of radius 1.
constexpr float kBezierCircle = 0.5522848f;
// Measure numbers: 7.5 pt, centred on the bar line that opens the measure, with
// their baseline 2 pt above the crash's cross (40 pt up, 4 pt tall). At the bar
// line no notehead, stem or mark of either measure reaches them.
constexpr float kMeasureNumberSize = 7.5f;
constexpr float kMeasureNumberRise = 46.0f;
// An accent's centre beyond the stem's end (or the beam over it): two voices share
// the staff, so each voice's accents sit outside it, at its stems' end. At 7 pt the
// wedge (4 pt tall) clears an up stem's beam (2.8 pt) and a down stem's flags.
constexpr float kAccentBeyondStem = 7.0f;

PdfObject real(float v) {
  return PdfObject::real(v);
}

void op(ContentOps& ops, const char* name, std::vector<PdfObject> operands = {}) {
  ops.push_back({name, std::move(operands)});
}

// Runs `draw` inside a marked-content section.
template <class Draw>
void marked(ContentOps& ops, std::string_view tag, Draw draw) {
  push_marked_begin(ops, tag);
  draw();
  push_marked_end(ops);
}

// The two foot-played pieces form the lower voice and the others share the upper one. Beaming,
// chord stems and note lengths keep the voices apart through this choice.
bool stem_down(DrumPiece piece) noexcept {
  return piece == DrumPiece::kick || piece == DrumPiece::pedal_hat;
}

bool cross_head(const onset::DrumScoreEvent& e) noexcept {
  switch (e.articulation) {
    case Articulation::rimshot:
    case Articulation::side_stick:
    case Articulation::choke:
      return true;
    default:
      break;
  }
  return onset::is_cymbal(e.piece);
}

// Unbeamed notes struck together with one stem direction are one chord: they all
// take the longest stem, so that no flag or accent sits halfway up another note's
// stem.
void join_chord_stems(std::vector<NotePlacement>& notes) {
  // Runs after group_beams, whose `beamed` marks it reads. Ends can be changed in place because
  // the outermost one wins in whatever order notes come: heads at y + 20 and y + 28 start with
  // stem ends at y + 49 and y + 57, and both finish at y + 57.
  for (NotePlacement& note : notes) {
    if (note.beamed) continue;
    for (const NotePlacement& other : notes) {
      if (other.beamed || other.stemDown != note.stemDown ||
          other.event->timestampMs != note.event->timestampMs)
        continue;
      note.stemEndY = note.stemDown ? std::min(note.stemEndY, other.stemEndY)
                                    : std::max(note.stemEndY, other.stemEndY);
    }
  }
}

}  // namespace

// Rounds up twice: 21 measures need 6 systems and 2 pages. std::fmax also turns a NaN bar length
// into 1, so later divisions by measureMs get at least 1 ms.
SheetLayout SheetLayout::of(const onset::DrumScore& score) {
  SheetLayout layout;
  layout.measures = score.bar_count();
  layout.systems = (layout.measures + 3) / 4;
  layout.pages = (layout.systems + 4) / 5;
  layout.measureMs = std::fmax(score.bar_ms(), 1.0);
  return layout;
}

// One staff step is half the 8 pt line distance: step 0 is the lowest line, step 8 the highest.
float staff_offset(DrumPiece piece) noexcept {
  return 4.0f * static_cast<float>(onset::piece_info(piece).staff_step);
}

void push_marked_begin(ContentOps& ops, std::string_view tag) {
  op(ops, "BMC", {PdfObject::name(tag)});
}

void push_marked_end(ContentOps& ops) {
  op(ops, "EMC");
}

void stroke_line(ContentOps& ops, float x1, float y1, float x2, float y2, float gray, float width) {
  op(ops, "q");
  op(ops, "G", {real(gray)});
  op(ops, "w", {real(width)});
  op(ops, "m", {real(x1), real(y1)});
  op(ops, "l", {real(x2), real(y2)});
  op(ops, "S");
  op(ops, "Q");
}

void fill_rect(ContentOps& ops, float x, float y, float w, float h) {
  op(ops, "q");
  op(ops, "rg", {real(0), real(0), real(0)});
  op(ops, "re", {real(x), real(y), real(w), real(h)});
  op(ops, "f");
  op(ops, "Q");
}

void show_text(ContentOps& ops, std::string_view text, float x, float y, std::string_view font,
               float size) {
  op(ops, "BT");
  op(ops, "Tf", {PdfObject::name(font), real(size)});
  op(ops, "Td", {real(x), real(y)});
  op(ops, "Tj", {PdfObject::literal_string(text)});
  op(ops, "ET");
}

void draw_ellipse(ContentOps& ops, float cx, float cy, float rx, float ry, bool filled,
                  float width) {
  const float k = kBezierCircle;
  op(ops, "q");
  if (filled) {
    op(ops, "rg", {real(0), real(0), real(0)});
  } else {
    op(ops, "G", {real(0)});
    op(ops, "w", {real(width)});
  }
  op(ops, "m", {real(cx + rx), real(cy)});
  op(ops, "c",
     {real(cx + rx), real(cy + k * ry), real(cx + k * rx), real(cy + ry), real(cx), real(cy + ry)});
  op(ops, "c",
     {real(cx - k * rx), real(cy + ry), real(cx - rx), real(cy + k * ry), real(cx - rx), real(cy)});
  op(ops, "c",
     {real(cx - rx), real(cy - k * ry), real(cx - k * rx), real(cy - ry), real(cx), real(cy - ry)});
  op(ops, "c",
     {real(cx + k * rx), real(cy - ry), real(cx + rx), real(cy - k * ry), real(cx + rx), real(cy)});
  op(ops, filled ? "f" : "S");
  op(ops, "Q");
}

// Takes 0.52 em for each byte, whatever the letter: "120" at 12 pt counts as 18.72 pt. A
// multi-byte character counts once per byte.
float estimate_text_width(std::string_view text, float size) noexcept {
  return size * static_cast<float>(text.size()) * 0.52f;
}

// `y` is the lowest staff line; the highest is 32 pt above it.
void engrave_system(ContentOps& ops, const onset::DrumScore& score, const SheetLayout& layout,
                    std::uint64_t system, float y) {
  for (int i = 0; i < 5; ++i) {
    const float line = y + 8.0f * static_cast<float>(i);
    marked(ops, "StaffLine",
           [&] { stroke_line(ops, kStaffLeft, line, kStaffRight, line, 0, 0.7f); });
  }
  marked(ops, "PercussionClef", [&] {
    stroke_line(ops, 56, y + 6.4f, 56, y + 25.6f, 0, 2.8f);
    stroke_line(ops, 62, y + 6.4f, 62, y + 25.6f, 0, 1.8f);
  });
  if (system == 0) {
    marked(ops, "TimeSignature", [&] {
      const std::string num = std::to_string(score.timeSignature.numerator);
      const std::string den = std::to_string(score.timeSignature.denominator);
      show_text(ops, num, 69 - estimate_text_width(num, 12) / 2, y + 19.2f, "F2", 12);
      show_text(ops, den, 69 - estimate_text_width(den, 12) / 2, y + 5.2f, "F2", 12);
    });
  }
  const std::uint64_t first = 4 * system;
  // A short last system spreads its measures over the full width: with 10 measures, system 2 holds
  // measures 8 and 9 at 235.5 pt each. A system past the end still draws one measure, which keeps
  // the division below defined.
  const std::uint64_t count =
      layout.measures > first ? std::clamp<std::uint64_t>(layout.measures - first, 1, 4) : 1;
  const float mw = kMeasureArea / static_cast<float>(count);
  marked(ops, "MeasureBar",
         [&] { stroke_line(ops, kMeasuresLeft, y, kMeasuresLeft, y + 32, 0, 0.9f); });
  for (std::uint64_t i = 0; i < count; ++i) {
    const float x = kMeasuresLeft + static_cast<float>(i) * mw;
    const std::uint64_t n = first + i + 1;
    marked(ops, "MeasureNumber", [&] {
      const std::string number = std::to_string(n);
      show_text(ops, number, x - estimate_text_width(number, kMeasureNumberSize) / 2,
                y + kMeasureNumberRise, "F1", kMeasureNumberSize);
    });
    engrave_measure(ops, score, layout, n - 1, x, x + mw, y);
    const float width = n == layout.measures ? 1.4f : 0.9f;
    marked(ops, "MeasureBar", [&] { stroke_line(ops, x + mw, y, x + mw, y + 32, 0, width); });
  }
}

void engrave_measure(ContentOps& ops, const onset::DrumScore& score, const SheetLayout& layout,
                     std::uint64_t measure, float x0, float x1, float y) {
  const double start = static_cast<double>(measure) * layout.measureMs;
  const double end = start + layout.measureMs;
  std::vector<const onset::DrumScoreEvent*> hits;
  for (const onset::DrumScoreEvent& e : score.events) {
    const auto t = static_cast<double>(e.timestampMs);
    // Half-open window: a hit exactly on a bar line belongs to the measure that line opens, so it
    // is not drawn twice. At 2000 ms per measure, a hit at 2000 goes to measure 1.
    if (start <= t && t < end) hits.push_back(&e);
  }
  if (hits.empty()) {
    marked(ops, "MeasureRest", [&] { fill_rect(ops, (x0 + x1) / 2 - 7, y + 13, 14, 3.5f); });
    return;
  }
  const std::uint32_t beats = std::max<std::uint32_t>(score.timeSignature.numerator, 1);
  const double bl = layout.measureMs / beats;
  // Both voices count together here: a beat gets a rest when no hit starts in it, even if an
  // earlier note is drawn as lasting through it.
  for (std::uint32_t b = 0; b < beats; ++b) {
    const double from = start + b * bl, to = start + (b + 1) * bl;
    const bool empty = std::none_of(hits.begin(), hits.end(), [&](const onset::DrumScoreEvent* e) {
      const auto t = static_cast<double>(e->timestampMs);
      return from <= t && t < to;
    });
    if (!empty) continue;
    // Centre of the beat's share of the measure: beat 1 of 4 stands at 1.5/4 of the width.
    const float xr = x0 + (static_cast<float>(b) + 0.5f) / static_cast<float>(beats) * (x1 - x0);
    const float mid = y + 16;
    marked(ops, "BeatRest", [&] {
      op(ops, "q");
      op(ops, "G", {real(0)});
      op(ops, "w", {real(1.5f)});
      op(ops, "m", {real(xr + 1), real(mid + 9)});
      op(ops, "l", {real(xr - 3), real(mid + 3)});
      op(ops, "l", {real(xr + 2.5f), real(mid - 1)});
      op(ops, "l", {real(xr - 2), real(mid - 8)});
      op(ops, "S");
      op(ops, "Q");
    });
  }
  const double beat_ms = score.ms_per_beat();
  // group_beams works through pointers into `notes`, so the vector must not grow during that call;
  // the groups it returns hold plain coordinates.
  std::vector<NotePlacement> notes = place_notes(hits, start, layout, x0, x1, y);
  const std::vector<BeamGroup> beams = group_beams(notes, start, beat_ms);
  join_chord_stems(notes);
  // A note lasts until the next onset of its own voice, or to the measure's end after the last
  // one. In a 2000 ms measure, kicks at 0 and 1500 last 1500 and 500 ms, whatever the upper voice
  // plays between.
  for (const NotePlacement& note : notes) {
    const std::uint64_t t = note.event->timestampMs;
    std::uint64_t next = 0;
    bool found = false;
    for (const NotePlacement& other : notes) {
      // Notes struck at the same moment are skipped, or a chord would get length 0.
      if (&other == &note || other.stemDown != note.stemDown || other.event->timestampMs <= t)
        continue;
      if (!found || other.event->timestampMs < next) next = other.event->timestampMs;
      found = true;
    }
    const double duration = found ? static_cast<double>(next - t)
                                  : std::round(std::max(end - static_cast<double>(t), 0.0));
    engrave_note(ops, note, beat_ms, duration);
  }
  for (const BeamGroup& group : beams) engrave_beam(ops, group);
}

std::vector<NotePlacement> place_notes(const std::vector<const onset::DrumScoreEvent*>& hits,
                                       double measure_start, const SheetLayout& layout, float x0,
                                       float x1, float y) {
  const float left = x0 + 8;
  const float width = std::max(x1 - x0 - 16, 8.0f);
  std::vector<NotePlacement> out;
  out.reserve(hits.size());
  for (const onset::DrumScoreEvent* e : hits) {
    // The clamp keeps a hit inside the measure despite rounding. The note area is inset by 8 pt on
    // both sides: in a 117.75 pt measure, a hit halfway stands at x0 + 8 + 50.875.
    const double f = std::clamp(
        (static_cast<double>(e->timestampMs) - measure_start) / layout.measureMs, 0.0, 0.999999);
    NotePlacement p;
    p.event = e;
    p.x = left + static_cast<float>(f) * width;
    p.headY = y + staff_offset(e->piece);
    p.stemDown = stem_down(e->piece);
    p.stemEndY = p.stemDown ? p.headY - 27 : p.headY + 29;
    out.push_back(p);
  }
  return out;
}

// Groups the upper voice by beat and writes the result back into the placements. A beat with a
// single onset, or whose notes span less than 2 pt, is left alone and its notes stay open to
// flags.
std::vector<BeamGroup> group_beams(std::vector<NotePlacement>& placements, double measure_start,
                                   double beat_ms) {
  std::map<std::uint64_t, std::vector<NotePlacement*>> beats;
  for (NotePlacement& p : placements) {
    if (p.stemDown || stem_down(p.event->piece)) continue;
    const double beat = std::floor(
        std::max((static_cast<double>(p.event->timestampMs) - measure_start) / beat_ms, 0.0));
    beats[static_cast<std::uint64_t>(beat)].push_back(&p);
  }
  std::vector<BeamGroup> groups;
  for (auto& [beat, notes] : beats) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NotePlacement* a, const NotePlacement* b) {
                       if (a->event->timestampMs != b->event->timestampMs)
                         return a->event->timestampMs < b->event->timestampMs;
                       return a->event->piece < b->event->piece;
                     });
    // Distinct times in rising order: a chord counts once, so a chord alone in its beat gets no
    // beam and no gap below is 0.
    std::vector<std::uint64_t> onsets;
    for (const NotePlacement* n : notes)
      if (onsets.empty() || onsets.back() != n->event->timestampMs)
        onsets.push_back(n->event->timestampMs);
    if (onsets.size() < 2) continue;
    float min_x = notes.front()->x, max_x = notes.front()->x, top = notes.front()->headY;
    for (const NotePlacement* n : notes) {
      min_x = std::min(min_x, n->x);
      max_x = std::max(max_x, n->x);
      top = std::max(top, n->headY);
    }
    if (max_x - min_x < 2) continue;
    // A level beam 31 pt above the highest head, so even that note keeps a full stem.
    const float beam_y = top + 31;
    for (NotePlacement* n : notes) {
      n->stemEndY = beam_y;
      n->beamed = true;
    }
    // The smallest gap decides for the whole beat. With 500 ms beats the limit is 150 ms: a 125 ms
    // gap gives two bars, triplets at about 167 ms give one.
    std::uint64_t gap = onsets[1] - onsets[0];
    for (std::size_t i = 2; i < onsets.size(); ++i) gap = std::min(gap, onsets[i] - onsets[i - 1]);
    const std::uint8_t count = static_cast<double>(gap) <= 0.3 * beat_ms ? 2 : 1;
    // Note centres shifted by 4 pt to reach the up stems, which stand 4.2 pt right of them.
    groups.push_back({min_x + 4, max_x + 4, beam_y, count});
  }
  return groups;
}

// Expects final stem ends, since stem, accent and flags are placed from them. `duration_ms`
// affects nothing but the flags.
void engrave_note(ContentOps& ops, const NotePlacement& note, double beat_ms, double duration_ms) {
  const onset::DrumScoreEvent& e = *note.event;
  const float x = note.x, h = note.headY;
  if (cross_head(e)) {
    marked(ops, "NoteheadX", [&] {
      stroke_line(ops, x - 4, h - 4, x + 4, h + 4, 0, 1.4f);
      stroke_line(ops, x - 4, h + 4, x + 4, h - 4, 0, 1.4f);
    });
  } else {
    marked(ops, "NoteheadNormal", [&] { draw_ellipse(ops, x, h, 4.7f, 3.25f, true, 0); });
  }
  if (e.articulation == Articulation::ghost) {
    marked(ops, "GhostParentheses", [&] {
      show_text(ops, "(", x - 8.2f, h - 3.2f, "F1", 9);
      show_text(ops, ")", x + 5.2f, h - 3.2f, "F1", 9);
    });
  }
  const float sx = note.stemDown ? x - 4.2f : x + 4.2f;
  if (e.articulation == Articulation::accent) {
    // Centred on the stem, beyond its end.
    const float a =
        note.stemDown ? note.stemEndY - kAccentBeyondStem : note.stemEndY + kAccentBeyondStem;
    marked(ops, "Accent", [&] {
      stroke_line(ops, sx - 4.5f, a + 2, sx + 4.5f, a, 0, 1);
      stroke_line(ops, sx + 4.5f, a, sx - 4.5f, a - 2, 0, 1);
    });
  }
  if (e.piece == DrumPiece::open_hat)
    marked(ops, "OpenHatMarker", [&] { draw_ellipse(ops, x, h + 12, 3, 3, false, 0.9f); });
  if (e.articulation == Articulation::choke)
    marked(ops, "Choke", [&] { show_text(ops, "+", x - 3, h + 9, "F2", 8); });
  if (e.articulation == Articulation::bell)
    marked(ops, "Bell", [&] { show_text(ops, "b", x - 2, h + 9, "F2", 6.5f); });

  marked(ops, note.stemDown ? "StemDown" : "StemUp",
         [&] { stroke_line(ops, sx, h, sx, note.stemEndY, 0, 0.9f); });
  if (note.beamed) return;
  const double r = duration_ms / std::max(beat_ms, 1.0);
  // With 500 ms beats, up to 200 ms gives two flags, up to 400 ms one, longer none. The limits lie
  // between the exact ratios 0.25, 0.5 and 1, so slightly uneven timing keeps the same flags.
  const int flags = r <= 0.4 ? 2 : r <= 0.8 ? 1 : 0;
  for (int k = 0; k < flags; ++k) {
    marked(ops, "Flag", [&] {
      op(ops, "q");
      op(ops, "G", {real(0)});
      op(ops, "w", {real(1.2f)});
      if (!note.stemDown) {
        const float t = note.stemEndY - 5.0f * static_cast<float>(k);
        op(ops, "m", {real(sx), real(t)});
        op(ops, "c",
           {real(sx + 7), real(t - 2), real(sx + 7), real(t - 8), real(sx + 3), real(t - 11)});
      } else {
        // Flags stand right of the stem in both directions; a down stem's curls
        // upwards from its lower end.
        const float t = note.stemEndY + 5.0f * static_cast<float>(k);
        op(ops, "m", {real(sx), real(t)});
        op(ops, "c",
           {real(sx + 7), real(t + 2), real(sx + 7), real(t + 8), real(sx + 3), real(t + 11)});
      }
      op(ops, "S");
      op(ops, "Q");
    });
  }
}

void engrave_beam(ContentOps& ops, const BeamGroup& group) {
  marked(ops, "Beam", [&] {
    marked(ops, group.beamCount == 2 ? "BeamSixteenth" : "BeamEighth", [&] {
      // `y` is the lower edge of the first bar, where the stems end; the second lies 5 pt lower,
      // leaving a 2.2 pt gap between them.
      for (int k = 0; k < group.beamCount; ++k)
        fill_rect(ops, group.x0, group.y - 5.0f * static_cast<float>(k), group.x1 - group.x0, 2.8f);
    });
  });
}

}  // namespace engrave
