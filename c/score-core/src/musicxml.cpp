/*
 * Turns a score into MusicXML text by appending to one string through a small writer. The part
 * list comes first, then each part measure by measure: print hints, changed attributes,
 * directions, harmonies, voices and barlines. MusicXML has one time cursor per measure, so the
 * code tracks it in ticks and writes forward or backup elements whenever the next item starts
 * elsewhere. Directions return the cursor to the measure start because harmonies and voices are
 * written on the assumption that it is there. Out-of-range enum values fall back to a default, so
 * they do not index past a table.
 */
#include "score/musicxml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

#include "base/saturate.h"
#include "score/grand_staff.h"

namespace score {
namespace {

// Indexed by the numeric value of Step, so the order must match that enum; the next table follows
// ClefSign in the same way.
constexpr std::string_view kLetters = "ABCDEFG";
constexpr std::string_view kClefSigns[] = {"G", "F", "C", "percussion", "TAB"};
// Indexed by BarStyle. Entry 0 only keeps the numbering aligned, since a style of 0 is tested for
// before the lookup.
constexpr std::string_view kBarStyles[] = {
    "",       "light-light", "light-heavy", "heavy-light", "heavy-heavy",
    "dashed", "dotted",      "short",       "none"};

// Step::None is 7, one past the last letter, and so comes out as 'C'.
char letter(Step step) {
  const auto i = static_cast<std::size_t>(step);
  return i < kLetters.size() ? kLetters[i] : 'C';
}

// Appends to a string owned by the caller, which must outlive the writer. Only text() escapes; the
// << overloads copy their input as it is, so model strings that may hold markup characters have to
// go through text().
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& operator<<(std::string_view text) {
    out_.append(text);
    return *this;
  }
  Writer& operator<<(char c) {
    out_.push_back(c);
    return *this;
  }
  // Takes 8-bit integers as numbers: a std::uint8_t of 4 is written as the digit 4, not as a
  // control character, because plain char has its own overload above.
  template <typename Int>
  requires std::is_integral_v<Int> Writer& operator<<(Int value) {
    char digits[24];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
    out_.append(digits, end);
    return *this;
  }
  // Keeps the full unsigned 64-bit range; the template above converts to long long, where values
  // over 2^63 - 1 would turn negative.
  Writer& unsigned_value(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
  }
  // A model text: the five predefined entities escaped, and the C0 controls that
  // XML 1.0 forbids even as references dropped (a file name may hold them).
  Writer& text(std::string_view text) {
    for (const char c : text) {
      switch (c) {
        case '&':
          out_.append("&amp;");
          break;
        case '<':
          out_.append("&lt;");
          break;
        case '>':
          out_.append("&gt;");
          break;
        case '"':
          out_.append("&quot;");
          break;
        case '\'':
          out_.append("&apos;");
          break;
        default:
          // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise
          // compare as negative and be dropped as controls. Tab, line feed and carriage return are
          // kept.
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
          out_.push_back(c);
      }
    }
    return *this;
  }

