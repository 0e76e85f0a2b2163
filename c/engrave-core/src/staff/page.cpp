/*
 * Lays a two-staff part out as pages of marks and turns these into a PDF. render_score_pdf checks
 * the score, loads the fonts and filters the texts; engrave_score_pages breaks the measures into
 * systems, opens a page when one doesn't fit and hands finished pages to a sink, which replays the
 * marks through draw_marks. Within a measure the steps share a MeasureDraw: the signature and the
 * measure's length have to be settled before anything is placed by time. Coordinates are in points
 * with y running down, and a staff space is 6.
 */
#include "engrave/staff/page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "base/utf8.h"
#include "engrave/staff/music_font.h"
#include "engrave/staff/notation_operations.h"
#include "engrave/staff/placement_beams.h"
#include "engrave/staff/placement_model.h"
#include "score/grand_staff.h"
#include "score_pdf/pdf_font.h"

namespace engrave {
namespace {

constexpr float kLowestSystemBottom = 799.89f;
constexpr float kSystemRight = kPageSystemLeft + kPageSystemWidth;
constexpr std::size_t kMeasuresPerSystem = 5;
constexpr float kSharpPlaces[] = {0, 1.5f, -0.5f, 1, 2.5f, 0.5f, 2};
constexpr float kFlatPlaces[] = {2, 0.5f, 2.5f, 1, 3, 1.5f, 3.5f};
constexpr float kStaffSpace = 6;
constexpr float kMiddleLine = 12;  // below a staff's top line
constexpr float kStemOffset = 3.12f;
constexpr float kStemLength = 18.6f;
constexpr float kStemWidth = 0.82f;
constexpr float kBeamThickness = 0.5f * kStaffSpace;
constexpr float kBeamSpacing = 0.75f * kStaffSpace;  // centre to centre
constexpr float kSmallestChordName = 4;              // font size, points

void line(ScorePage& page, float x0, float y0, float x1, float y1, float width) {
  PageMark m;
  m.kind = PageMark::Kind::Line;
  m.x[0] = x0, m.y[0] = y0, m.x[1] = x1, m.y[1] = y1;
  m.width = width;
  page.marks.push_back(std::move(m));
}

void curve(ScorePage& page, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
           float y3, float width) {
  PageMark m;
  m.kind = PageMark::Kind::Curve;
  m.x[0] = x0, m.y[0] = y0, m.x[1] = x1, m.y[1] = y1;
  m.x[2] = x2, m.y[2] = y2, m.x[3] = x3, m.y[3] = y3;
  m.width = width;
  page.marks.push_back(std::move(m));
}

void text(ScorePage& page, std::string_view s, float x, float y, float size) {
  PageMark m;
  m.kind = PageMark::Kind::Text;
  m.x[0] = x, m.y[0] = y;
  m.size = size;
  m.text = std::string(s);
  page.marks.push_back(std::move(m));
}

void glyph(ScorePage& page, char32_t code, float x, float y, float u, bool centred) {
  PageMark m;
  m.kind = PageMark::Kind::Glyph;
  m.x[0] = x, m.y[0] = y;
  m.size = u;
  m.code = code;
  m.centred = centred;
  page.marks.push_back(std::move(m));
}

std::size_t onset_count(const score::Measure& measure) {
  std::set<std::uint32_t> onsets;
  // A chord counts once however many notes it has, across both staves; a rest's onset counts as
  // well.
  for (const score::ScoreEvent& e : measure.events) onsets.insert(e.onset());
  return onsets.size();
}

float measure_width(const score::Measure& measure, bool first) {
  const auto n = static_cast<float>(onset_count(measure));
  // Six onsets ask for 78 + 16 = 94 points, or 136 at a system's start, where the clefs need room.
  // The cap lets a crowded measure still fit a system alone.
  const float w = 78 + 8 * std::max(0.0f, n - 4) + (first ? 42.0f : 0.0f);
  return std::min(w, kPageSystemWidth);
}

// Ranges [first, first + widths.size()) with their stretched widths.
std::vector<std::pair<std::size_t, std::vector<float>>> group_systems(
    const score::ScorePart& part) {
  std::vector<std::pair<std::size_t, std::vector<float>>> systems;
  const auto& measures = part.measures;
  std::size_t i = 0;
  while (i < measures.size()) {
    // The first measure is taken without a test, so the outer loop always moves on. Its own
    // new_system flag has no effect, as it starts a system anyway.
    std::vector<float> widths{measure_width(measures[i], true)};
    float running = widths.front();
    std::size_t j = i + 1;
    while (j < measures.size() && widths.size() < kMeasuresPerSystem) {
      const float w = measure_width(measures[j], false);
      if (running + w > kPageSystemWidth || measures[j].new_system == true) break;
      running += w;
      widths.push_back(w);
      ++j;
    }
    // Stretches the system to the full width, the last one too: measures wanting 400 points
    // together grow by kPageSystemWidth / 400.
    const float scale = kPageSystemWidth / std::max(running, 1.0f);
    for (float& w : widths) w *= scale;
    systems.emplace_back(i, std::move(widths));
    i = j;
  }
  return systems;
}

std::uint8_t lower_staff(std::uint8_t staff) {
  // Anything but staff 1 becomes 2, so the result less 1 is a valid index into tops.
  return staff_number(staff) == 1 ? 1 : 2;
}
float staff_reference(std::uint8_t staff) {
  // The diatonic index that lies on the staff's top line. One step is 3 points, so on the upper
  // staff index 34 lies 3 * (38 - 34) = 12 points down, on the middle line.
  return lower_staff(staff) == 1 ? 38.0f : 26.0f;
}

// An implicit measure lasts until its latest event ends; others follow the time signature: 480
// divisions in 6/8 give 480 * 6 * 4 / 8 = 1440 ticks. At least 1 comes back, because x_of divides
// by it.
std::uint32_t measure_length(const score::Measure& measure) {
  std::uint64_t length = 0;
  if (measure.implicit) {
    for (const score::ScoreEvent& e : measure.events)
      length = std::max<std::uint64_t>(length, e.end_tick());
  } else {
    const score::MeasureAttributes& a = measure.attributes;
    length = std::uint64_t{std::max<std::uint16_t>(a.divisions, 1)} * a.beats * 4 /
             std::max<std::uint8_t>(a.beat_type, 1);
  }
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(length, 1, 4294967295u));
}

char32_t rest_code(const std::string& name) {
  if (name == "whole") return 0xE4E3;
  if (name == "half") return 0xE4E4;
  if (name == "eighth") return 0xE4E6;
  if (name == "16th") return 0xE4E7;
  if (name == "32nd") return 0xE4E8;
  if (name == "64th") return 0xE4E9;
  return 0xE4E5;
}

char32_t page_accidental(std::int8_t alteration) {
  return alteration >= -2 && alteration <= 2 ? accidental_code(alteration) : kNatural;
}

int flag_count(const std::string& name) {
  if (name == "eighth") return 1;
  if (name == "16th") return 2;
  if (name == "32nd") return 3;
  if (name == "64th") return 4;
  return 0;
}

std::string decimal(std::uint64_t n) {
  return std::to_string(n);
}

// Room in points that the notes take above and below the two staves, at least 5 on each side. gap
// is the distance between the two top lines, with 24 for the upper staff itself: the defaults ask
// for 34 and get 48, for a height of 5 + 37 + 48 + 24 + 5 + 13 = 132.
struct SystemRoom {
  float above_upper = 5, below_upper = 5, above_lower = 5, below_lower = 5;
  float gap() const { return std::max(below_upper + 24 + above_lower, 48.0f); }
  // The 37 is the band for chord names, tempo and measure number; engrave_score_pages adds the
  // same 37 to find the first staff, so the two have to change together.
  float height() const { return above_upper + 37 + gap() + 24 + below_lower + 13; }
};

SystemRoom system_room(const score::ScorePart& part, std::size_t first, std::size_t count) {
  SystemRoom room;
  for (std::size_t m = first; m < first + count; ++m) {
    for (const score::ScoreEvent& e : part.measures[m].events) {
      const score::ScoreNote* note = e.note();
      if (note == nullptr || note->pitch.step == score::Step::None) continue;
      // k is the head's distance below the top line, negative above it. A head five steps over the
      // line has k = -15 and asks for 17 + 15 = 32 points above; for the room below, the staff's
      // own 24 come off.
      const float k = 3 * (staff_reference(note->staff) -
                           static_cast<float>(score::diatonic_index(note->pitch)));
      float& above = lower_staff(note->staff) == 1 ? room.above_upper : room.above_lower;
      float& below = lower_staff(note->staff) == 1 ? room.below_upper : room.below_lower;
      above = std::max(above, 17 - k);
      below = std::max(below, k + 17 - 24);
    }
  }
  return room;
}

// Holds references and a span into the caller's data, so it must not outlive the call that draws
// the measure. t1 and t2 are the two staves' top lines, system_y the top of the system's band.
struct MeasureContext {
  const score::ScorePart& part;
  std::size_t index;  // score measure index
  bool first_in_system;
  bool last_of_score;
  float left, right, system_y, t1, t2;
  std::span<const ChordLabel> chords;
  const std::function<float(std::string_view)>& text_width;
};

void draw_signature_digits(ScorePage& page, std::uint8_t number, float x, float y) {
  const std::string digits = decimal(number);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    glyph(page, kTimeSignatureZero + static_cast<char32_t>(digits[i] - '0'),
          x + 7.1f * static_cast<float>(i), y, 5.4f, false);
  }
}

