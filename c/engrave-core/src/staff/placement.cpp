/*
 * Turns one part's measures into drawable notes, rests, beams, tuplet brackets, grace notes, ties
 * and slurs at page coordinates. place_notation walks the systems and hands each measure box to
 * place_measure, which plans accidentals, spaces the onsets and builds the time map that the later
 * steps read their x positions from. Beaming rewrites stems in the note list, so tuplets are
 * placed after it. Ties and slurs come last, because they are stored as indexes into the finished
 * note list and may cross measures and systems. Coordinates grow downward, so a smaller y is
 * higher on the page.
 */
#include "engrave/staff/placement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "base/saturate.h"
#include "engrave/staff/notation_marks.h"
#include "engrave/staff/placement_beams.h"
#include "engrave/staff/spacing.h"

namespace engrave {
namespace {

// The rhythm record of an event while it still describes the event's duration.
const score::NoteRhythm* counting_rhythm(const score::Measure& measure, std::uint64_t id,
                                         std::uint32_t duration) {
  const auto found = measure.rhythm.find(id);
  // A duration that differs means the record no longer fits the event. Callers get null and work
  // from the duration instead.
  if (found == measure.rhythm.end() || found->second.duration != duration) return nullptr;
  return &found->second;
}

// An event that is not a note is read as a rest, here and in event_voice, so the event must hold
// one of the two.
std::uint8_t event_staff(const score::ScoreEvent& event) {
  if (const score::ScoreNote* note = event.note()) return staff_number(note->staff);
  return staff_number(event.rest()->staff);
}

std::uint16_t event_voice(const score::ScoreEvent& event) {
  if (const score::ScoreNote* note = event.note()) return note->voice;
  return event.rest()->voice;
}

// Two ratios with both numbers missing compare equal, and a missing number differs from a present
// one, so group_lane can compare members without unpacking them.
struct Ratio {
  std::optional<std::uint16_t> actual, normal;
  bool operator==(const Ratio&) const = default;
};

}  // namespace

// A rest is centred when its rhythm marks it as a whole-measure rest, or when it is the sole event
// on its staff and fills the measure. Otherwise it stands at its onset. Notes and rests of all
// voices count toward the sole-event test, so a second voice on the staff keeps an unmarked rest
// at its onset.
std::vector<PlacedRest> place_rests(const score::Measure& measure,
                                    const SystemMeasure& system_measure,
                                    const std::vector<StaffFrame>& frames,
                                    const MeasureTimeMap& map) {
  std::map<std::uint8_t, std::size_t> per_staff;
  std::uint32_t latest = 0;
  for (const score::ScoreEvent& event : measure.events) {
    ++per_staff[event_staff(event)];
    latest = std::max(latest, event.end_tick());
  }
  const score::MeasureAttributes& a = measure.attributes;
  // Nominal length in divisions: 3/4 time with 2 divisions per quarter gives 2 * 4 * 3 / 4 = 6.
  // The floor of 1 on the beat type prevents a division by zero.
  const std::uint64_t nominal = std::uint64_t{std::max<std::uint16_t>(a.divisions, 1)} * 4 *
                                a.beats / std::max<std::uint8_t>(a.beat_type, 1);
  // The longer of the two counts. If another staff sounds to tick 8 in a measure of nominal length
  // 6, a rest of 6 does not fill the measure.
  const std::uint64_t measure_end = std::max<std::uint64_t>(latest, nominal);
  // The middle is taken from the x of tick 0, not from the left edge of the box.
  const float centre = (x_at(map, 0) + system_measure.right_x) / 2;

  std::vector<PlacedRest> rests;
  for (const score::ScoreEvent& event : measure.events) {
    const score::ScoreRest* rest = event.rest();
    if (rest == nullptr) continue;
    const std::uint8_t staff = staff_number(rest->staff);
    if (staff > frames.size()) continue;
    const StaffFrame& frame = frames[staff - 1];
    const score::NoteRhythm* rhythm = counting_rhythm(measure, rest->event_id, rest->duration);
    PlacedRest out;
    out.rest_id = rest->event_id;
    out.span_index = system_measure.span_index;
    out.y = frame.top_y + 2 * frame.staff_space;
    // The mark wins whatever else is on the staff, and the glyph stays at the default of
    // PlacedRest.
    if (rhythm != nullptr && rhythm->whole_measure_rest) {
      out.x = centre;
    } else if (per_staff[staff] == 1 && rest->onset == 0 && rest->end_tick() >= measure_end) {
      out.x = centre;
      if (rhythm != nullptr && rhythm->note_value) {
        const RestGlyph glyph = rest_glyph(rhythm->note_value);
        // A type without a rest glyph still fills the measure.
        if (glyph.glyph != 7) {
          out.rest_glyph = glyph.glyph;
          out.dots = glyph.dots;
        }
      }
    } else {
      const RestGlyph glyph = rest_glyph(measure.note_value_for(rest->event_id, rest->duration));
      // Glyph 7 stands for a name without a rest glyph. Such a rest is left out here, while one
      // that fills the measure keeps the default glyph.
      if (glyph.glyph == 7) continue;
      out.rest_glyph = glyph.glyph;
      out.dots = glyph.dots;
      out.x = x_at(map, fraction_of(map, rest->onset));
    }
    rests.push_back(out);
  }
  return rests;
}

namespace {

// The tuplets the score marks, start to stop, per voice, staff and number.
std::vector<TupletGroup> marked_tuplets(const score::Measure& measure) {
  std::vector<TupletGroup> groups;
  using OpenKey = std::tuple<std::uint16_t, std::uint8_t, std::uint8_t>;  // voice, staff, number
  // Lives for one measure, so a start still open after the last event yields no group.
  std::map<OpenKey, TupletGroup> open;
  for (const score::ScoreEvent& event : measure.events) {
    // Looked up by id alone, without the duration check of counting_rhythm, so tuplet marks still
    // count when the duration differs.
    const auto found = measure.rhythm.find(event.event_id());
    if (found == measure.rhythm.end()) continue;
    const score::NoteRhythm& rhythm = found->second;
    const std::uint16_t voice = event_voice(event);
    const std::uint8_t staff = event_staff(event);
    for (const score::TupletMark& mark : rhythm.tuplets) {
      const OpenKey key{voice, staff, mark.number};
      if (mark.kind != 0) {
        TupletGroup group;
        // The mark's own numbers win over the note's time modification. The two are chosen
        // separately, so a mark that gives just the actual number borrows the normal one.
        group.actual = mark.actual_number ? mark.actual_number : rhythm.time_modification.actual;
        group.normal = mark.normal_number ? mark.normal_number : rhythm.time_modification.normal;
        group.bracket_shown = mark.bracket;
        group.below = mark.placement != 0;
        group.display = mark.show_number;
        group.number = mark.number;
        group.voice = voice;
        group.staff = staff;
        group.start = event.onset();
        // A second start under the same key replaces the first, which then yields no group.
        open[key] = group;
      } else if (const auto opened = open.find(key); opened != open.end()) {
        // A stop at an earlier onset than its start makes no group, but it still closes the open
        // entry.
        if (event.onset() >= opened->second.start) {
          TupletGroup group = opened->second;
          // The end is the onset of the last member, not its end tick: a triplet with onsets 0, 2
          // and 4 gets end 4.
          group.end = event.onset();
          groups.push_back(group);
        }
        open.erase(opened);
      }
    }
  }
  return groups;
}

// An unmarked event whose rhythm or duration is a tuplet's, by staff and voice.
struct TupletMember {
  // In divisions from the start of the measure. The end is exclusive: a member that follows on
  // directly starts at that very tick.
  std::uint32_t start = 0, end = 0;
  Ratio ratio;
};
using TupletLanes = std::map<std::pair<std::uint8_t, std::uint16_t>, std::vector<TupletMember>>;

// The events outside the marked tuplets whose time modification (or, without a note
// value, whose duration) makes them tuplet members.
TupletLanes unmarked_members(const score::Measure& measure,
                             const std::vector<TupletGroup>& marked) {
  const std::uint32_t divisions = std::max<std::uint16_t>(measure.attributes.divisions, 1);
  TupletLanes members;
  for (const score::ScoreEvent& event : measure.events) {
    Ratio ratio;
    const score::NoteRhythm* rhythm = counting_rhythm(measure, event.event_id(), event.duration());
    // Events with tuplet marks are the business of marked_tuplets. A nonzero layout_flag keeps an
    // event out as well.
    if (rhythm != nullptr && (!rhythm->tuplets.empty() || rhythm->layout_flag != 0)) continue;
    if (rhythm != nullptr && rhythm->time_modification.counts()) {
      ratio = {rhythm->time_modification.actual, rhythm->time_modification.normal};
    } else if (rhythm != nullptr && rhythm->note_value) {
      // A note value without a tuplet ratio settles the matter: the event is plain, even if its
      // duration would match a tuplet's.
      continue;
    } else if (const auto match = score::match_tuplet_duration(event.duration(), divisions)) {
      // Reached when no matching rhythm record gives a ratio or a note value, so the ratio comes
      // from the duration alone.
      ratio = {match->actual, match->normal};
    } else {
      continue;
    }
    const std::uint8_t staff = event_staff(event);
    const std::uint16_t voice = event_voice(event);
    // Unmarked notes in the middle of a marked tuplet must not form a second group. Both ends
    // count as inside, because g.end is itself the onset of a member.
    const bool inside = std::any_of(marked.begin(), marked.end(), [&](const TupletGroup& g) {
      return g.staff == staff && g.voice == voice && event.onset() >= g.start &&
             event.onset() <= g.end;
    });
    if (inside) continue;
    members[{staff, voice}].push_back({event.onset(), event.end_tick(), ratio});
  }
  return members;
}

// One lane's members grouped into tuplets: adjacent onsets of one ratio, closed when
// the ratio's count is reached; a chord counts once.
void group_lane(const std::pair<std::uint8_t, std::uint16_t>& lane, std::vector<TupletMember>& list,
                std::vector<TupletGroup>& groups) {
  // The run logic below needs onset order. A stable sort lets the first event in score order stand
  // for its chord.
  std::stable_sort(list.begin(), list.end(),
                   [](const TupletMember& a, const TupletMember& b) { return a.start < b.start; });
  std::vector<TupletMember> run;  // one entry per onset
  const auto close = [&] {
    // A lone member makes no tuplet and is dropped.
    if (run.size() >= 2) {
      TupletGroup group;
      group.actual = run.front().ratio.actual;
      group.normal = run.front().ratio.normal;
      group.start = run.front().start;
      group.end = run.back().start;
      group.voice = lane.second;
      group.staff = lane.first;
      groups.push_back(group);
    }
    run.clear();
  };
  std::optional<std::uint32_t> last_onset;
  for (const TupletMember& member : list) {
    // Later members at the same onset are skipped before the ratio is looked at, so they cannot
    // break the run.
    if (last_onset && *last_onset == member.start) continue;
    last_onset = member.start;
    // A new ratio, a gap or an overlap ends the run. With members 0 to 2, 2 to 4 and 6 to 8, the
    // third starts at 6 and not at 4, so the first two close as one group.
    if (run.empty() || !(member.ratio == run.front().ratio) || member.start != run.back().end) {
      close();
    }
    run.push_back(member);
    // At 3:2 the third onset closes the run, so six adjoining triplet notes become two groups. A
    // missing count reads as 0, which a run with a member in it cannot equal.
    if (run.size() == member.ratio.actual.value_or(0)) close();
  }
  // Closes a run that the end of the list cut off before its count was reached.
  close();
}

}  // namespace

// The marked groups must be found first, because unmarked_members uses them to leave out the
// events they cover.
std::vector<TupletGroup> find_tuplets(const score::Measure& measure) {
  std::vector<TupletGroup> groups = marked_tuplets(measure);
  TupletLanes members = unmarked_members(measure, groups);
  for (auto& [lane, list] : members) group_lane(lane, list, groups);
  // place_tuplets stacks in this order. Of two groups with the same staff and start the shorter
  // comes first, so on the same side the longer one is pushed farther out.
  std::stable_sort(groups.begin(), groups.end(), [](const TupletGroup& a, const TupletGroup& b) {
    return std::make_tuple(a.staff, a.start, a.end, a.number) <
           std::make_tuple(b.staff, b.start, b.end, b.number);
  });
  return groups;
}

// Gives a bracket to each group that shows a number or a bracket line, and sets it beyond the
// heads and stems of its own voice. The notes must already have been through place_beams, since
// beaming moves stem ends.
std::vector<TupletBracket> place_tuplets(const score::Measure& measure,
                                         const SystemMeasure& system_measure,
                                         const std::vector<StaffFrame>& frames, float s,
                                         const MeasureTimeMap& map,
                                         const std::vector<PlacedNote>& notes) {
  std::vector<TupletBracket> brackets;
  for (const TupletGroup& group : find_tuplets(measure)) {
    if (group.staff > frames.size()) continue;
    std::string text;
    // Display 2 hides the number, 1 shows the whole ratio, and other values show the actual count:
    // a group of 3 and 2 reads "3:2" under 1 and "3" by default of the branch.
    if (group.display != 2 && group.actual) {
      text = std::to_string(*group.actual);
      if (group.display == 1 && group.normal) text += ":" + std::to_string(*group.normal);
    }
    if (text.empty() && !group.bracket_shown) continue;
    const float top = frames[group.staff - 1].top_y;
    TupletBracket bracket;
    bracket.staff = group.staff;
    bracket.number_text = std::move(text);
    bracket.span_index = system_measure.span_index;
    // x_at gives the onset positions of the first and last members. The larger margin on the right
    // makes room for the last head, because group.end is its onset.
    bracket.start_x = x_at(map, fraction_of(map, group.start)) - 0.3f * s;
    bracket.end_x = x_at(map, fraction_of(map, group.end)) + 0.9f * s;
    bracket.bracket_shown = group.bracket_shown;
    bracket.below = group.below;
    // Starting from the staff's outer line keeps the bracket outside the staff when the notes lie
    // within it.
    float base = group.below ? top + 4 * s : top;
    for (const PlacedNote& note : notes) {
      if (staff_number(note.staff) != group.staff || note.voice != group.voice ||
          note.start < group.start || note.start > group.end) {
        continue;
      }
      // The second byte of the glyph code is 0 for a whole note, which has no stem, so its
      // computed stem end must not push the bracket away.
      const bool stem = (note.glyph_code >> 8 & 0xff) != 0;
      if (group.below) {
        base = std::max(base, note.head_y);
        if (stem) base = std::max(base, note.stem_end_y);
      } else {
        base = std::min(base, note.head_y);
        if (stem) base = std::min(base, note.stem_end_y);
      }
    }
    bracket.y = group.below ? base + 0.95f * s : base - 0.95f * s;
    for (const TupletBracket& earlier : brackets) {
      if (earlier.staff != bracket.staff || earlier.below != bracket.below) continue;
      // Brackets that merely touch at their ends do not clash.
      if (!(earlier.end_x > bracket.start_x && earlier.start_x < bracket.end_x)) continue;
      // Moves at least 1.95 spaces beyond the earlier bracket: with s = 10 and an earlier y of 40,
      // a bracket above ends at 20.5 or higher. Going through the brackets already placed lets the
      // shifts build up.
      bracket.y = bracket.below ? std::max(bracket.y, earlier.y + 1.95f * s)
                                : std::min(bracket.y, earlier.y - 1.95f * s);
    }
    brackets.push_back(std::move(bracket));
  }
  return brackets;
}

// Runs the placement steps for one measure box in the order they depend on each other:
// accidentals, spacing, time map, notes, beams, tuplets, rests.
MeasurePlacement place_measure(const score::ScorePart* part, const StaffInput& input,
                               const StaffSystem& system, std::uint64_t system_index,
                               const SystemMeasure& system_measure,
                               const std::vector<StaffFrame>& frames, float s, float lead_in) {
  MeasurePlacement out;
  // With no part, measure or span to draw from, the box still gets a map between its edges. The
  // early return comes before placed is set, which tells place_notation to skip the lists.
  if (part == nullptr || system_measure.measure_index >= part->measures.size() ||
      system_measure.span_index >= input.spans.size()) {
    out.map = empty_time_map(system_measure.left_x, system_measure.right_x);
    return out;
  }
  const score::Measure& measure = part->measures[system_measure.measure_index];
  const MeasureSpan& span = input.spans[system_measure.span_index];
  out.plan = plan_accidentals(measure);
  out.placed = true;
  const AccidentalPlan& plan = out.plan;
  const OnsetSpacing spacing = space_onsets(measure, plan, s);
  // The saturating subtraction keeps a span whose end lies before its start from wrapping to a
  // huge length.
  const double ticks = static_cast<double>(base::saturating_sub(span.end, span.start));
  const double divisions = std::max<std::uint16_t>(measure.attributes.divisions, 1);
  // Converts the span from ppq ticks to the measure's divisions, the unit of the onsets: 1920
  // ticks at 480 ppq with 4 divisions give 4 * 1920 / 480 = 16.
  const auto length = static_cast<float>(divisions * ticks / std::max<std::uint32_t>(input.ppq, 1));
  out.map = build_time_map(spacing, system_measure.left_x, system_measure.right_x, lead_in, length);
  out.notes = place_notes(measure, system_measure, system, system_index, frames, out.map, plan);
  // Changes stems and heads in out.notes, so it has to run before the tuplets read them.
  out.beams = place_beams(part, system_measure, out.notes, frames);
  out.tuplets = place_tuplets(measure, system_measure, frames, s, out.map, out.notes);
  out.rests = place_rests(measure, system_measure, frames, out.map);
  return out;
}

}  // namespace engrave

