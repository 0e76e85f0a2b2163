/*
 * Turns a project's notes into a two-staff score and keeps the link from each notated event back
 * to its note. build_score runs the passes in a fixed order over one ScorePass: empty measures
 * first, then each hand's notes, then rests in what is left open. Notes are snapped to a grid that
 * restarts at every measure, given a voice, and cut into tied pieces. Ticks are absolute until a
 * note is notated; from there onsets count from the start of their measure. The small public
 * functions for spelling, snapping and durations are the same ones the passes use.
 */
#include "dovrel/domain/notation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "base/saturate.h"
#include "score/grand_staff.h"

namespace dovrel {
namespace {

using score::Step;

struct Spelling {
  Step step;
  std::int8_t alter;
};

// Indexed by pitch class from C, as is the flat table; the two differ only in the five altered
// notes.
constexpr std::array<Spelling, 12> kSharps{{{Step::C, 0},
                                            {Step::C, 1},
                                            {Step::D, 0},
                                            {Step::D, 1},
                                            {Step::E, 0},
                                            {Step::F, 0},
                                            {Step::F, 1},
                                            {Step::G, 0},
                                            {Step::G, 1},
                                            {Step::A, 0},
                                            {Step::A, 1},
                                            {Step::B, 0}}};
constexpr std::array<Spelling, 12> kFlats{{{Step::C, 0},
                                           {Step::D, -1},
                                           {Step::D, 0},
                                           {Step::E, -1},
                                           {Step::E, 0},
                                           {Step::F, 0},
                                           {Step::G, -1},
                                           {Step::G, 0},
                                           {Step::A, -1},
                                           {Step::A, 0},
                                           {Step::B, -1},
                                           {Step::B, 0}}};

// Undoes the packing of spell_pitch: step in the low byte, then alter, then octave. The casts to a
// signed byte bring back negative values, so 0xFF in the second byte is an alter of -1, a flat.
score::SpelledPitch unpack(std::uint32_t packed) {
  return {static_cast<Step>(packed & 0xFF), static_cast<std::int8_t>((packed >> 8) & 0xFF),
          static_cast<std::int8_t>((packed >> 16) & 0xFF)};
}

// Rounds to the nearest step counted from `from`, halves upward: with a step of 240 an offset of
// 119 goes to 0 and 120 goes to 240. A tick before `from` gives `from`. The step must not be zero;
// snap_tick sees to that.
std::uint64_t round_to_step(std::uint64_t from, std::uint64_t tick, std::uint64_t step) {
  const std::uint64_t offset = tick > from ? tick - from : 0;
  const std::uint64_t steps = offset / step + (2 * (offset % step) >= step ? 1 : 0);
  return base::saturating_add(from, base::saturating_mul(steps, step));
}

// The index of the first measure whose end is after `tick`, or the count.
std::size_t measure_after(std::span<const MeasureSpan> measures, std::uint64_t tick) {
  // Comparing with the end puts a tick on a bar line in the measure that begins there. The
  // measures must be in rising order.
  const auto it = std::upper_bound(measures.begin(), measures.end(), tick,
                                   [](std::uint64_t t, const MeasureSpan& m) { return t < m.end; });
  return static_cast<std::size_t>(it - measures.begin());
}

// Greedy cut of `length` into the listed lengths (longest first); a remainder
// shorter than every listed length is one piece.
template <typename Emit>
void split_greedily(std::uint32_t length, const std::vector<std::uint32_t>& durations,
                    Emit&& emit) {
  std::uint32_t at = 0;
  std::size_t next = 0;
  while (at < length) {
    // What is left only shrinks, so a length once too long stays too long and the search never has
    // to go back. With 960, 480 and 240 listed, 1250 is cut into 960, 240 and a last piece of 50.
    const std::uint32_t left = length - at;
    while (next < durations.size() && durations[next] > left) ++next;
    const std::uint32_t piece = next < durations.size() ? durations[next] : left;
    emit(at, piece);
    at += piece;
  }
}

std::string per_minute_text(float bpm) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bpm));
  return text;
}

// Holds a pointer into the project's notes, so the project must outlive it; the ticks are the
// snapped ones, not the note's own.
struct Placed {
  const Note* note;
  std::uint64_t start;
  std::uint64_t end;
};

}  // namespace