 private:
  std::string& out_;
};

// Moves the time cursor between two ticks of a measure. From 4 to 2 writes a backup of 2, and
// equal positions write nothing, which avoids a zero duration.
void move(Writer& w, std::uint32_t from, std::uint32_t to) {
  if (from < to) w << "      <forward><duration>" << (to - from) << "</duration></forward>\n";
  if (from > to) w << "      <backup><duration>" << (from - to) << "</duration></backup>\n";
}

bool attributes_differ(const MeasureAttributes& a, const MeasureAttributes& b) {
  // The clef counts are compared here because clefs_equal stops at the end of the shorter list and
  // would call a list equal to its own prefix.
  return a.key_mode != b.key_mode || a.fifths != b.fifths || a.divisions != b.divisions ||
         a.beats != b.beats || a.beat_type != b.beat_type || a.clefs.size() != b.clefs.size() ||
         !clefs_equal(a.clefs, b.clefs) || a.chromatic != b.chromatic ||
         a.octave_change != b.octave_change;
}

void write_attributes(Writer& w, const MeasureAttributes& a) {
  w << "      <attributes>\n";
  // Divisions 0 would make durations meaningless, so 1 is written; write_note_type applies the
  // same substitution.
  w << "        <divisions>" << (a.divisions == 0 ? 1 : a.divisions) << "</divisions>\n";
  w << "        <key><fifths>" << a.fifths << "</fifths>";
  // Any mode other than 0 or 1 leaves the element out.
  if (a.key_mode == 0) w << "<mode>major</mode>";
  if (a.key_mode == 1) w << "<mode>minor</mode>";
  w << "</key>\n";
  w << "        <time><beats>" << a.beats << "</beats><beat-type>" << a.beat_type
    << "</beat-type></time>\n";
  const std::size_t staves = std::clamp<std::size_t>(a.clefs.size(), 1, 8);
  // MusicXML assumes one staff when the element is absent.
  if (staves > 1) w << "        <staves>" << staves << "</staves>\n";
  for (std::size_t k = 0; k < a.clefs.size(); ++k) {
    const Clef& clef = a.clefs[k];
    const auto sign = static_cast<std::size_t>(clef.sign);
    // Clef numbers are 8-bit; a longer list wraps as the number field does.
    w << "        <clef number=\"" << static_cast<std::uint8_t>(k + 1) << "\"><sign>"
      << (sign < std::size(kClefSigns) ? kClefSigns[sign] : "G") << "</sign><line>" << clef.line
      << "</line>";
    if (clef.octave_change != 0)
      w << "<clef-octave-change>" << clef.octave_change << "</clef-octave-change>";
    w << "</clef>\n";
  }
  // The chromatic element is required inside transpose, so it is written even as 0 when only the
  // octave changes.
  if (a.chromatic != 0 || a.octave_change != 0) {
    w << "        <transpose><chromatic>" << a.chromatic << "</chromatic>";
    if (a.octave_change != 0) w << "<octave-change>" << a.octave_change << "</octave-change>";
    w << "</transpose>\n";
  }
  w << "      </attributes>\n";
}

// Writes directions in list order, moving the cursor to each position. Directions take no time, so
// the cursor stays at the position just visited: entries at 0 and 4 give a forward of 4 and, at
// the end, a backup of 4.
void write_directions(Writer& w, const Measure& m) {
  std::uint32_t position = 0;
  for (const MeasureDirection& d : m.directions) {
    move(w, position, d.position);
    if (d.beat_unit) {
      w << "      <direction placement=\"" << (d.below ? "below" : "above")
        << "\"><direction-type><metronome";
      if (d.no_print) w << " print-object=\"no\"";
      if (d.parentheses) w << " parentheses=\"yes\"";
      w << "><beat-unit>";
      w.text(*d.beat_unit) << "</beat-unit>";
      for (int i = 0; i < d.beat_unit_dots; ++i) w << "<beat-unit-dot/>";
      w << "<per-minute>";
      w.text(d.per_minute) << "</per-minute></metronome></direction-type>";
      if (d.offset != 0) {
        w << "<offset sound=\"" << (d.offset_sound ? "yes" : "no") << "\">" << d.offset
          << "</offset>";
      }
    }
    // With a metronome the sound element sits inside the open direction element; without one it
    // stands directly in the measure.
    if (d.sound_tempo) {
      w << "<sound tempo=\"" << tempo_text(*d.sound_tempo) << "\"";
      // The sound's own offset wins. The direction's offset is used only when there is no
      // metronome, because otherwise the offset element written above already carries it with its
      // sound flag.
      if (d.sound_offset) {
        w << "><offset>" << *d.sound_offset << "</offset></sound>";
      } else if (!d.beat_unit && d.offset_sound) {
        w << "><offset>" << d.offset << "</offset></sound>";
      } else {
        w << "/>";
      }
    }
    if (d.beat_unit) w << "</direction>";
    w << "\n";
    position = d.position;
  }
  // Returns to the measure start, where the harmonies and the first voice expect the cursor.
  move(w, position, 0);
}

// Leaves the cursor alone: a symbol later in the measure is placed by its offset element and needs
// no forward or backup.
void write_harmony(Writer& w, const ScoreHarmony& h, bool hidden) {
  w << (hidden ? "      <harmony print-object=\"no\">" : "      <harmony placement=\"above\">");
  w << "<root><root-step>" << letter(h.root_step) << "</root-step>";
  if (h.root_alter != 0) w << "<root-alter>" << h.root_alter << "</root-alter>";
  w << "</root><kind text=\"";
  w.text(h.kind_text) << "\">";
  w.text(h.kind) << "</kind>";
  if (h.bass_step != Step::None) {
    w << "<bass><bass-step>" << letter(h.bass_step) << "</bass-step>";
    if (h.bass_alter != 0) w << "<bass-alter>" << h.bass_alter << "</bass-alter>";
    w << "</bass>";
  }
  // The explicit operator call returns a Writer&, so unsigned_value can be chained onto it.
  if (h.offset != 0) w.operator<<("<offset>").unsigned_value(h.offset) << "</offset>";
  w << "<staff>1</staff></harmony>\n";
}

// The alter element is written even for 0, so an unaltered C4 still has all three children.
void write_pitch(Writer& w, const SpelledPitch& p) {
  w << "<pitch><step>" << letter(p.step) << "</step><alter>" << p.alter << "</alter><octave>"
    << p.octave << "</octave></pitch>";
}

void write_tuplets(Writer& w, const std::vector<TupletMark>& marks) {
  constexpr std::string_view kShow[] = {"actual", "both", "none"};
  for (const TupletMark& t : marks) {
    w << "<tuplet type=\"" << (t.kind != 0 ? "start" : "stop") << "\" number=\"" << t.number
      << "\" bracket=\"" << (t.bracket ? "yes" : "no") << "\" placement=\""
      << (t.placement != 0 ? "below" : "above") << "\" show-number=\""
      << (t.show_number < 3 ? kShow[t.show_number] : "actual") << "\"";
    // The numbers are child elements, so the tag closes itself only when neither is present.
    if (t.actual_number || t.normal_number) {
      w << ">";
      if (t.actual_number)
        w << "<tuplet-actual><tuplet-number>" << *t.actual_number
          << "</tuplet-number></tuplet-actual>";
      if (t.normal_number)
        w << "<tuplet-normal><tuplet-number>" << *t.normal_number
          << "</tuplet-number></tuplet-normal>";
      w << "</tuplet>";
    } else {
      w << "/>";
    }
  }
}

// Writes the printed note type, dots and tuplet ratio. The rhythm record is used only if its
// duration equals the event's and it holds a note value or a usable ratio; a record with nothing
// but tuplet marks falls through to values derived from the duration. One tick at divisions 3 is a
// third of a quarter, which fits an eighth in a 3:2 tuplet.
void write_note_type(Writer& w, const Measure& m, std::uint64_t id, std::uint32_t duration) {
  std::optional<NoteValue> value;
  TimeModification modification;
  const auto r = m.rhythm.find(id);
  if (r != m.rhythm.end() && r->second.duration == duration &&
      (r->second.note_value || r->second.time_modification.counts())) {
    // The record may hold a ratio without a note value, so the lookup goes through the measure,
    // which can fall back on the duration.
    value = m.note_value_for(id, duration);
    modification = r->second.time_modification;
  } else {
    NoteRhythm derived = NoteRhythm::from_duration(
        duration, m.attributes.divisions == 0 ? 1 : m.attributes.divisions);
    value = std::move(derived.note_value);
    modification = derived.time_modification;
  }
  // If no value fits, the type is left out and the duration element alone gives the length.
  if (value) {
    w << "<type>" << value->name << "</type>";
    for (int i = 0; i < value->dots; ++i) w << "<dot/>";
  }
  if (modification.counts()) {
    w << "<time-modification><actual-notes>" << *modification.actual
      << "</actual-notes><normal-notes>" << *modification.normal
      << "</normal-notes></time-modification>";
  }
}

// Writes one note or rest. The order of the child elements is fixed by the MusicXML schema: chord,
// pitch or rest, duration, ties, voice, type, staff, notations. An event holds exactly one of the
// two kinds, so `rest` is valid wherever `note` is null.
void write_event(Writer& w, const Measure& m, const ScoreEvent& event, bool chord) {
  const ScoreNote* note = event.note();
  const ScoreRest* rest = event.rest();
  const std::uint64_t id = event.event_id();
  const std::uint32_t duration = event.duration();
  const auto record = m.rhythm.find(id);
  const NoteRhythm* r = record != m.rhythm.end() ? &record->second : nullptr;
  w << "      <note";
  if (note) {
    // MusicXML states dynamics as a percentage of a forte velocity of 90: velocity 90 gives 100,
    // and 64 gives 71.1, rounded to 71.
    const float dynamics = std::round(static_cast<float>(note->velocity) / 0.9f);
    w.operator<<(" dynamics=\"").unsigned_value(static_cast<std::uint32_t>(dynamics)) << "\"";
  }
  w << ">";
  if (chord) w << "<chord/>";
  if (rest) {
    // The whole-measure flag counts only while the record's duration still equals the event's.
    w << (r && r->duration == duration && r->whole_measure_rest ? "<rest measure=\"yes\"/>"
                                                                : "<rest/>");
  } else {
    write_pitch(w, note->pitch);
  }
  w.operator<<("<duration>").unsigned_value(duration) << "</duration>";
  // Here tie describes the sound; the tied elements in the notations below describe the drawn
  // curve. A note in the middle of a chain has both ends, the stop first.
  if (note && note->tie_stop) w << "<tie type=\"stop\"/>";
  if (note && note->tie_start) w << "<tie type=\"start\"/>";
  w.operator<<("<voice>").unsigned_value(note ? note->voice : rest->voice) << "</voice>";
  write_note_type(w, m, id, duration);
  w.operator<<("<staff>").unsigned_value(note ? note->staff : rest->staff) << "</staff>";
  const bool tuplets = r && !r->tuplets.empty();
  if (note && (note->tie_start || note->tie_stop || !note->slurs.empty() || tuplets)) {
    w << "<notations>";
    if (note->tie_stop) w << "<tied type=\"stop\"/>";
    if (note->tie_start) w << "<tied type=\"start\"/>";
    for (const SlurMark& s : note->slurs) {
      w << "<slur number=\"" << s.number << "\" type=\"" << (s.kind != 0 ? "start" : "stop")
        << "\"/>";
    }
    if (tuplets) write_tuplets(w, r->tuplets);
    w << "</notations>";
  } else if (rest && tuplets) {
    w << "<notations>";
    write_tuplets(w, r->tuplets);
    w << "</notations>";
  }
  w << "</note>\n";
}

std::uint16_t voice_of(const ScoreEvent& e) {
  return e.note() ? e.note()->voice : e.rest()->voice;
}
std::uint8_t staff_of(const ScoreEvent& e) {
  return e.note() ? e.note()->staff : e.rest()->staff;
}

// Writes the events one (staff, voice) group at a time, each from the measure start with a backup
// in between. Sorting the pairs puts all voices of staff 1 before those of staff 2, and removing
// duplicates leaves one entry per group.
void write_voices(Writer& w, const Measure& m) {
  std::vector<std::pair<std::uint8_t, std::uint16_t>> groups;
  for (const ScoreEvent& e : m.events) groups.emplace_back(staff_of(e), voice_of(e));
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

  std::vector<const ScoreEvent*> group;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    group.clear();
    for (const ScoreEvent& e : m.events) {
      if (staff_of(e) == groups[g].first && voice_of(e) == groups[g].second) group.push_back(&e);
    }
    const auto has_graces = [&](const ScoreEvent* e) {
      const auto it = m.graces.find(e->event_id());
      return it != m.graces.end() && !it->second.empty();
    };
    // Rests and pitches of 128 or more sort as 0.
    const auto midi_key = [](const ScoreEvent* e) -> int {
      if (!e->note()) return 0;
      const int midi = e->note()->pitch.midi();
      return midi >= 128 ? 0 : midi;
    };
    // Orders by onset, then notes before rests, shorter before longer, events with graces first,
    // then by pitch. Putting notes first keeps those with one onset side by side, which the chord
    // test below relies on. The stable sort leaves full ties in model order.
    std::stable_sort(group.begin(), group.end(), [&](const ScoreEvent* a, const ScoreEvent* b) {
      if (a->onset() != b->onset()) return a->onset() < b->onset();
      const bool an = a->note() != nullptr, bn = b->note() != nullptr;
      if (an != bn) return an;
      if (a->duration() != b->duration()) return a->duration() < b->duration();
      const bool ag = has_graces(a), bg = has_graces(b);
      if (ag != bg) return ag;
      return midi_key(a) < midi_key(b);
    });
    // Graces are keyed by onset, so those attached to any member of a chord can be written before
    // its first note. If several events share an onset, the list of the last one in sorted order
    // is kept.
    std::map<std::uint32_t, const std::vector<GraceNote>*> graces;
    for (const ScoreEvent* e : group) {
      const auto it = m.graces.find(e->event_id());
      if (it != m.graces.end() && !it->second.empty()) graces[e->onset()] = &it->second;
    }

    std::uint32_t position = 0;
    std::optional<std::uint32_t> previous_onset;
    bool previous_note = false;
    for (const ScoreEvent* e : group) {
      // A note is a chord member when the note written before it has the same onset. MusicXML
      // chord notes do not move the cursor, so the branch skips the position update.
      const bool chord = e->note() && previous_note && previous_onset == e->onset();
      if (chord) {
        write_event(w, m, *e, true);
        continue;
      }
      // Gaps become a forward and overlaps a backup: after a note covering ticks 0 to 4, an event
      // at 2 needs a backup of 2.
      move(w, position, e->onset());
      if (const ScoreNote* note = e->note()) {
        // Chord members have already left the loop body, so an onset's graces are written once.
        // They have no duration and do not move the cursor.
        if (const auto it = graces.find(e->onset()); it != graces.end()) {
          for (const GraceNote& grace : *it->second) {
            w << "      <note>" << (grace.slash ? "<grace slash=\"yes\"/>" : "<grace/>");
            write_pitch(w, grace.pitch);
            w.operator<<("<voice>").unsigned_value(note->voice)
                << "</voice><type>" << grace.note_type << "</type><staff>";
            w.unsigned_value(note->staff) << "</staff></note>\n";
          }
        }
      }
      write_event(w, m, *e, false);
      // The cursor follows the first event at an onset, whatever the durations of the chord
      // members after it.
      position = e->end_tick();
      previous_onset = e->onset();
      previous_note = e->note() != nullptr;
    }
    // A zero backup is refused by schema checks; the group already ends at the start.
    if (g + 1 < groups.size() && position != 0) {
      // Two groups that both end at tick 16 give one backup of 16 between them; the last group is
      // not rewound.
      w << "      <backup><duration>" << position << "</duration></backup>\n";
    }
  }
}