// One measure being drawn: its context, its signature's width and its note area.
struct MeasureDraw {
  ScorePage& page;
  const MeasureContext& c;
  const score::Measure& measure;
  const score::Measure* previous;  // null for the first measure
  float tops[2];                   // the staves' top lines
  float advance = 0.0f;            // the clefs', key's and time's width
  float notes_left = 0.0f;
  float notes_width = 0.0f;
  std::uint32_t length = 0;  // ticks

  // Needs notes_left and notes_width from draw_signature and a length of at least 1. With
  // notes_left 100, notes_width 200 and length 1920, tick 480 lands at 150.
  float x_of(std::uint64_t t) const {
    return notes_left + static_cast<float>(t) * notes_width / static_cast<float>(length);
  }
};

// Clefs at a system's start, the key where it is new, the time where it changed;
// sets the signature's advance and the note area after it.
void draw_signature(MeasureDraw& d) {
  ScorePage& page = d.page;
  const MeasureContext& c = d.c;
  const score::MeasureAttributes& a = d.measure.attributes;
  const float L = c.left;
  float x = L + 4;
  if (c.first_in_system) {
    glyph(page, 0xE050, L + 4, c.t1 + 18, 6, false);
    glyph(page, 0xE062, L + 4, c.t2 + 6, 6, false);
    x = L + 25;
  }
  const bool key_shown = c.first_in_system || d.previous == nullptr ||
                         d.previous->attributes.fifths != a.fifths ||
                         d.previous->attributes.key_mode != a.key_mode;
  // The place tables have seven entries, hence the cap. A key without accidentals draws nothing
  // and takes no width.
  if (key_shown && a.fifths != 0) {
    const int count = std::min(std::abs(int{a.fifths}), 7);
    const bool sharps = a.fifths > 0;
    for (int staff = 0; staff < 2; ++staff) {
      for (int i = 0; i < count; ++i) {
        const float place = (sharps ? kSharpPlaces : kFlatPlaces)[i] + static_cast<float>(staff);
        glyph(page, sharps ? kSharp : kFlat, x + 5.1f * static_cast<float>(i),
              d.tops[staff] + 6 * place, 4.98f, false);
      }
    }
    x += 5.1f * static_cast<float>(count);
  }
  const bool time_shown = d.previous == nullptr || d.previous->attributes.beats != a.beats ||
                          d.previous->attributes.beat_type != a.beat_type;
  if (time_shown) {
    for (int staff = 0; staff < 2; ++staff) {
      draw_signature_digits(page, a.beats, x, d.tops[staff] + 6);
      draw_signature_digits(page, a.beat_type, x, d.tops[staff] + 18);
    }
    x += a.beats >= 10 || a.beat_type >= 10 ? 17.0f : 9.0f;
  }
  // At a system's start with two sharps and a new 4/4 the advance is 25 + 10.2 + 9 = 44.2, and the
  // notes begin 12 points later. A width of at least 1 keeps x_of rising in a measure that is too
  // narrow.
  d.advance = x - L;
  d.notes_left = L + d.advance + 12;
  d.notes_width = std::max(c.right - d.notes_left - 10, 1.0f);
}