std::optional<std::uint64_t> ScoreLayout::note_of_event(std::uint64_t event_id) const {
  // Zero in the table means that the event has no note. Rests take their ids after all the notes,
  // so theirs may lie past the table's end, which gives the same answer.
  if (event_id >= event_notes.size() || event_notes[event_id] == 0) return std::nullopt;
  return event_notes[event_id];
}

std::optional<std::uint64_t> ScoreLayout::event_of_note(std::uint64_t note_id) const {
  if (note_id == 0) return std::nullopt;
  // A note cut into tied pieces owns several events; the lowest id is returned. The search is
  // linear in the number of events.
  for (std::size_t id = 1; id < event_notes.size(); ++id) {
    if (event_notes[id] == note_id) return id;
  }
  return std::nullopt;
}

std::uint32_t spell_pitch(std::uint8_t pitch, const std::optional<TonalKey>& key) {
  // Without a key, or with no flats in its signature, altered notes are sharps: pitch 61 is C
  // sharp 4, but D flat 4 in a key with flats.
  const auto& table = key && key->fifths < 0 ? kFlats : kSharps;
  const Spelling s = table[pitch % 12];
  const auto octave = static_cast<std::int8_t>(pitch / 12 - 1);
  return score::SpelledPitch{s.step, s.alter, octave}.packed();
}

std::uint64_t snap_tick(std::span<const MeasureSpan> measures, std::uint64_t tick,
                        std::uint64_t step) {
  step = std::max<std::uint64_t>(step, 1);
  const std::size_t i = measure_after(measures, tick);
  if (i < measures.size()) {
    // The measure's end caps the result where the grid does not divide the measure: in one from 0
    // to 700 with a step of 240, tick 650 would round to 720 and becomes 700.
    return std::min(measures[i].end, round_to_step(measures[i].start, tick, step));
  }
  // Past the last measure the grid goes on from its end.
  return round_to_step(measures.empty() ? 0 : measures.back().end, tick, step);
}

std::uint64_t grid_step_ticks(std::uint16_t ppq, Grid grid) {
  // Steps to a quarter note; the last case is the triplet grid with 6. At 960 ticks a quarter the
  // steps are 480, 240, 120 and 160.
  const std::uint64_t d = grid == Grid::Eighth         ? 2
                          : grid == Grid::Sixteenth    ? 4
                          : grid == Grid::ThirtySecond ? 8
                                                       : 6;
  // Rounds to the nearest tick, and to at least one so that a coarse clock never yields a zero
  // step.
  return std::max<std::uint64_t>(1, (ppq + d / 2) / d);
}

std::vector<std::uint32_t> notatable_durations(std::uint32_t ppq, std::uint32_t grid_step,
                                               Grid grid) {
  std::vector<std::uint32_t> out;
  if (ppq == 0) return out;
  grid_step = std::max<std::uint32_t>(grid_step, 1);
  // Counting down from a whole note gives the longest-first order that split_greedily depends on.
  for (std::uint32_t length = 4 * ppq; length >= 1; --length) {
    if (length % grid_step != 0) continue;
    bool listed = score::plain_note_value(length, ppq).has_value();
    // Only the triplet grid also admits three notes in the time of two; at 480 ticks a quarter a
    // triplet quarter is 320.
    if (!listed && grid == Grid::Triplet) {
      const auto match = score::match_tuplet_duration(length, ppq);
      listed = match && match->actual == 3 && match->normal == 2;
    }
    if (listed) out.push_back(length);
  }
  return out;
}

std::optional<std::pair<std::size_t, std::uint64_t>> locate_span_at(
    std::span<const score::ScoreMeasureSpan> spans, std::uint64_t tick) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // A tick before the span, in a gap or ahead of the first one, gets offset 0 in it. A tick at
    // or past the last end finds nothing.
    if (spans[i].end > tick) return std::pair{i, tick > spans[i].start ? tick - spans[i].start : 0};
  }
  return std::nullopt;
}

