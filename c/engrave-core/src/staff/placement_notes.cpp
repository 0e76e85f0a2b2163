/*
 * Decides which notes show accidentals and turns pitches, clefs and note values into heads and
 * stems on the staff. plan_accidentals walks a measure in time order and records the signs, and
 * place_notes later copies them onto the notes it positions. Staff positions count half spaces
 * upward from the middle line, which is 0. The glyph code packs its parts into bytes that the beam
 * and tuplet steps read back. Stems set here are provisional for notes that end up under a beam.
 */
#include "engrave/staff/placement_notes.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

#include "score/grand_staff.h"

namespace engrave {
namespace {

char letter_char(score::Step step) {
  // Relies on Step numbering its letters upward from A as 0. Step::None must be filtered out
  // before the call.
  return static_cast<char>('A' + static_cast<int>(step));
}

struct HeldAlteration {
  bool certain = true;  // false: two alterations sounded together, the next sign shows
  std::int8_t alteration = 0;
};

using HoldKey = std::tuple<std::uint8_t, std::uint8_t, std::int8_t>;  // letter, staff, octave

std::vector<const score::ScoreNote*> pitched_notes(const score::Measure& measure) {
  std::vector<const score::ScoreNote*> notes;
  for (const score::ScoreEvent& event : measure.events) {
    const score::ScoreNote* note = event.note();
    // A note without a letter has no place on a staff.
    if (note != nullptr && note->pitch.step != score::Step::None) notes.push_back(note);
  }
  return notes;
}

}  // namespace

// Starts each measure from the key signature and tracks the alteration in force per letter, staff
// and octave. A sign is planned when a note departs from it. With one sharp in the key, a first F
// natural shows a sign, a second in the same octave does not, and a following F sharp shows one
// again.
AccidentalPlan plan_accidentals(const score::Measure& measure) {
  AccidentalPlan plan;
  std::vector<const score::ScoreNote*> notes = pitched_notes(measure);
  // Puts notes of one onset and staff together, highest first, so that equal steps are neighbours
  // and columns are handed out from the top down.
  std::stable_sort(notes.begin(), notes.end(), [](const auto* a, const auto* b) {
    const int da = score::diatonic_index(a->pitch), db = score::diatonic_index(b->pitch);
    return std::make_tuple(a->onset, staff_number(a->staff), -da, a->voice) <
           std::make_tuple(b->onset, staff_number(b->staff), -db, b->voice);
  });
  const std::int8_t fifths = measure.attributes.fifths;
  std::map<HoldKey, HeldAlteration> held;

  std::size_t group_begin = 0;
  while (group_begin < notes.size()) {
    const std::uint32_t onset = notes[group_begin]->onset;
    const std::uint8_t staff = staff_number(notes[group_begin]->staff);
    std::size_t group_end = group_begin;
    while (group_end < notes.size() && notes[group_end]->onset == onset &&
           staff_number(notes[group_end]->staff) == staff) {
      ++group_end;
    }

    // Graces sound before the main notes of their onset, so they update the held state first and
    // can spare or force a sign on the main note.
    for (std::size_t i = group_begin; i < group_end; ++i) {
      const score::ScoreNote& note = *notes[i];
      const auto graces = measure.graces.find(note.event_id);
      if (graces == measure.graces.end()) continue;
      std::vector<GraceAccidental>& list = plan.graces[note.event_id];
      for (const score::GraceNote& grace : graces->second) {
        if (grace.pitch.step == score::Step::None) {
          // A grace without a letter still gets an entry, because place_grace_notes matches signs
          // to graces by index.
          list.push_back({false, grace.pitch.alter});
          continue;
        }
        const HoldKey key{static_cast<std::uint8_t>(grace.pitch.step), staff, grace.pitch.octave};
        const auto old = held.find(key);
        const bool shown =
            old == held.end()
                ? grace.pitch.alter != score::key_alteration(fifths, letter_char(grace.pitch.step))
                : (!old->second.certain || old->second.alteration != grace.pitch.alter);
        held[key] = {true, grace.pitch.alter};
        list.push_back({shown, grace.pitch.alter});
      }
    }

    std::uint8_t column = 0;
    const auto next_column = [&column] {
      const std::uint8_t c = column;
      // Stops at 255 instead of wrapping back to column 0.
      if (column < 255) ++column;
      return c;
    };
    std::size_t run_begin = group_begin;
    while (run_begin < group_end) {
      const int step = score::diatonic_index(notes[run_begin]->pitch);
      std::size_t run_end = run_begin;
      bool mixed = false;
      // Collects the notes on one staff step, for instance two voices in unison.
      while (run_end < group_end && score::diatonic_index(notes[run_end]->pitch) == step) {
        mixed = mixed || notes[run_end]->pitch.alter != notes[run_begin]->pitch.alter;
        ++run_end;
      }
      const score::SpelledPitch& pitch = notes[run_begin]->pitch;
      const HoldKey key{static_cast<std::uint8_t>(pitch.step), staff, pitch.octave};
      HeldAlteration state{
          true, static_cast<std::int8_t>(score::key_alteration(fifths, letter_char(pitch.step)))};
      // What was heard earlier in the measure overrides the key signature.
      if (const auto found = held.find(key); found != held.end()) state = found->second;
      if (!mixed) {
        if (!state.certain || state.alteration != pitch.alter) {
          // Notes that agree share one sign, carried by the first note of the run.
          plan.accidentals[notes[run_begin]->event_id] = {pitch.alter, next_column()};
        }
        held[key] = {true, pitch.alter};
      } else {
        // Two alterations on one step at once, such as F and F sharp: the notes of the run all get
        // their own sign and column. The step is then marked uncertain, so the next note there
        // shows a sign whatever its alteration.
        for (std::size_t i = run_begin; i < run_end; ++i) {
          plan.accidentals[notes[i]->event_id] = {notes[i]->pitch.alter, next_column()};
        }
        held[key] = {false, 0};
      }
      run_begin = run_end;
    }
    group_begin = group_end;
  }
  return plan;
}

// Packs the sign into one number: bit 0 says there is one, the second byte holds the alteration
// and the third the column. A flat (-1) in column 1 gives 0x1ff01, and 0 means no sign.
std::uint32_t accidental_of(const AccidentalPlan& plan, std::uint64_t note_id) {
  const auto found = plan.accidentals.find(note_id);
  if (found == plan.accidentals.end()) return 0;
  return 1u | std::uint32_t{static_cast<std::uint8_t>(found->second.alteration)} << 8 |
         std::uint32_t{found->second.column} << 16;
}

const std::vector<GraceAccidental>& grace_accidentals_of(const AccidentalPlan& plan,
                                                         std::uint64_t note_id) {
  // Static, so the returned reference stays valid. Otherwise the reference points into the plan
  // and lives as long as it does.
  static const std::vector<GraceAccidental> kNone;
  const auto found = plan.graces.find(note_id);
  return found == plan.graces.end() ? kNone : found->second;
}

std::int32_t staff_position(const score::SpelledPitch& pitch, const score::Clef& clef) {
  if (pitch.step == score::Step::None) return 0;
  const auto sign = static_cast<std::uint8_t>(clef.sign);
  std::int32_t offset = -34;
  if (sign <= 2) {
    constexpr std::int32_t kBase[] = {-32, -24, -28};  // G, F, C
    const std::int32_t line = clef.line == 0 ? 1 : std::min<std::int32_t>(clef.line, 5);
    offset = kBase[sign] + 2 * line - 6;
  }
  // A clef that sounds an octave higher puts the same pitch seven positions lower.
  offset -= 7 * std::int32_t{clef.octave_change};
  return score::diatonic_index(pitch) + offset;
}

score::Clef clef_of_staff(const score::MeasureAttributes& attributes, std::uint8_t staff) {
  const std::size_t n = staff_number(staff);
  constexpr std::uint8_t kUnset = 6;
  if (n > attributes.clefs.size() ||
      static_cast<std::uint8_t>(attributes.clefs[n - 1].sign) == kUnset) {
    return score::Clef{score::ClefSign::G, 2, 0};
  }
  return attributes.clefs[n - 1];
}

// From the low byte up: 1 for whole and half notes, 1 for a stem, the beam count, the dots. A
// dotted eighth is 0x10100 with 1 in the top byte, so 0x1010100. A missing value draws as a plain
// quarter, and other names get a stem and four beams.
std::uint32_t glyph_code(const std::optional<score::NoteValue>& value) {
  if (!value) return 0x100;
  const std::string& name = value->name;
  std::uint32_t code = 0x40100;
  if (name == "whole")
    code = 1;
  else if (name == "half")
    code = 0x101;
  else if (name == "quarter")
    code = 0x100;
  else if (name == "eighth")
    code = 0x10100;
  else if (name == "16th")
    code = 0x20100;
  else if (name == "32nd")
    code = 0x30100;
  return code | std::uint32_t{value->dots} << 24;
}

// The glyph is the index in the name table. 7 means the name has no rest glyph, which place_rests
// tests for.
RestGlyph rest_glyph(const std::optional<score::NoteValue>& value) {
  if (!value) return {};
  constexpr const char* kNames[] = {"whole", "half", "quarter", "eighth", "16th", "32nd", "64th"};
  for (std::uint8_t i = 0; i < 7; ++i) {
    if (value->name == kNames[i]) return {i, value->dots};
  }
  return {7, value->dots};
}

float fraction_of(const MeasureTimeMap& map, std::uint32_t onset) {
  // An onset of 4 in a length of 16 gives 0.25. A map without length puts all onsets at 0.
  return map.length > 0 ? static_cast<float>(onset) / map.length : 0.0f;
}

std::vector<PlacedNote> place_notes(const score::Measure& measure,
                                    const SystemMeasure& system_measure, const StaffSystem& system,
                                    std::uint64_t system_index,
                                    const std::vector<StaffFrame>& frames,
                                    const MeasureTimeMap& map, const AccidentalPlan& plan) {
  const std::vector<const score::ScoreNote*> notes = pitched_notes(measure);
  const auto position_of = [&measure](const score::ScoreNote& note) {
    return staff_position(note.pitch, clef_of_staff(measure.attributes, note.staff));
  };

  // Gathered over the whole measure before a note is placed, since stem direction depends on the
  // other voices of the staff and on the whole chord.
  std::map<std::uint8_t, std::set<std::uint16_t>> voices;  // by staff number
  using ChordKey = std::tuple<std::uint8_t, std::uint16_t, std::uint32_t>;
  std::map<ChordKey, std::int32_t> extremes;
  std::map<ChordKey, std::vector<const score::ScoreNote*>> chords;
  for (const score::ScoreNote* note : notes) {
    const std::uint8_t staff = staff_number(note->staff);
    voices[staff].insert(note->voice);
    const ChordKey key{staff, note->voice, note->onset};
    const std::int32_t position = position_of(*note);
    const auto [found, fresh] = extremes.try_emplace(key, position);
    const std::int32_t held = found->second;
    // Keeps the chord's note farthest from the middle line. On equal distance the higher one wins,
    // which later turns the stem down.
    if (!fresh && (std::abs(position) > std::abs(held) ||
                   (std::abs(position) == std::abs(held) && position > held))) {
      found->second = position;
    }
    chords[key].push_back(note);
  }

  std::set<std::uint64_t> displaced;
  for (auto& [key, members] : chords) {
    std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
      return score::diatonic_index(a->pitch) > score::diatonic_index(b->pitch);
    });
    bool previous_displaced = false;
    for (std::size_t i = 1; i < members.size(); ++i) {
      // Walks the chord from the top down and moves every other note of a chain of seconds aside.
      // For E, D, C the D is displaced and the C is not, as it no longer touches a head in its
      // column.
      const bool second = score::diatonic_index(members[i]->pitch) ==
                          score::diatonic_index(members[i - 1]->pitch) - 1;
      previous_displaced = second && !previous_displaced;
      if (previous_displaced) displaced.insert(members[i]->event_id);
    }
  }

  std::vector<PlacedNote> placed;
  placed.reserve(notes.size());
  for (const score::ScoreNote* note : notes) {
    const std::uint8_t staff = staff_number(note->staff);
    if (staff > frames.size()) continue;
    const StaffFrame& frame = frames[staff - 1];
    const float s = frame.staff_space;
    const std::set<std::uint16_t>& staff_voices = voices[staff];
    const bool several = staff_voices.size() >= 2;
    // The set is ordered, so the first voice is the one with the lowest number.
    const bool first_voice = note->voice == *staff_voices.begin();
    const std::int32_t position = position_of(*note);

    PlacedNote out;
    out.note_id = note->event_id;
    out.span_index = system_measure.span_index;
    out.system_index = system_index;
    out.staff = note->staff;
    out.staff_position = position;
    out.letter = static_cast<std::uint8_t>(note->pitch.step);
    out.octave = static_cast<std::uint8_t>(note->pitch.octave);
    const float voice_offset = several ? (first_voice ? 0.45f * s : -0.45f * s) : 0.0f;
    // With several voices the first has stems up and the others down. A single voice follows the
    // extreme position of its chord, and one on the middle line goes down.
    out.stem_up = several ? first_voice : extremes[{staff, note->voice, note->onset}] < 0;
    const float h = out.stem_up ? 1.0f : -1.0f;
    out.chord_x = x_at(map, fraction_of(map, note->onset)) + voice_offset;
    out.displaced = displaced.contains(note->event_id);
    // A displaced head sits on the far side of the stem: right when the stem goes up, left when it
    // goes down.
    out.head_x = out.displaced ? out.chord_x + 1.18f * s * h : out.chord_x;
    // With the top line at 100 and s = 10, position 4 gives 100 + 20 - 20 = 100, the top line
    // itself.
    out.head_y = frame.top_y + 2.0f * s - 0.5f * s * static_cast<float>(position);
    out.stem_x = out.chord_x + 0.55f * s * h;
    // The length for an unbeamed note. finish_group replaces it for notes under a beam.
    out.stem_end_y = out.head_y - 3.2f * s * h;
    out.staff_lines_left_x = system.left_x + 44.0f;
    out.system_right_x = system.right_x;
    out.start = note->onset;
    out.duration = note->duration;
    out.voice = note->voice;
    out.glyph_code = glyph_code(measure.note_value_for(note->event_id, note->duration));
    if (const auto found = plan.accidentals.find(note->event_id); found != plan.accidentals.end()) {
      out.has_accidental = true;
      out.accidental_alteration = found->second.alteration;
      out.accidental_column = found->second.column;
    }
    placed.push_back(out);
  }
  return placed;
}

}  // namespace engrave