// Chord names in two rows, each row's end starting at the measure's left edge; a name
// never runs over the one before it in its row.
void draw_chord_names(const MeasureDraw& d) {
  const MeasureContext& c = d.c;
  const float L = c.left, R = c.right;
  const float row_y[2] = {c.system_y + 10, c.system_y + 22};
  float row_end[2] = {L, L};
  for (const ChordLabel& chord : c.chords) {
    if (chord.measure_index != c.index) continue;
    // At least 1, because the width divides below and is 0 when no text font was loaded.
    float w = std::max(11.5f * c.text_width(chord.text), 1.0f);
    const float f = std::min(std::max(R - L - 8, 8.0f) / w, 1.0f);
    w *= f;
    float cx = std::min(R - w - 3, d.x_of(chord.offset));
    // The second row is used when the first is taken at this place and reaches further right than
    // the second.
    const int row = row_end[0] > cx && row_end[0] > row_end[1] ? 1 : 0;
    // The right limit wins over the row's end, so cx may still lie before that end; the next test
    // catches this.
    cx = std::min(R - w - 3, std::max(row_end[row], cx));
    float size = 11.5f * f;
    if (cx < row_end[row]) {
      // Both rows are full to the measure's end: the name is drawn smaller in the room
      // left after the one before it, never over it.
      const float room = R - 3 - row_end[row];
      // A name 40 points wide at size 11.5 is drawn at 5.75 in 20 points of room, but left out in
      // 10, where it would be about 2.9.
      if (room <= 0 || size * room / w < kSmallestChordName) continue;
      size *= room / w;
      w = room;
      cx = row_end[row];
    }
    text(d.page, chord.text, cx, row_y[row], size);
    row_end[row] = cx + w + 2;
  }
}