// Joins the numbers with commas, so 1 and 2 become "1,2". An empty list is written as "1", and an
// unknown kind as "start".
void write_ending(Writer& w, const Ending& e) {
  constexpr std::string_view kKinds[] = {"start", "stop", "discontinue"};
  w << "<ending number=\"";
  if (e.numbers.empty()) w << "1";
  for (std::size_t i = 0; i < e.numbers.size(); ++i) {
    if (i > 0) w << ",";
    w << e.numbers[i];
  }
  w << "\" type=\"" << (e.kind < 3 ? kKinds[e.kind] : "start") << "\"/>";
}

void write_barlines(Writer& w, const Measure& m) {
  std::vector<const Ending*> left, right;
  // Any side other than 0 counts as right.
  for (const Ending& e : m.endings) (e.side == 0 ? left : right).push_back(&e);
  // Endings come before repeats: the MusicXML barline content order.
  if (m.start_repeat || !left.empty()) {
    w << "      <barline location=\"left\">";
    if (m.start_repeat) w << "<bar-style>heavy-light</bar-style>";
    for (const Ending* e : left) write_ending(w, *e);
    if (m.start_repeat) w << "<repeat direction=\"forward\"/>";
    w << "</barline>\n";
  }
  if (m.end_repeat || m.forward_repeat_right || !right.empty() || m.bar_style != 0) {
    w << "      <barline location=\"right\">";
    // An explicit style replaces the light-heavy line that a repeat would otherwise get; values
    // past the table become "regular".
    if (m.bar_style != 0) {
      w << "<bar-style>"
        << (m.bar_style < std::size(kBarStyles) ? kBarStyles[m.bar_style] : "regular")
        << "</bar-style>";
    } else if (m.end_repeat || m.forward_repeat_right) {
      w << "<bar-style>light-heavy</bar-style>";
    }
    for (const Ending* e : right) write_ending(w, *e);
    // A repeat count of 0 is written as 1.
    if (m.end_repeat)
      w << "<repeat direction=\"backward\" times=\"" << (m.repeat_times == 0 ? 1 : m.repeat_times)
        << "\"/>";
    if (m.forward_repeat_right) w << "<repeat direction=\"forward\"/>";
    w << "</barline>\n";
  }
}

}  // namespace