namespace {

// One score build: the project's measures and grid, and the layout being filled.
struct ScorePass {
  // A reference, so the project must stay alive and unchanged while the pass runs.
  const Project& project;
  // Runs parallel to the part's measures: one index serves both lists.
  std::vector<MeasureSpan> measures;
  std::uint16_t ppq = 0;
  std::uint64_t step = 1;  // ticks of one grid step
  std::uint64_t score_end = 0;
  std::vector<std::uint32_t> durations;  // notatable on the grid, longest first
  ScoreLayout layout;
  score::ScorePart part;
};

ScorePass start_score(const Project& project) {
  ScorePass pass{project, project.measures()};
  pass.ppq = project.clock.ppq();
  pass.step = grid_step_ticks(pass.ppq, project.grid);
  pass.score_end = pass.measures.empty() ? project.end_tick : pass.measures.back().end;
  pass.durations =
      notatable_durations(pass.ppq, static_cast<std::uint32_t>(pass.step), project.grid);
  pass.layout.timeline = score::ScoreTimeline::new_timeline(0);
  pass.layout.timeline.title = project.title;
  // Fills slot 0, which event_of_note skips.
  pass.layout.event_notes.push_back(0);
  pass.part.id = "P1";
  pass.part.name = "Keyboard";
  pass.part.program = 0;
  return pass;
}

// Every measure with the grand staff's attributes, a new system every four
// measures, and the tempo marks that fall inside it (the first measure also takes
// those before it).
void add_measures(ScorePass& pass) {
  const Project& project = pass.project;
  const auto tempos = project.clock.tempo_map().tempo_points();
  score::MeasureAttributes attributes = score::grand_staff_attributes();
  attributes.key_mode = project.key ? (project.key->minor ? 1 : 0) : 0;
  attributes.fifths = project.key ? project.key->fifths : 0;
  attributes.divisions = pass.ppq;
  // The notes and rests are written into these measures by index, so all of them must exist before
  // the first note is notated.
  pass.part.measures.reserve(pass.measures.size());
  for (std::size_t i = 0; i < pass.measures.size(); ++i) {
    const MeasureSpan& span = pass.measures[i];
    score::MeasureAttributes a = attributes;
    a.beats = span.beats;
    a.beat_type = span.unit;
    score::Measure m = score::Measure::new_measure(std::to_string(i + 1), a);
    m.implicit = span.partial;
    if (i > 0 && i % 4 == 0) m.new_system = true;
    for (const midi::TempoPoint& point : tempos) {
      // The end is exclusive, so a mark on a bar line appears once, in the measure it opens.
      const bool inside =
          i == 0 ? point.tick < span.end : point.tick >= span.start && point.tick < span.end;
      if (!inside) continue;
      const float bpm = 60'000'000.0f / static_cast<float>(point.micros);
      score::MeasureDirection direction;
      direction.beat_unit = "quarter";
      direction.per_minute = per_minute_text(bpm);
      direction.sound_tempo = bpm;
      // A mark from before the first measure is set at its beginning.
      direction.position =
          static_cast<std::uint32_t>(point.tick > span.start ? point.tick - span.start : 0);
      m.directions.push_back(std::move(direction));
    }
    pass.part.measures.push_back(std::move(m));
  }
}

// One hand's notes snapped to the grid, in onset order (longer first, then lower).
std::vector<Placed> place_hand(const ScorePass& pass, Hand hand) {
  std::vector<Placed> placed;
  for (const Note& note : pass.project.notes) {
    if (note.hand != hand) continue;
    // The onset stays at least one tick before the score's end, since a note starting on the end
    // itself would fall in no measure.
    const std::uint64_t start = std::min(snap_tick(pass.measures, note.start, pass.step),
                                         pass.score_end > 0 ? pass.score_end - 1 : 0);
    // A note keeps at least one grid step even when both its ends snap to the same tick: with a
    // step of 240, a note from 0 to 50 becomes 0 to 240. Only the score's end may cut it shorter.
    const std::uint64_t end = std::min(
        std::max(snap_tick(pass.measures, note.end, pass.step), start + pass.step), pass.score_end);
    placed.push_back({&note, start, end});
  }
  // The next steps rely on this order: chords are found as neighbours with one start, the middle
  // end is picked by position, and voices are given out by rising onset.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.note->pitch < b.note->pitch;
  });
  return placed;
}