// The measure's first metronome mark, at its right end.
void draw_tempo_mark(const MeasureDraw& d) {
  const MeasureContext& c = d.c;
  for (const score::MeasureDirection& mark : d.measure.directions) {
    if (const auto tempo = metronome_tempo(mark)) {
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "%.0f BPM", static_cast<double>(tempo->bpm));
      text(d.page, buffer, std::max(c.left + 21, c.right - 39), c.system_y + 32, 7.4f);
      return;
    }
  }
}

// Rests of the two main voices, and the others' shorter than the measure; a whole
// measure's rest centred.
void draw_rests(const MeasureDraw& d) {
  for (const score::ScoreEvent& event : d.measure.events) {
    const score::ScoreRest* rest = event.rest();
    if (rest == nullptr || !(rest->voice < 3 || rest->duration < d.length)) continue;
    const float y = d.tops[lower_staff(rest->staff) - 1] + 12;
    // A rest that fills the measure gets the whole rest's sign whatever the meter, centred between
    // the barlines and not in the note area.
    if (rest->duration >= d.length) {
      glyph(d.page, 0xE4E3, (d.c.left + d.c.right) / 2, y, 6, true);
      continue;
    }
    const NoteType type = note_type_name(d.measure, event, rest->duration);
    const float rx = d.x_of(rest->onset);
    glyph(d.page, rest_code(type.name), rx, y, 6, true);
    pdf_dots(d.page, rx, y, type.dots);
  }
}

using ChordKey = std::tuple<std::uint32_t, std::uint8_t, std::uint16_t>;  // start, staff, voice
using HeldKey = std::tuple<std::uint8_t, std::int8_t, std::uint8_t>;      // letter, octave, staff

// Where a drawn chord's stem goes: from its lowest or its highest head, on the side
// its heads ask for alone. y runs down the page.
struct ChordStem {
  float low_y = 0, high_y = 0;  // the lowest and the highest head
  float low_x = 0, high_x = 0;
  int flags = 0;          // of its written value; 0 for a quarter or longer
  bool stemless = false;  // a whole note
  bool up = false;

  // An upward stem stands right of the lowest head, a downward one left of the highest. With the
  // lowest head at y 130 and the highest at 118 it runs from 130 up to 99.4, or from 118 down to
  // 148.6, past both heads.
  float x() const { return up ? low_x + kStemOffset : high_x - kStemOffset; }
  float root() const { return up ? low_y : high_y; }
  // The end of a stem of its own length from the head farthest from it.
  float reach() const { return up ? high_y - kStemLength : low_y + kStemLength; }
};

