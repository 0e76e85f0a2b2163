/*
 * Places the clefs, keys, time signatures, repeat barlines, volta brackets and brace of one staff
 * system, and returns the room each measure needs before its music. What has to be shown is
 * decided first per measure and staff; the placing steps then share one MarksPass and widen its
 * lead-ins. Clefs and keys must come before time signatures, which are centred using the widths
 * recorded for them. Endings are gathered over the whole part and then cut to the system, so a
 * bracket can run on from one system to the next.
 */
#include "engrave/staff/notation_marks.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engrave/staff/layout.h"
#include "engrave/staff/notation_operations.h"
#include "engrave/staff/placement_notes.h"
#include "score/grand_staff.h"

namespace engrave {
namespace {

// Offset from the system's left edge that anchors the brace, and where the signatures begin if the
// system has no measures.
constexpr float kLead = 44;
constexpr float kChangeClef = 0.78f;  // a clef change is drawn smaller

// Null covers both a missing part and an index past the end, so callers test one pointer. The
// result points into the part's own vector and holds only while that vector is unchanged.
const score::Measure* measure_at(const score::ScorePart* part, std::uint64_t index) {
  if (part == nullptr || index >= part->measures.size()) return nullptr;
  return &part->measures[index];
}

bool opens_repeat(const score::Measure* measure) {
  return measure != nullptr && (measure->start_repeat || measure->forward_repeat_right);
}

bool clef_drawn(std::uint8_t sign) {
  return sign < kClefNone;
}

// Five lines enclose four spaces and y grows downward: a top of 100 with a staff space of 10 gives
// 140.
float staff_lines_bottom(const StaffFrame& frame) {
  return frame.top_y + 4 * frame.staff_space;
}

}  // namespace

// Walks the measures in order, comparing each with the one before it, and emits a decision only
// where a staff has something to show. The result is therefore sorted by position, then staff,
// which place_system_start relies on when it reads the first entry.
std::vector<SignatureDecision> signature_decisions(const score::ScorePart& part,
                                                   const StaffSystem& system,
                                                   std::uint8_t staff_count) {
  std::vector<SignatureDecision> out;
  // The clef last seen on each staff within this system. It starts empty, so every staff shows its
  // clef at the first measure found.
  std::vector<std::optional<score::Clef>> state(staff_count);
  const score::Measure* before = nullptr;  // the previous measure of the system
  for (std::size_t p = 0; p < system.measures.size(); ++p) {
    const std::uint64_t index = system.measures[p].measure_index;
    const score::Measure* measure = measure_at(&part, index);
    if (measure == nullptr) continue;
    const score::MeasureAttributes& a = measure->attributes;
    // Time is compared across the system break: the first measure looks at the part's preceding
    // measure, so an unchanged time is not repeated on a new system. Clefs and keys are restated
    // there regardless.
    const score::Measure* compared =
        p == 0 ? (index == 0 ? nullptr : &part.measures[index - 1]) : before;
    const bool show_time = compared == nullptr || compared->attributes.beats != a.beats ||
                           compared->attributes.beat_type != a.beat_type;
    const bool show_key = p == 0 || before == nullptr || before->attributes.fifths != a.fifths;
    // Naturals cancel an old key only at a change inside the system; the key at a system's start
    // is drawn without them.
    const bool cancel = show_key && p > 0 && before != nullptr;
    for (std::uint8_t staff = 1; staff <= staff_count; ++staff) {
      const score::Clef clef = clef_of_staff(a, staff);
      std::optional<score::Clef>& held = state[staff - 1];
      const bool show_clef = p == 0 || !held || !score::clefs_equal({*held}, {clef});
      held = clef;
      // Staff 1 alone carries the time, so one decision per measure stands for all staves.
      const bool time_here = show_time && staff == 1;
      if (!show_clef && !show_key && !time_here) continue;
      SignatureDecision d;
      d.position = p;
      d.staff = staff;
      if (show_clef) {
        d.clef_sign = static_cast<std::uint8_t>(clef.sign);
        d.clef_line = clef.line;
        d.octave_change = clef.octave_change;
      }
      d.show_time = time_here;
      d.beats = a.beats;
      d.beat_type = a.beat_type;
      d.show_key = show_key;
      d.fifths = a.fifths;
      d.draw_cancellations = cancel;
      d.previous_fifths = cancel ? before->attributes.fifths : 0;
      out.push_back(d);
    }
    before = measure;
  }
  return out;
}

// Draws one line from the top staff to the bottom staff for each repeat, using the system's own
// bounds when there are no frames. Lead-ins are only raised, so room already claimed by signatures
// is kept.
void repeat_marks(NotationPlacement& placement, const score::ScorePart& part,
                  const StaffSystem& system, const std::vector<StaffFrame>& frames, float sp,
                  std::vector<float>& lead_ins) {
  const float scale = sp / 8.5f;
  const float top = frames.empty() ? system.top_y : frames.front().top_y;
  const float bottom = frames.empty() ? system.bottom_y : staff_lines_bottom(frames.back());
  for (std::size_t p = 0; p < system.measures.size(); ++p) {
    const SystemMeasure& box = system.measures[p];
    const score::Measure* measure = measure_at(&part, box.measure_index);
    if (measure == nullptr) continue;
    if (measure->start_repeat) {
      placement.repeat_barlines.push_back({box.left_x, top, bottom, 0, 0, 0});
      // At a staff space of 8.5 the scale is 1, so the measure gets at least 24 points.
      if (p < lead_ins.size()) lead_ins[p] = std::max(lead_ins[p], 10 * scale + 14 * scale);
    }
    // A repeat ending here and another starting on the same right edge share one barline: the kind
    // is 2 and the end flag is 1.
    if (measure->forward_repeat_right || measure->end_repeat) {
      placement.repeat_barlines.push_back(
          {box.right_x, top, bottom, static_cast<std::uint8_t>(measure->forward_repeat_right ? 2 : 1),
           static_cast<std::uint8_t>(measure->end_repeat ? 1 : 0), measure->repeat_times});
    }
  }
}

// Pairs ending starts with their stops across the whole part, in measure order. A start that is
// never stopped covers just its own measure.
std::vector<EndingSpan> collect_endings(const score::ScorePart& part) {
  std::vector<EndingSpan> spans;
  std::map<std::uint8_t, std::size_t> open;  // by first ending number
  for (std::uint64_t m = 0; m < part.measures.size(); ++m) {
    for (const score::Ending& ending : part.measures[m].endings) {
      // An ending without numbers is filed under 1. A new start with the same key replaces the
      // entry, so later stops act on the newest span.
      const std::uint8_t key = ending.numbers.empty() ? 1 : ending.numbers.front();
      if (ending.kind == 0) {
        open[key] = spans.size();
        spans.push_back({ending.numbers, m, m});
        continue;
      }
      auto found = open.find(key);
      // A stop with no start before it opens a span at its own measure instead of being dropped.
      if (found == open.end()) {
        found = open.emplace(key, spans.size()).first;
        spans.push_back({ending.numbers, m, m});
      }
      EndingSpan& span = spans[found->second];
      // Side 1 includes this measure; otherwise the ending stops before it. A start at 4 and a
      // stop at 6 give a last measure of 6 or 5. The clamps keep the index from wrapping below
      // zero and the end from falling before the start.
      const std::uint64_t end = ending.side == 1 ? m : (m == 0 ? 0 : m - 1);
      span.last = std::max(span.first, end);
    }
  }
  return spans;
}

// Finds the stretches of the system that lie inside the ending, as positions rather than measure
// indices. For an ending over measures 3 to 5 and a system holding 2, 3, 4, the single run is
// positions 1 to 2.
std::vector<VoltaRun> volta_runs(const EndingSpan& ending, const StaffSystem& system) {
  std::vector<VoltaRun> runs;
  bool in_run = false;
  for (std::size_t p = 0; p < system.measures.size(); ++p) {
    const std::uint64_t index = system.measures[p].measure_index;
    const bool inside = index >= ending.first && index <= ending.last;
    // A run also breaks when the measure index fails to rise. Reading p - 1 is valid because
    // in_run is true only after an earlier position.
    if (inside && in_run && system.measures[p - 1].measure_index < index) {
      runs.back().last = p;
    } else if (inside) {
      runs.push_back({p, p});
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return runs;
}

VoltaBracket volta_bracket(const EndingSpan& ending, const VoltaRun& run, const StaffSystem& system,
                           std::uint64_t system_index, const std::vector<StaffFrame>& frames,
                           float sp) {
  const SystemMeasure& first = system.measures[run.first];
  const SystemMeasure& last = system.measures[run.last];
  VoltaBracket bracket;
  bracket.system_index = system_index;
  // A side is open when the ending goes on beyond this run. The numbers are printed only where the
  // ending really begins, not on a continuation.
  bracket.open_start = first.measure_index > ending.first;
  bracket.open_end = last.measure_index < ending.last;
  if (!bracket.open_start) bracket.numbers = ending.numbers;
  bracket.start_x = first.left_x;
  bracket.end_x = last.right_x;
  bracket.y = (frames.empty() ? system.top_y : frames.front().top_y) - 1.1f * sp;
  return bracket;
}

// The horizontal line is always drawn; a hook reaching down 0.9 g is added at each closed side.
std::vector<LineSegment> volta_segments(const VoltaBracket& bracket, float g) {
  std::vector<LineSegment> out{{bracket.start_x, bracket.y, bracket.end_x, bracket.y}};
  if (!bracket.open_start) {
    out.push_back({bracket.start_x, bracket.y, bracket.start_x, bracket.y + 0.9f * g});
  }
  if (!bracket.open_end) {
    out.push_back({bracket.end_x, bracket.y, bracket.end_x, bracket.y + 0.9f * g});
  }
  return out;
}

namespace {

// One system's signature marks being placed: the system, its decisions and the
// measures' lead-ins as they grow.
struct MarksPass {
  NotationPlacement& placement;
  const score::ScorePart* part;
  const StaffSystem& system;
  std::uint64_t system_index;
  const std::vector<StaffFrame>& frames;
  float sp;     // staff space
  float scale;  // of the 8.5-point staff space the lengths are given for
  std::size_t count;
  // Both vectors hold one entry per measure of the system. The widths are written by the clef and
  // key step and read by the time step.
  std::vector<float> lead_ins;
  std::vector<float> signature_widths;
  std::vector<SignatureDecision> decisions;
  float x0 = 0, x1 = 0, x2 = 0;  // the system's clef, key and time positions

  const score::Measure* measure_of(std::size_t p) const {
    return measure_at(part, system.measures[p].measure_index);
  }
  float repeat_room(std::size_t p) const { return opens_repeat(measure_of(p)) ? 14 * scale : 0.0f; }
};

// Where the system's own clefs, key and time stand, and the first measure's lead-in.
void place_system_start(MarksPass& m) {
  const StaffSystem& system = m.system;
  const float sp = m.sp;
  const float h = m.count == 0 ? system.left_x + kLead : system.measures.front().left_x;
  m.x0 = h + 6 + (m.count > 0 ? m.repeat_room(0) : 0.0f);
  bool any_clef = false;
  for (const SignatureDecision& d : m.decisions) {
    if (d.position == 0 && clef_drawn(d.clef_sign)) any_clef = true;
  }
  // A clef on any staff moves the keys of all staves, which keeps them aligned.
  m.x1 = any_clef ? m.x0 + 3.25f * sp : m.x0;
  float k = 0, t = 0;
  // The first decision speaks for the whole system: it is the one that can hold the time. A
  // decision at position 0 exists only if that measure was found, so measure_of(0) is not null
  // below.
  if (!m.decisions.empty() && m.decisions.front().position == 0) {
    const SignatureDecision& d = m.decisions.front();
    const std::uint8_t sign =
        clef_drawn(d.clef_sign)
            ? d.clef_sign
            : static_cast<std::uint8_t>(clef_of_staff(m.measure_of(0)->attributes, d.staff).sign);
    if (d.show_key) k = static_cast<float>(key_signature_pitches(d.fifths, sign).size());
    if (d.show_time) t = static_cast<float>(time_signature_digit_count(d.beats, d.beat_type)) * sp;
  }
  // t is half the width of the time signature. It is added once here to reach the centre, and
  // again in the lead-in to clear the right half.
  m.x2 = m.x1 + k * 1.1f * sp + 0.8f * sp + t;
  if (m.count > 0) m.lead_ins[0] = m.x2 - h + t + 1.24f * sp;
}

// One decision's clef, cancelling naturals and key accidentals.
struct SignatureMarks {
  std::vector<ClefMark> clefs;
  std::vector<KeyAccidentalMark> naturals, accidentals;
  float key_width = 0;
};

// Builds the marks without touching the pass, leaving the caller to choose where they go. The
// staff number must be within the frames, which place_clefs_and_keys checks first.
SignatureMarks signature_marks(const MarksPass& m, const SignatureDecision& d, float o,
                               float key_x) {
  const float sp = m.sp;
  const StaffFrame& frame = m.frames[d.staff - 1];
  SignatureMarks out;
  score::Clef clef = clef_of_staff(m.measure_of(d.position)->attributes, d.staff);
  if (clef_drawn(d.clef_sign)) {
    out.clefs.push_back(
        {frame.top_y, frame.staff_space, o, d.clef_sign, d.clef_line, d.octave_change});
    // Key accidentals must sit on the lines of the clef just drawn.
    clef = score::Clef{static_cast<score::ClefSign>(d.clef_sign), d.clef_line, d.octave_change};
  }
  const auto sign = static_cast<std::uint8_t>(clef.sign);
  if (d.draw_cancellations) {
    const auto pitches =
        key_cancellation_pitches(d.previous_fifths, d.show_key ? d.fifths : 0, sign);
    for (const KeySignatureGlyph& g : key_signature_positions(pitches, clef, 0, 1.1f * sp, key_x,
                                                              frame.top_y, frame.staff_space)) {
      out.naturals.push_back({g.x, g.y, 0});
    }
  }
  if (d.show_key) {
    const std::int8_t alteration = d.fifths > 0 ? 1 : -1;
    const auto pitches = key_signature_pitches(d.fifths, sign);
    // Passing the number of naturals as the starting slot puts the new key after them, since both
    // are measured from the same key_x.
    for (const KeySignatureGlyph& g : key_signature_positions_with_alteration(
             pitches, clef, static_cast<std::uint32_t>(out.naturals.size()), 1.1f * sp, key_x,
             frame.top_y, frame.staff_space, alteration)) {
      out.accidentals.push_back({g.x, g.y, g.alteration});
    }
    // Counts the new key alone; place_signature_change adds the naturals' width itself.
    out.key_width = static_cast<float>(pitches.size()) * 1.1f * sp;
  }
  return out;
}

// A change inside the system widens its measure's lead-in and joins the measure's
// signature change.
void place_signature_change(MarksPass& m, const SignatureDecision& d, const SignatureMarks& s,
                            float w) {
  const float sp = m.sp;
  const SystemMeasure& box = m.system.measures[d.position];
  const bool has_clef = clef_drawn(d.clef_sign);
  // With sp = 8.5, two naturals, one accidental and no clef, this is 18.7 + 9.35 + 6.8 = 34.85,
  // and the lead-in becomes at least 44.85 plus any repeat room.
  const float s_width = static_cast<float>(s.naturals.size()) * 1.1f * sp +
                        (has_clef ? 3.25f * sp * kChangeClef : 0.0f) + s.key_width + 0.8f * sp;
  // Staves share the measure's lead-in, so the widest one decides.
  m.lead_ins[d.position] = std::max(m.lead_ins[d.position], w + 10 * m.scale + s_width);
  m.signature_widths[d.position] = std::max(m.signature_widths[d.position], s_width);
  auto& changes = m.placement.signature_changes;
  // Decisions for other staves of the same measure join one entry, found by its span index.
  auto change = std::find_if(changes.begin(), changes.end(), [&](const SignatureChange& c) {
    return c.span_index == box.span_index;
  });
  if (change == changes.end()) {
    changes.push_back({{}, {}, {}, box.span_index});
    // push_back may move the storage, so the iterator has to be taken again.
    change = changes.end() - 1;
  }
  change->clefs.insert(change->clefs.end(), s.clefs.begin(), s.clefs.end());
  change->naturals.insert(change->naturals.end(), s.naturals.begin(), s.naturals.end());
  change->key_accidentals.insert(change->key_accidentals.end(), s.accidentals.begin(),
                                 s.accidentals.end());
}

// Clefs and keys: those at the system's start go with the system, the others with
// their measure's signature change.
void place_clefs_and_keys(MarksPass& m) {
  const float sp = m.sp;
  SystemSignatures start;
  start.system_index = m.system_index;
  for (const SignatureDecision& d : m.decisions) {
    // There may be fewer frames than staves; decisions for staves without a frame are passed over.
    if (d.position >= m.count || d.staff > m.frames.size()) continue;
    const bool has_clef = clef_drawn(d.clef_sign);
    if (!has_clef && !d.show_key && !d.draw_cancellations) continue;
    const SystemMeasure& box = m.system.measures[d.position];
    const float w = m.repeat_room(d.position);
    float o = m.x0, key_x = m.x1;
    if (d.position > 0) {
      o = box.left_x + 6 + w;
      // The key follows a clef drawn at the reduced size, or takes its place if there is none.
      key_x = has_clef ? o + 3.25f * sp * kChangeClef : o;
    }
    const SignatureMarks s = signature_marks(m, d, o, key_x);
    // Naturals are not copied here because decisions at position 0 never ask for cancellations.
    if (d.position == 0) {
      start.clefs.insert(start.clefs.end(), s.clefs.begin(), s.clefs.end());
      start.key_accidentals.insert(start.key_accidentals.end(), s.accidentals.begin(),
                                   s.accidentals.end());
      continue;
    }
    place_signature_change(m, d, s, w);
  }
  // Added even when empty, so each call contributes one entry for its system.
  m.placement.system_signatures.push_back(std::move(start));
}

// Time signatures after the clefs and keys they follow.
void place_time_signatures(MarksPass& m) {
  const float sp = m.sp;
  for (const SignatureDecision& d : m.decisions) {
    if (!d.show_time || d.position >= m.count) continue;
    const SystemMeasure& box = m.system.measures[d.position];
    const float b = m.repeat_room(d.position);
    const float r = static_cast<float>(time_signature_digit_count(d.beats, d.beat_type)) * sp;
    float centre = m.x2;
    if (d.position > 0) {
      const float width = m.signature_widths[d.position];
      // With sp = 8.5, r = 8.5 and no repeat or other signature, the centre is 18.5 past the left
      // edge and the lead-in at least 37.54: both halves, the 10 in front and a gap of 10.54.
      centre = box.left_x + 10 * m.scale + b + width + r;
      m.lead_ins[d.position] =
          std::max(m.lead_ins[d.position], 2 * r + b + 10 * m.scale + width + 1.24f * sp);
    }
    m.placement.time_signatures.push_back({m.system_index, centre, d.beats, d.beat_type});
  }
}

}  // namespace

// Appends to the placement and returns one lead-in per measure, starting from 10 scaled points. A
// null part still gets its brace, an empty signature entry and lead-ins, but no repeats or
// endings.
std::vector<float> place_notation_marks(NotationPlacement& placement, const score::ScorePart* part,
                                        const StaffSystem& system, std::uint64_t system_index,
                                        const std::vector<StaffFrame>& frames,
                                        std::uint8_t staff_count, float sp) {
  const float scale = sp / 8.5f;
  const std::size_t count = system.measures.size();
  // A brace needs at least two staves to join.
  if (frames.size() >= 2) {
    placement.braces.push_back({system_index, system.left_x + kLead - 9 * scale,
                                frames.front().top_y, staff_lines_bottom(frames.back())});
  }
  MarksPass m{placement,
              part,
              system,
              system_index,
              frames,
              sp,
              scale,
              count,
              std::vector<float>(count, 10 * scale),
              std::vector<float>(count, 0.0f),
              {}};
  if (part != nullptr) m.decisions = signature_decisions(*part, system, staff_count);
  place_system_start(m);
  place_clefs_and_keys(m);
  place_time_signatures(m);
  if (part == nullptr) return std::move(m.lead_ins);
  repeat_marks(placement, *part, system, frames, sp, m.lead_ins);
  // The whole part is searched because an ending seen here may start or stop in another system.
  for (const EndingSpan& ending : collect_endings(*part)) {
    for (const VoltaRun& run : volta_runs(ending, system)) {
      placement.voltas.push_back(volta_bracket(ending, run, system, system_index, frames, sp));
    }
  }
  // A member is not moved implicitly on return, so without std::move the vector would be copied.
  return std::move(m.lead_ins);
}

}  // namespace engrave