// Transcribed chords end together, at the middle note's end and before the next onset.
void end_chords_together(std::vector<Placed>& placed, std::uint64_t score_end) {
  for (std::size_t group_end = placed.size(); group_end > 0;) {
    std::size_t group_start = group_end - 1;
    while (group_start > 0 && placed[group_start - 1].start == placed[group_end - 1].start)
      --group_start;
    // One note without a confidence leaves the whole group as it was. A single transcribed note
    // counts as a group too, so it is also cut at the next onset.
    const bool transcribed =
        std::all_of(placed.begin() + static_cast<std::ptrdiff_t>(group_start),
                    placed.begin() + static_cast<std::ptrdiff_t>(group_end),
                    [](const Placed& p) { return p.note->confidence.has_value(); });
    if (transcribed) {
      const std::uint64_t next = group_end < placed.size() ? placed[group_end].start : score_end;
      // The ends run from longest to shortest here: of 960, 480 and 240 the middle is 480, and of
      // two notes the shorter end is taken. Equal ends then let notate_hand put the chord in one
      // voice.
      const std::uint64_t middle = placed[group_start + (group_end - group_start) / 2].end;
      for (std::size_t k = group_start; k < group_end; ++k) placed[k].end = std::min(next, middle);
    }
    group_end = group_start;
  }
}

// One placed note as tied pieces of notatable length in every measure it crosses.
void notate_note(ScorePass& pass, const Placed& p, std::uint16_t voice_number, std::uint8_t staff) {
  const score::SpelledPitch pitch = unpack(spell_pitch(p.note->pitch, pass.project.key));
  score::ScoreTimeline& timeline = pass.layout.timeline;
  for (std::size_t mi = measure_after(pass.measures, p.start);
       mi < pass.measures.size() && pass.measures[mi].start < p.end; ++mi) {
    const MeasureSpan& span = pass.measures[mi];
    const std::uint64_t from = p.start > span.start ? p.start - span.start : 0;
    // Both bounds are now offsets in this measure, the end cut at the bar line.
    const std::uint64_t to = std::min(p.end, span.end) - span.start;
    split_greedily(static_cast<std::uint32_t>(to - from), pass.durations,
                   [&](std::uint32_t at, std::uint32_t length) {
                     score::ScoreNote event;
                     event.event_id = timeline.take_next_id();
                     event.onset = static_cast<std::uint32_t>(from) + at;
                     event.duration = length;
                     event.voice = voice_number;
                     event.staff = staff;
                     event.velocity = p.note->velocity;
                     event.pitch = pitch;
                     const std::uint64_t piece_start = span.start + event.onset;
                     // Ties follow from comparing the piece with the whole note. In 4/4 at 960 a
                     // note from 2880 to 4800 becomes a piece up to the bar line at 3840 that
                     // starts a tie and one after it that stops it; the same test joins pieces
                     // within a measure.
                     event.tie_stop = piece_start > p.start;
                     event.tie_start = piece_start + length < p.end;
                     // The table is indexed by event id and grows with zeros, so skipped ids read
                     // as having no note.
                     if (pass.layout.event_notes.size() <= event.event_id)
                       pass.layout.event_notes.resize(event.event_id + 1, 0);
                     pass.layout.event_notes[event.event_id] = p.note->id;
                     pass.part.measures[mi].events.emplace_back(std::move(event));
                   });
  }
}

// A hand's notes on its staff (right hand on staff 1, left hand on staff 2), each in
// the lowest voice free at its onset; notes that start and end together share one.
void notate_hand(ScorePass& pass, Hand hand) {
  const auto hand_index = static_cast<std::uint64_t>(hand);
  std::vector<Placed> placed = place_hand(pass, hand);
  end_chords_together(placed, pass.score_end);
  // The tick at which each voice's latest note ends; a voice is free for a note starting at or
  // after it.
  std::vector<std::uint64_t> voice_ends;
  std::size_t voice = 0;
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const Placed& p = placed[k];
    // Comparing with the previous note is enough, as the sort puts equal start and end side by
    // side. The voice of that note is then kept.
    const bool shares = k > 0 && placed[k - 1].start == p.start && placed[k - 1].end == p.end;
    if (!shares) {
      // With notes 0 to 1920, 0 to 960 and 960 to 1920, the second opens another voice and the
      // third reuses it, because the first is still sounding.
      voice = 0;
      while (voice < voice_ends.size() && voice_ends[voice] > p.start) ++voice;
      if (voice == voice_ends.size()) voice_ends.push_back(0);
      voice_ends[voice] = p.end;
    }
    // The hands interleave so their voices never meet below the cap: the right hand takes 1, 3, 5
    // and the left 2, 4, 6.
    const auto voice_number = static_cast<std::uint16_t>(std::min<std::uint64_t>(
        hand_index + 2 * voice + 1, std::numeric_limits<std::uint16_t>::max()));
    notate_note(pass, p, voice_number, static_cast<std::uint8_t>(hand_index + 1));
  }
}