// The chord's heads bottom up, each with its ledger lines, the accidental it needs
// against those held in the measure, its dots and ties; where its stem goes.
ChordStem draw_chord_heads(const MeasureDraw& d, const ChordKey& key,
                           const std::vector<const score::ScoreEvent*>& members,
                           std::map<HeldKey, std::int8_t>& held) {
  ScorePage& page = d.page;
  const score::MeasureAttributes& a = d.measure.attributes;
  const auto [start, staff, voice] = key;
  const float top = d.tops[staff - 1];
  const float r = staff_reference(staff);
  const score::ScoreNote& first = *members.front()->note();
  // The lowest note speaks for the chord: its value sets the head, dots and flags for all members.
  const NoteType type = note_type_name(d.measure, *members.front(), first.duration);
  const char32_t head = type.name == "whole" ? 0xE0A2 : type.name == "half" ? 0xE0A3 : 0xE0A4;
  const float cx = d.x_of(start);
  ChordStem stem{.flags = flag_count(type.name), .stemless = type.name == "whole"};
  float previous_y = 0;
  bool previous_shifted = false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const score::ScoreNote& note = *members[i]->note();
    const float y = top + 3 * (r - static_cast<float>(score::diatonic_index(note.pitch)));
    // Heads a second or less apart would overlap, so the upper one moves right; the .06 absorbs
    // rounding. After a shifted head the next stays in place, so a cluster of three goes straight,
    // right, straight. This relies on members being sorted bottom up.
    const bool shifted = i > 0 && !previous_shifted && std::abs(previous_y - y) <= 3.06f;
    const float xn = cx + (shifted ? 4.8f : 0.0f);
    for (float ly = top - 6; ly >= y - 0.1f; ly -= 6)
      line(page, xn - 5.22f, ly, xn + 5.22f, ly, 0.55f);
    // The bottom line is at top + 24, so ledger lines below start at top + 30. A head at top + 33
    // gets one line, the next at top + 36 being past it.
    for (float ly = top + 30; ly <= y + 0.1f; ly += 6)
      line(page, xn - 5.22f, ly, xn + 5.22f, ly, 0.55f);

    const HeldKey held_key{static_cast<std::uint8_t>(note.pitch.step), note.pitch.octave, staff};
    // A first use in the measure starts from the key signature; after that the last drawn
    // accidental holds for the same letter, octave and staff, whatever the voice.
    const auto [found, fresh] = held.try_emplace(
        held_key, static_cast<std::int8_t>(score::key_alteration(
                      a.fifths, static_cast<char>('A' + static_cast<int>(note.pitch.step)))));
    // A note tied from before shows no accidental and leaves held as it was, so an untied repeat
    // later in the measure still gets its sign.
    if (note.pitch.alter != found->second && !note.tie_stop) {
      glyph(page, page_accidental(note.pitch.alter), xn - 8, y, 5.28f, true);
      found->second = note.pitch.alter;
    }
    glyph(page, head, xn, y, 6, true);
    pdf_dots(page, xn, y, type.dots);
    if (note.tie_start) {
      const std::uint32_t end = note.end_tick();
      // A tie within the measure stops short of the next head; one that reaches the measure's end
      // stops at the barline, and the branch below draws its other half in the next measure.
      pdf_tie(page, xn + 4.02f, end < d.length ? d.x_of(end) - 3 : d.c.right - 1, y + 3.12f);
    }
    if (note.tie_stop && note.onset == 0)
      pdf_tie(page, d.c.left + d.advance + 1, xn - 3, y + 3.12f);
    if (i == 0) stem.low_y = y, stem.low_x = xn;
    stem.high_y = y, stem.high_x = xn;
    previous_y = y;
    previous_shifted = shifted;
  }
  // The middle of the outer heads decides, and one exactly on the middle line gives an upward
  // stem.
  stem.up = (stem.low_y + stem.high_y) / 2 >= top + kMiddleLine;
  return stem;
}

// A chord's own stem, with its flags.
void draw_stem(ScorePage& page, const ChordStem& stem) {
  if (stem.stemless) return;
  const float x = stem.x();
  const float to = stem.reach();
  line(page, x, stem.root(), x, to, kStemWidth);
  if (stem.flags > 0) {
    // Codes come in pairs per flag count, up before down: two flags on a downward stem give 0xE240
    // + 2 + 1.
    const char32_t code = 0xE240 + static_cast<char32_t>(2 * (stem.flags - 1)) + (stem.up ? 0 : 1);
    glyph(page, code, x, to, 6, false);
  }
}

// Two or more chords beamed as the screen beams them: one stem side for the group (the
// head farthest from the middle line decides when the chords disagree), a straight
// beam over their stems rising or falling at most a staff space, shifted so that no
// stem is shorter than its own length, and as many beams as the chords have flags.
void draw_beamed(ScorePage& page, std::span<ChordStem> group, float top) {
  bool up = group.front().up;
  bool agree = true;
  float farthest = 0, reach = -1;
  const float middle = top + kMiddleLine;
  for (std::size_t i = 0; i < group.size(); ++i) {
    agree = agree && group[i].up == up;
    for (float y : {group[i].low_y, group[i].high_y}) {
      if (std::abs(y - middle) >= reach) reach = std::abs(y - middle), farthest = y - middle;
    }
  }
  if (!agree) up = farthest > 0;  // a head below the middle line: stems up
  // Has to happen before x, root and reach are read, since all three depend on up.
  for (ChordStem& stem : group) stem.up = up;
  const float x1 = group.front().x(), x2 = group.back().x();
  const float g = group.front().reach();
  // Stem ends at y 100 and 112 with 50 points between them differ by 12, cut to 6, for a slope of
  // 0.12. The lower bound of 1 keeps the division defined.
  const float slope =
      std::clamp(group.back().reach() - g, -kStaffSpace, kStaffSpace) / std::max(x2 - x1, 1.0f);
  float shift = 0;
  for (std::size_t i = 0; i < group.size(); ++i) {
    // f is how far the line from the first stem's end lies below this stem's own end. For upward
    // stems ending at 100, 90 and 100 the line is level, f is 0, 10 and 0, and the beam moves up
    // by 10 to y 90. Downward stems take the smallest f instead.
    const float f = (group[i].x() - x1) * slope + g - group[i].reach();
    shift = i == 0 ? f : (up ? std::max(shift, f) : std::min(shift, f));
  }
  const auto beam_y = [&](float x) { return (x - x1) * slope + g - shift; };
  for (const ChordStem& stem : group)
    line(page, stem.x(), stem.root(), stem.x(), beam_y(stem.x()), kStemWidth);
  // Each beam's outer edge on the line, the next ones toward the heads.
  const float inward = up ? 1.0f : -1.0f;
  const float half_stem = kStemWidth / 2;
  for (int k = 0; k < group.front().flags; ++k) {
    // Beam centres lie 1.5, 6 and 10.5 points inside the line, so the outermost edge touches it
    // whatever the count.
    const float dy = inward * (kBeamThickness / 2 + static_cast<float>(k) * kBeamSpacing);
    const float from = x1 - half_stem, to = x2 + half_stem;
    line(page, from, beam_y(from) + dy, to, beam_y(to) + dy, kBeamThickness);
  }
}

