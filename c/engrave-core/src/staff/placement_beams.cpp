/*
 * Groups neighbouring chords of a voice under beams and rewrites their stems to end on the beam
 * line. place_beams sorts the placed notes into lanes by staff and voice, and continues_beam
 * decides where a group breaks. finish_group then fixes one stem direction, computes the line and
 * changes the notes in place. Notes outside a group keep the stems they came with.
 */
#include "engrave/staff/placement_beams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace engrave {
namespace {

// The members are indexes into the caller's note vector, which must not be reordered or resized
// while groups are open.
struct BeamChord : BeamSlot {
  std::vector<std::size_t> notes;
};

void finish_group(const std::vector<BeamChord>& group, std::vector<PlacedNote>& notes, float s,
                  const SystemMeasure& system_measure, std::uint8_t staff,
                  std::vector<PlacedBeam>& beams) {
  // A single chord gets no beam, and its notes stay untouched.
  if (group.size() < 2) return;
  bool up = notes[group.front().notes.front()].stem_up;
  bool agree = true;
  std::int32_t widest = 0;
  bool have_widest = false;
  for (const BeamChord& chord : group) {
    for (std::size_t i : chord.notes) {
      agree = agree && notes[i].stem_up == up;
      const std::int32_t position = notes[i].staff_position;
      // Keeps the position farthest from the middle line, which is 0. On equal distance the later
      // note wins.
      if (!have_widest || std::abs(position) >= std::abs(widest)) widest = position;
      have_widest = true;
    }
  }
  // Mixed directions are settled by the farthest note: with positions -3 and 5 the 5 wins, so the
  // stems go down.
  if (!agree) up = widest < 0;
  const float h = up ? 1.0f : -1.0f;

  float x1 = 0, x2 = 0;
  bool first = true;
  // Direction changes the side of the stem and of a displaced head, so both x values are
  // recomputed. The outermost stems must be known before the slope is.
  for (const BeamChord& chord : group) {
    for (std::size_t i : chord.notes) {
      PlacedNote& note = notes[i];
      note.stem_up = up;
      note.stem_x = note.chord_x + 0.55f * s * h;
      note.head_x = note.displaced ? note.chord_x + 1.18f * s * h : note.chord_x;
      x1 = first ? note.stem_x : std::min(x1, note.stem_x);
      x2 = first ? note.stem_x : std::max(x2, note.stem_x);
      first = false;
    }
  }
  // The stem end a note would have without a beam, 3.2 spaces from its head.
  const auto required = [&](std::size_t i) { return notes[i].head_y - 3.2f * s * h; };
  // The end nearest the beam side among a chord's notes.
  const auto anchor = [&](const BeamChord& chord) {
    float y = required(chord.notes.front());
    for (std::size_t i : chord.notes) y = up ? std::min(y, required(i)) : std::max(y, required(i));
    return y;
  };
  const float g = anchor(group.front());
  const float end = anchor(group.back());
  // The beam rises or falls by at most one staff space over its whole width. The floor of 1
  // prevents a division by zero.
  const float slope = std::clamp(end - g, -s, s) / std::max(x2 - x1, 1.0f);
  float shift = 0;
  first = true;
  for (const BeamChord& chord : group) {
    for (std::size_t i : chord.notes) {
      // How far the unshifted line falls short of this note's stem end. For stems up, with s = 10
      // and end anchors 50 and 80, the line runs from 50 to 60. A middle chord needing 45 is short
      // by 10, so the beam moves to 40 and 50.
      const float f = (notes[i].stem_x - x1) * slope + g - required(i);
      shift = first ? f : (up ? std::max(shift, f) : std::min(shift, f));
      first = false;
    }
  }
  // Shifted so that no stem ends short of its length.
  const auto line = [&](float x) { return (x - x1) * slope + g - shift; };
  for (const BeamChord& chord : group) {
    for (std::size_t i : chord.notes) {
      notes[i].stem_end_y = line(notes[i].stem_x);
      notes[i].beamed = true;
    }
  }
  beams.push_back(
      {x1, line(x1), x2, line(x2), system_measure.span_index, staff, group.front().beam_count, up});
}

}  // namespace

// Length of one beat in divisions. With 2 divisions, 4/4 gives 2, while 6/8 gives 3 * 1, because
// eighth-based meters divisible by three beam in threes. The result is at least 1, so
// continues_beam can divide by it.
std::uint32_t beam_beat_length(const score::MeasureAttributes& attributes) {
  const std::uint32_t divisions = std::max<std::uint32_t>(attributes.divisions, 1);
  const std::uint32_t beat_type = std::max<std::uint32_t>(attributes.beat_type, 1);
  const std::uint32_t quarter = std::max<std::uint32_t>(divisions * 4 / beat_type, 1);
  return attributes.beat_type == 8 && attributes.beats % 3 == 0 ? 3 * quarter : quarter;
}

// Joins chords of equal length and beam count that follow without a gap inside one beat. With a
// beat of 2, eighths at 0 and 1 join, and the one at 2 starts a new group. The sum is taken in 64
// bits so that it cannot wrap.
bool continues_beam(const BeamSlot& previous, const BeamSlot& next, std::uint32_t beat) {
  return next.beam_count == previous.beam_count && next.beam_count != 0 &&
         next.length == previous.length &&
         std::uint64_t{next.start} == std::uint64_t{previous.start} + previous.length &&
         next.start / beat == previous.start / beat;
}

std::vector<PlacedBeam> place_beams(const score::ScorePart* part,
                                    const SystemMeasure& system_measure,
                                    std::vector<PlacedNote>& notes,
                                    const std::vector<StaffFrame>& frames) {
  std::vector<PlacedBeam> beams;
  if (part == nullptr || system_measure.measure_index >= part->measures.size()) return beams;
  const score::Measure& measure = part->measures[system_measure.measure_index];
  const std::uint32_t beat = beam_beat_length(measure.attributes);

  // (staff, voice) -> start -> chord
  std::map<std::pair<std::uint8_t, std::uint16_t>, std::map<std::uint32_t, BeamChord>> lanes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const PlacedNote& note = notes[i];
    BeamChord& chord = lanes[{staff_number(note.staff), note.voice}][note.start];
    chord.start = note.start;
    // The third byte of the glyph code is the beam count, 1 for an eighth and 2 for a 16th. The
    // chord takes the highest count and the longest duration among its notes.
    chord.beam_count =
        std::max(chord.beam_count, static_cast<std::uint8_t>(note.glyph_code >> 16 & 0xff));
    chord.length = std::max(chord.length, note.duration);
    chord.notes.push_back(i);
  }

  for (const auto& [lane, chords] : lanes) {
    const std::uint8_t staff = lane.first;
    if (staff > frames.size()) continue;
    const float s = frames[staff - 1].staff_space;
    const std::uint8_t staff_byte = notes[chords.begin()->second.notes.front()].staff;
    std::vector<BeamChord> group;
    // The inner map runs in onset order, which the adjacency test needs. Rests are not in it, but
    // they leave a gap that ends the group.
    for (const auto& [start, chord] : chords) {
      if (!group.empty() && continues_beam(group.back(), chord, beat)) {
        group.push_back(chord);
        continue;
      }
      finish_group(group, notes, s, system_measure, staff_byte, beams);
      group.clear();
      // A chord without beams closes the group before it and cannot open a new one.
      if (chord.beam_count != 0) group.push_back(chord);
    }
    // The last group has no following chord to close it.
    finish_group(group, notes, s, system_measure, staff_byte, beams);
  }
  return beams;
}

}  // namespace engrave