// One (staff, voice) of a measure and the tick intervals its notes cover.
struct RestLane {
  std::uint8_t staff;
  std::uint16_t voice;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
};

// The measure's lanes in staff and voice order; the two main voices always.
std::vector<RestLane> rest_lanes(const score::Measure& m) {
  // Listed even without notes, so that a silent staff still gets its rest.
  std::vector<RestLane> lanes{{1, 1, {}}, {2, 2, {}}};
  for (const score::ScoreEvent& event : m.events) {
    // Called before any rest is added to this measure, so its events are all notes.
    const score::ScoreNote* note = event.note();
    auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const RestLane& l) {
      return l.staff == note->staff && l.voice == note->voice;
    });
    if (lane == lanes.end())
      lane = lanes.insert(lanes.end(), RestLane{note->staff, note->voice, {}});
    lane->intervals.emplace_back(note->onset, note->end_tick());
  }
  std::sort(lanes.begin(), lanes.end(), [](const RestLane& a, const RestLane& b) {
    return a.staff != b.staff ? a.staff < b.staff : a.voice < b.voice;
  });
  return lanes;
}

// Rests in every gap of every (staff, voice) present in the measure.
void fill_rests(ScorePass& pass, std::size_t mi) {
  score::Measure& m = pass.part.measures[mi];
  const auto length = static_cast<std::uint32_t>(pass.measures[mi].end - pass.measures[mi].start);
  const auto add_rest = [&](const RestLane& lane, std::uint32_t onset, std::uint32_t duration) {
    score::ScoreRest rest;
    rest.event_id = pass.layout.timeline.take_next_id();
    rest.onset = onset;
    rest.duration = duration;
    rest.voice = lane.voice;
    rest.staff = lane.staff;
    m.events.emplace_back(rest);
  };
  const auto fill = [&](const RestLane& lane, std::uint32_t from, std::uint32_t to) {
    // Rests are cut with the same lengths as notes, but the pieces carry no ties.
    split_greedily(to - from, pass.durations, [&](std::uint32_t at, std::uint32_t piece) {
      add_rest(lane, from + at, piece);
    });
  };
  // The lanes are a finished copy, so appending rests to the measure's events does not disturb the
  // loop. The rests land behind the notes, and the event list is not in onset order.
  for (RestLane& lane : rest_lanes(m)) {
    if (lane.intervals.empty()) {
      // A silent lane gets one rest for the whole measure, uncut even if its length is not a
      // listed one.
      add_rest(lane, 0, length);
      continue;
    }
    std::sort(lane.intervals.begin(), lane.intervals.end());
    std::uint32_t cursor = 0;
    for (const auto& [onset, end] : lane.intervals) {
      if (onset > cursor) fill(lane, cursor, onset);
      // Chord notes repeat an interval, so the cursor must never move back. With two notes from
      // 960 to 1920 in a measure of 3840, the gaps are 0 to 960 and 1920 to 3840.
      cursor = std::max(cursor, end);
    }
    if (cursor < length) fill(lane, cursor, length);
  }
}

// The part goes into the timeline; its measure spans start at the first measure.
ScoreLayout finish_score(ScorePass& pass) {
  ScoreLayout& layout = pass.layout;
  // The spans are read from the timeline, so the part has to be in it first.
  layout.timeline.parts.push_back(std::move(pass.part));
  layout.spans = score::measure_spans(layout.timeline, pass.ppq);
  const std::uint64_t origin = pass.measures.empty() ? 0 : pass.measures.front().start;
  for (score::ScoreMeasureSpan& span : layout.spans) {
    span.start = base::saturating_add(span.start, origin);
    span.end = base::saturating_add(span.end, origin);
  }
  // The layout is a reference into the pass, so the move is what avoids a copy; the pass is spent
  // afterwards.
  return std::move(layout);
}

}  // namespace

ScoreLayout build_score(const Project& project) {
  ScorePass pass = start_score(project);
  add_measures(pass);
  // Event ids follow this order: the right hand's notes, the left hand's, then the rests measure
  // by measure.
  for (const Hand hand : {Hand::Right, Hand::Left}) notate_hand(pass, hand);
  for (std::size_t mi = 0; mi < pass.measures.size(); ++mi) fill_rests(pass, mi);
  return finish_score(pass);
}

}  // namespace dovrel