// The notes as chords in time order: (start, staff, voice), each chord's members
// bottom up; then each staff and voice's stems, beamed where the screen beams them.
void draw_chords(const MeasureDraw& d) {
  // The map's order is what puts chords in time order, which the accidentals in held and the beam
  // runs rely on. A staff's voices at one onset stay separate chords.
  std::map<ChordKey, std::vector<const score::ScoreEvent*>> chords;
  for (const score::ScoreEvent& event : d.measure.events) {
    const score::ScoreNote* note = event.note();
    if (note == nullptr || note->pitch.step == score::Step::None) continue;
    chords[{note->onset, lower_staff(note->staff), note->voice}].push_back(&event);
  }
  // slots and stems grow together, so one index names the same chord in both.
  struct Lane {
    std::vector<BeamSlot> slots;
    std::vector<ChordStem> stems;
  };
  std::map<std::pair<std::uint8_t, std::uint16_t>, Lane> lanes;
  std::map<HeldKey, std::int8_t> held;
  for (auto& [key, members] : chords) {
    std::stable_sort(members.begin(), members.end(), [](const auto* p, const auto* q) {
      return score::diatonic_index(p->note()->pitch) < score::diatonic_index(q->note()->pitch);
    });
    const ChordStem stem = draw_chord_heads(d, key, members, held);
    std::uint32_t length = 0;
    for (const score::ScoreEvent* e : members) length = std::max(length, e->duration());
    Lane& lane = lanes[{std::get<1>(key), std::get<2>(key)}];
    lane.slots.push_back({std::get<0>(key), length, static_cast<std::uint8_t>(stem.flags)});
    lane.stems.push_back(stem);
  }
  const std::uint32_t beat = beam_beat_length(d.measure.attributes);
  for (auto& [id, lane] : lanes) {
    const float top = d.tops[id.first - 1];
    std::size_t first = 0;
    // Runs one past the end to close the last run. If just chords 0 and 1 of four join, the runs
    // are 0-1, 2 and 3: a beam, then two stems of their own.
    for (std::size_t i = 1; i <= lane.slots.size(); ++i) {
      if (i < lane.slots.size() && continues_beam(lane.slots[i - 1], lane.slots[i], beat)) continue;
      if (i - first >= 2) {
        draw_beamed(d.page, std::span(lane.stems).subspan(first, i - first), top);
      } else {
        draw_stem(d.page, lane.stems[first]);
      }
      first = i;
    }
  }
}

void draw_measure(ScorePage& page, const MeasureContext& c) {
  const score::Measure& measure = c.part.measures[c.index];
  MeasureDraw d{
      page, c, measure, c.index > 0 ? &c.part.measures[c.index - 1] : nullptr, {c.t1, c.t2}};
  draw_signature(d);
  text(page, measure.number, c.left + 3, c.system_y + 33, 8);
  // x_of needs this and the note area set by draw_signature, so both come before the steps that
  // place by time.
  d.length = measure_length(measure);
  draw_chord_names(d);
  draw_tempo_mark(d);
  draw_rests(d);
  draw_chords(d);
  line(page, c.right, c.t1, c.right, c.t2 + 24, c.last_of_score ? 1.45f : 0.65f);
}

}  // namespace