std::string tempo_text(float tempo) {
  char digits[64];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, tempo, std::chars_format::fixed).ptr;
  return std::string(digits, end);
}

std::string write_musicxml(const ScoreTimeline& score, const std::vector<ScoreHarmony>& harmonies,
                           bool hidden_harmonies) {
  std::string out;
  out.reserve(4096);
  Writer w(out);
  // Groups pointers into `harmonies` by part and measure, keeping the input order within a
  // measure. An entry whose indices match no measure is never looked up and so is not written.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<const ScoreHarmony*>> by_measure;
  for (const ScoreHarmony& h : harmonies) by_measure[{h.part_index, h.measure_index}].push_back(&h);

  w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n";
  if (score.title)
    w.operator<<("  <work><work-title>").text(*score.title) << "</work-title></work>\n";
  if (score.composer) {
    w.operator<<("  <identification><creator type=\"composer\">").text(*score.composer)
        << "</creator></identification>\n";
  }
  w << "  <part-list>\n";
  std::uint64_t instrument = 1;
  for (const ScorePart& part : score.parts) {
    std::string id;
    // Ids must be unique across an XML document, so numbers that collide with a part id are
    // skipped. With parts "I1" and "P2" the instruments become "I2" and "I3".
    do {
      id = "I" + std::to_string(instrument++);
    } while (std::any_of(score.parts.begin(), score.parts.end(),
                         [&](const ScorePart& p) { return p.id == id; }));
    w.operator<<("    <score-part id=\"").text(part.id) << "\">\n";
    w.operator<<("      <part-name>").text(part.name) << "</part-name>\n";
    w << "      <score-instrument id=\"" << id << "\"><instrument-name>";
    w.text(part.name) << "</instrument-name></score-instrument>\n";
    // MusicXML counts programs from 1, so 0 is written as 1; the cap keeps the result at 128 or
    // less.
    w << "      <midi-instrument id=\"" << id << "\"><midi-program>"
      << (std::min<int>(part.program, 127) + 1) << "</midi-program></midi-instrument>\n";
    w << "    </score-part>\n";
  }
  w << "  </part-list>\n";

  for (std::size_t p = 0; p < score.parts.size(); ++p) {
    const ScorePart& part = score.parts[p];
    w.operator<<("  <part id=\"").text(part.id) << "\">\n";
    for (std::size_t mi = 0; mi < part.measures.size(); ++mi) {
      const Measure& m = part.measures[mi];
      w.operator<<("    <measure number=\"").text(m.number)
          << "\"" << (m.implicit ? " implicit=\"yes\"" : "") << ">\n";
      // An absent flag writes nothing, while a present false writes an explicit "no".
      if (m.new_system || m.new_page) {
        w << "      <print";
        if (m.new_system) w << (*m.new_system ? " new-system=\"yes\"" : " new-system=\"no\"");
        if (m.new_page) w << (*m.new_page ? " new-page=\"yes\"" : " new-page=\"no\"");
        w << "/>\n";
      }
      // Attributes stay in force until changed, so after the first measure they are written only
      // when they differ from the previous one.
      if (mi == 0 || attributes_differ(m.attributes, part.measures[mi - 1].attributes)) {
        write_attributes(w, m.attributes);
      }
      if (!m.directions.empty()) {
        // Any direction entry suppresses the plain tempo mark of the other branch, which also
        // needs a finite, positive tempo.
        write_directions(w, m);
      } else if (m.show_tempo && std::isfinite(m.tempo_bpm) && m.tempo_bpm > 0) {
        // The printed number is rounded but the sound keeps the exact tempo: 120.25 shows 120 and
        // plays at 120.25.
        w << "      <direction "
             "placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
             "<per-minute>"
          << base::saturating_round<std::int64_t>(m.tempo_bpm)
          << "</per-minute></metronome></direction-type>"
          << "<sound tempo=\"" << tempo_text(m.tempo_bpm) << "\"/></direction>\n";
      }
      if (const auto it = by_measure.find({p, mi}); it != by_measure.end()) {
        for (const ScoreHarmony* h : it->second) write_harmony(w, *h, hidden_harmonies);
      }
      write_voices(w, m);
      write_barlines(w, m);
      w << "    </measure>\n";
    }
    w << "  </part>\n";
  }
  w << "</score-partwise>\n";
  return out;
}

}  // namespace score