namespace engrave {

// Lays the grace notes out leftward from the main note, starting with the last, and then reverses
// the list into score order. The result is empty when the main note has no graces.
std::vector<PlacedGraceNote> place_grace_notes(const score::Measure& measure,
                                               const PlacedNote& main, float s,
                                               const AccidentalPlan& plan) {
  std::vector<PlacedGraceNote> out;
  const auto items = measure.graces.find(main.note_id);
  if (items == measure.graces.end()) return out;
  const score::Clef clef = clef_of_staff(measure.attributes, main.staff);
  // Leaves room for the main note's accidental: 0.22 spaces without a sign, 2.07 with one in
  // column 0 and 3.92 with one in column 1.
  const float gap =
      main.has_accidental ? 0.22f + (static_cast<float>(main.accidental_column) + 1) * 1.85f : 0.22f;
  float cursor = main.chord_x - gap * s;
  const std::vector<GraceAccidental>& signs = grace_accidentals_of(plan, main.note_id);
  // plan_accidentals stores one entry per grace in the same order, so index i fits both lists. The
  // smaller size keeps the loop in range when the plan has no entry for this note.
  const std::size_t n = std::min(items->second.size(), signs.size());
  for (std::size_t i = n; i-- > 0;) {
    const score::GraceNote& item = items->second[i];
    const std::int32_t h = staff_position(item.pitch, clef);
    PlacedGraceNote grace;
    grace.glyph_code = glyph_code(score::NoteValue{item.note_type, 0});
    grace.x = cursor - 1.6f * s;
    // Measured from the main head, half a space per position: a grace two positions higher sits
    // one space above it. Both positions must come from the same clef.
    grace.y = main.head_y + static_cast<float>(main.staff_position - h) * 0.5f * s;
    grace.staff_position = h;
    grace.accidental_shown = signs[i].shown;
    grace.alteration = signs[i].alteration;
    grace.slashed = item.slash;
    out.push_back(grace);
    // A shown sign takes 0.85 spaces more, which keeps the next grace to the left clear of it.
    cursor -= signs[i].shown ? 2.45f * s : 1.6f * s;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

namespace {

// Where a tie's two notes meet: span, onset there, voice and sounding pitch.
using TieKey = std::tuple<std::uint64_t, std::uint32_t, std::uint16_t, std::int32_t>;

// A tie start is filed where its note ends and a tie stop where its note begins, so the two halves
// of a tie land in the same point.
struct MeetingPoint {
  std::vector<score::TieEndpoint> departures;
  std::vector<score::TieEndpoint> arrivals;
};

}  // namespace

// Works on spans, not measures, so a measure used by several spans gets its ties for each of them.
// Pitch is compared as a sounding number, so a note spelled differently can still meet its
// partner.
std::vector<TiePair> find_ties(const score::ScorePart& part, const std::vector<MeasureSpan>& spans) {
  std::map<TieKey, MeetingPoint> points;
  for (std::uint64_t k = 0; k < spans.size(); ++k) {
    const MeasureSpan& span = spans[k];
    if (span.measure_index >= part.measures.size()) continue;
    const score::Measure& measure = part.measures[span.measure_index];
    // A tie passes into the next span when that span starts exactly where this one ends. Across a
    // jump it stays filed under its own span.
    const bool continues = k + 1 < spans.size() && spans[k + 1].start == span.end;
    const std::uint64_t divisions = measure.attributes.divisions;
    // Added to the written pitch so that notes on both sides of a change of transposition compare
    // as they sound.
    const std::int32_t transpose =
        measure.attributes.chromatic + 12 * static_cast<std::int32_t>(measure.attributes.octave_change);
    for (const score::ScoreEvent& event : measure.events) {
      const score::ScoreNote* note = event.note();
      if (note == nullptr || note->duration == 0 || note->staff == 0) continue;
      if (!note->tie_start && !note->tie_stop) continue;
      const std::int32_t pitch = note->pitch.midi() + transpose;
      // The first field holds the span index k, although TieEndpoint calls it measure_index. The
      // links built below carry it on.
      const score::TieEndpoint endpoint{k, note->event_id, note->staff};
      if (note->tie_stop) {
        // A note with both flags is filed twice, here at its onset and below at its end, which
        // lets ties chain over three or more notes.
        points[{k, note->onset, note->voice, pitch}].arrivals.push_back(endpoint);
      }
      if (note->tie_start) {
        const std::uint32_t end = note->end_tick();
        // Exact: the note ends on the barline when end / divisions is the span's length.
        const bool at_barline =
            span.quarters_den != 0 && continues &&
            static_cast<unsigned __int128>(end) * span.quarters_den ==
                static_cast<unsigned __int128>(divisions) * span.quarters_num;
        // With 2 divisions and a span of 4/1 quarters, a note ending at tick 8 gives 8 * 1 == 2 *
        // 4, so its tie is filed at tick 0 of the next span.
        const TieKey key = at_barline ? TieKey{k + 1, 0, note->voice, pitch}
                                      : TieKey{k, end, note->voice, pitch};
        points[key].departures.push_back(endpoint);
      }
    }
  }
  std::vector<TiePair> out;
  std::vector<score::TieLink> links;
  for (auto& [key, point] : points) {
    // The vector is reused, so links of an earlier point must be cleared before this one is read
    // out.
    links.clear();
    score::pair_tie_endpoints(point.departures, point.arrivals, links);
    // One loose end each, on different staves: a tie drawn across the staves.
    if (point.departures.size() == 1 && point.arrivals.size() == 1) {
      // The sizes are tested after pair_tie_endpoints, so they count what that call leaves in the
      // two lists.
      const score::TieEndpoint& from = point.departures.front();
      const score::TieEndpoint& to = point.arrivals.front();
      links.push_back({from.measure_index, from.event_id, to.measure_index, to.event_id});
    }
    for (const score::TieLink& link : links) {
      out.push_back({{link.from_measure, link.from_event}, {link.to_measure, link.to_event}});
    }
  }
  return out;
}

// Pairs slur starts and stops by voice, staff and number in score order, and returns indexes into
// the placed notes.
std::vector<std::pair<std::uint64_t, std::uint64_t>> find_slurs(
    const std::vector<MeasureSpan>& spans, const score::ScorePart& part, const NoteIndex& index) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  // Kept across spans so that a slur can end in a later measure. A start that meets no stop is
  // dropped.
  std::map<std::tuple<std::uint16_t, std::uint8_t, std::uint8_t>, std::uint64_t> open;
  for (std::uint64_t k = 0; k < spans.size(); ++k) {
    if (spans[k].measure_index >= part.measures.size()) continue;
    for (const score::ScoreEvent& event : part.measures[spans[k].measure_index].events) {
      const score::ScoreNote* note = event.note();
      if (note == nullptr || note->slurs.empty()) continue;
      const auto placed = index.find({k, note->event_id});
      // A note that was not placed can neither start nor end a slur.
      if (placed == index.end()) continue;
      for (const score::SlurMark& slur : note->slurs) {
        const auto key = std::make_tuple(note->voice, note->staff, slur.number);
        if (slur.kind != 0) {
          // A new start under the same key replaces the one still open.
          open[key] = placed->second;
          continue;
        }
        if (const auto started = open.find(key); started != open.end()) {
          out.emplace_back(started->second, placed->second);
          open.erase(started);
        }
      }
    }
  }
  return out;
}

NotationPlacement place_notation(const StaffInput& input, const score::ScorePart* part,
                                 const std::vector<StaffSystem>& systems, float staff_space,
                                 std::uint8_t staff_count) {
  // A finite staff space is raised to at least 1, and a non-finite one becomes 8.5. The later
  // steps can therefore count on a positive s.
  const float s = std::isfinite(staff_space) ? std::max(staff_space, 1.0f) : 8.5f;
  NotationPlacement out;
  out.measure_maps.resize(input.spans.size());
  for (std::uint64_t k = 0; k < systems.size(); ++k) {
    const StaffSystem& system = systems[k];
    const std::vector<StaffFrame> frames = staff_frames(system, s, staff_count);
    const std::vector<float> lead_ins =
        place_notation_marks(out, part, system, k, frames, staff_count, s);
    for (std::size_t j = 0; j < system.measures.size(); ++j) {
      const SystemMeasure& box = system.measures[j];
      // The fallback scales with the staff: 10 units at a staff space of 8.5.
      const float lead_in = j < lead_ins.size() ? lead_ins[j] : 10 * s / 8.5f;
      MeasurePlacement placed = place_measure(part, input, system, k, box, frames, s, lead_in);
      if (placed.placed) {
        // place_measure sets placed after checking part and the measure index, so this access
        // needs no check of its own.
        const score::Measure& measure = part->measures[box.measure_index];
        for (const PlacedNote& note : placed.notes) {
          if (measure.graces.count(note.note_id) == 0) continue;
          // The span index is part of the key, since the same note can be placed under several
          // spans.
          out.grace_notes[{box.span_index, note.note_id}] =
              place_grace_notes(measure, note, s, placed.plan);
        }
        out.beams.insert(out.beams.end(), placed.beams.begin(), placed.beams.end());
        out.tuplets.insert(out.tuplets.end(), placed.tuplets.begin(), placed.tuplets.end());
        out.notes.insert(out.notes.end(), placed.notes.begin(), placed.notes.end());
        out.rests.insert(out.rests.end(), placed.rests.begin(), placed.rests.end());
      }
      if (box.span_index < out.measure_maps.size()) {
        // Stored for unplaced measures too, so their boxes still have a usable map.
        out.measure_maps[box.span_index] = std::move(placed.map);
      }
    }
  }
  if (part == nullptr) return out;
  NoteIndex index;
  for (std::uint64_t i = 0; i < out.notes.size(); ++i) {
    // The value is a position in out.notes, so the list must be complete by now. If a span and
    // note id occur twice, the first placement is kept.
    index.try_emplace({out.notes[i].span_index, out.notes[i].note_id}, i);
  }
  for (const TiePair& tie : find_ties(*part, input.spans)) {
    const auto from = index.find(tie.departure);
    const auto to = index.find(tie.arrival);
    // A tie is dropped unless both its notes were placed.
    if (from != index.end() && to != index.end()) out.ties.emplace_back(from->second, to->second);
  }
  out.slurs = find_slurs(input.spans, *part, index);
  return out;
}

}  // namespace engrave