std::string page_title(std::string_view title) {
  // Counts up to 53 UTF-8 sequences, so the cut falls between characters; where no sequence length
  // is found, one byte is stepped over and the loop goes on.
  std::size_t i = 0;
  for (int n = 0; n < 53 && i < title.size(); ++n) {
    const std::size_t length = base::utf8_sequence_length(title, i);
    i += length == 0 ? 1 : length;
  }
  return std::string(title.substr(0, i));
}

float draw_page_header(ScorePage& page, std::string_view title, std::uint32_t page_number) {
  const std::string shown = page_title(title);
  if (page_number == 1) {
    text(page, shown, 38, 51, 22);
  } else {
    text(page, shown, 38, 38, 12);
  }
  text(page, decimal(page_number), 547.28f, 819.89f, 9);
  return page_number == 1 ? 66.0f : 54.0f;
}

NoteType note_type_name(const score::Measure& measure, const score::ScoreEvent& event,
                        std::uint32_t duration) {
  // The value the measure gives for the event goes first, then a match by duration, tuplets
  // included; a duration that matches neither is drawn as a plain quarter.
  if (auto value = measure.note_value_for(event.event_id(), duration)) {
    return {std::move(value->name), value->dots};
  }
  const std::uint32_t divisions = std::max<std::uint16_t>(measure.attributes.divisions, 1);
  if (auto match = score::match_tuplet_duration(duration, divisions)) {
    return {std::move(match->value.name), match->value.dots};
  }
  return {"quarter", 0};
}

void pdf_dots(ScorePage& page, float x, float y, std::uint8_t dots) {
  for (std::uint8_t i = 0; i < dots; ++i) {
    glyph(page, kAugmentationDot, (0.87f + 0.55f * static_cast<float>(i)) * 6 + x, y - 1.32f, 6,
          false);
  }
}

void pdf_tie(ScorePage& page, float x0, float x1, float y) {
  // A tie of a point or less is left out. The inner control points lie 4 below the ends, so the
  // curve sags 3 points at its middle.
  if (x1 <= x0 + 1) return;
  const float e = 0.28f * (x1 - x0);
  curve(page, x0, y, x0 + e, y + 4, x1 - e, y + 4, x1, y, 0.56f);
}

std::vector<std::vector<float>> page_system_widths(const score::ScorePart& part) {
  std::vector<std::vector<float>> out;
  for (auto& [first, widths] : group_systems(part)) out.push_back(std::move(widths));
  return out;
}

std::vector<ScorePage> engrave_score_pages(
    const score::ScorePart& part, std::string_view title, std::span<const ChordLabel> chords,
    const std::function<float(std::string_view)>& text_width) {
  std::vector<ScorePage> pages;
  engrave_score_pages(
      part, title, chords, text_width,
      [&](ScorePage&& page, std::size_t, std::size_t) { pages.push_back(std::move(page)); });
  return pages;
}

void engrave_score_pages(const score::ScorePart& part, std::string_view title,
                         std::span<const ChordLabel> chords,
                         const std::function<float(std::string_view)>& text_width,
                         const ScorePageSink& emit) {
  ScorePage page;
  std::uint32_t number = 1;
  float y = draw_page_header(page, title, number);
  const auto systems = group_systems(part);
  for (std::size_t s = 0; s < systems.size(); ++s) {
    const auto& [first, widths] = systems[s];
    const SystemRoom room = system_room(part, first, widths.size());
    // A system taller than a page still goes whole onto its own page.
    if (y + room.height() > kLowestSystemBottom && !page.systems.empty()) {
      // s systems are finished at this point; the one about to be drawn goes on the new page. A
      // page holding no system isn't sent out here, which keeps an oversized system from leaving
      // an empty page before it.
      emit(std::move(page), s, systems.size());
      page = ScorePage{};
      y = draw_page_header(page, title, ++number);
    }
    const float t1 = y + 37 + room.above_upper;
    const float t2 = t1 + room.gap();
    page.systems.push_back({first, widths, y, t1, t2});
    for (float top : {t1, t2}) {
      for (int j = 0; j < 5; ++j) {
        line(page, kPageSystemLeft, top + 6.0f * static_cast<float>(j), kSystemRight,
             top + 6.0f * static_cast<float>(j), 0.52f);
      }
    }
    line(page, kPageSystemLeft, t1, kPageSystemLeft, t2 + 24, 0.7f);
    const float middle = (t1 + t2 + 24) / 2;
    curve(page, 34, t1, 25, t1 + 4, 32, middle - 5, 24, middle, 1.1f);
    curve(page, 24, middle, 32, middle + 5, 25, t2 + 20, 34, t2 + 24, 1.1f);
    float left = kPageSystemLeft;
    for (std::size_t m = 0; m < widths.size(); ++m) {
      const std::size_t index = first + m;
      const MeasureContext context{
          part, index,  m == 0,    index + 1 == part.measures.size(), left, left + widths[m], y, t1,
          t2,   chords, text_width};
      draw_measure(page, context);
      left += widths[m];
    }
    y += room.height();
  }
  // The last page goes out even for a part without measures, with its header alone.
  emit(std::move(page), systems.size(), systems.size());
}

void draw_marks(std::span<const PageMark> marks, score_pdf::PdfPage& page) {
  for (const PageMark& m : marks) {
    switch (m.kind) {
      case PageMark::Kind::Line:
        page.stroke_line(m.x[0], m.y[0], m.x[1], m.y[1], m.width);
        break;
      case PageMark::Kind::Curve:
        page.stroke_curve(m.x[0], m.y[0], m.x[1], m.y[1], m.x[2], m.y[2], m.x[3], m.y[3], m.width);
        break;
      case PageMark::Kind::Text:
        page.text(m.text, m.x[0], m.y[0], m.size);
        break;
      case PageMark::Kind::Glyph:
        page.fill_glyph(m.code, m.x[0], m.y[0], m.size, m.centred);
        break;
    }
  }
}

std::expected<std::vector<std::uint8_t>, std::string> render_score_pdf(
    const score::ScoreTimeline& score, std::span<const ChordLabel> chords,
    const RenderProgress& progress) {
  if (score.parts.empty()) return std::unexpected(std::string(kTwoStaffScoreRequired));
  // The first part is drawn and any others are ignored; it needs measures and exactly two staves.
  const score::ScorePart& part = score.parts.front();
  if (part.measures.empty() || part.staff_count() != 2) {
    return std::unexpected(std::string(kTwoStaffScoreRequired));
  }
  auto music = score_pdf::MusicFont::load(music_font_bytes());
  if (!music) return std::unexpected(music.error());

  // Texts as the font draws them: a byte-order mark, a bidi mark or an emoji in the
  // title or a chord costs that character, never the file.
  std::string visible_title = score_pdf::visible_text(score.title.value_or(""));
  if (visible_title.empty()) visible_title = kUntitledScore;
  std::string title = visible_title;
  std::vector<std::string> labels;
  labels.reserve(chords.size());
  for (const ChordLabel& chord : chords) labels.push_back(chord.text);
  // Just the part of the title that the header draws is passed, not the whole. Without a text font
  // the work goes on with text widths of 0.
  std::optional<score_pdf::PdfFont> font = score_pdf::load_text_font(page_title(title), labels);
  std::vector<ChordLabel> shown_chords(chords.begin(), chords.end());
  if (font) {
    title = score_pdf::shown_text(*font, title);
    for (ChordLabel& chord : shown_chords) chord.text = score_pdf::shown_text(*font, chord.text);
  }
  const auto width = [&font](std::string_view s) { return font ? font->text_width(s) : 0.0f; };

  const score_pdf::PdfFont* text_font = font ? &*font : nullptr;
  score_pdf::PdfDocumentBuilder builder(text_font);
  engrave_score_pages(
      part, title, shown_chords, width,
      [&](ScorePage&& page, std::size_t done, std::size_t systems) {
        // A dense page draws hundreds of thousands of operations:
        // they are encoded a slice of marks at a time, the slices
        // joined as encode_content joins operations.
        constexpr std::size_t kMarksPerSlice = 4096;
        std::vector<std::uint8_t> content;
        score_pdf::PdfPage pdf;
        pdf.text_font = text_font;
        pdf.music_font = &*music;
        const std::span<const PageMark> marks(page.marks);
        for (std::size_t at = 0; at < marks.size(); at += kMarksPerSlice) {
          pdf.operations.clear();
          draw_marks(marks.subspan(at, std::min(kMarksPerSlice, marks.size() - at)), pdf);
          const std::vector<std::uint8_t> slice = score_pdf::encode_content(pdf.operations);
          if (slice.empty()) continue;
          if (!content.empty()) content.push_back('\n');
          content.insert(content.end(), slice.begin(), slice.end());
        }
        // Frees the marks before the content is handed on, so a page isn't held in both forms.
        page = ScorePage{};
        builder.add_page_content(std::move(content));
        // The last page reports done equal to systems, so progress ends at 1.
        if (progress && systems > 0)
          progress(static_cast<float>(done) / static_cast<float>(systems));
      });
  // The document's own title is metadata, not drawn: it keeps what the font lacks.
  return builder.finish(visible_title);
}

}  // namespace engrave
