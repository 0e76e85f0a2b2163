/*
 * Holds the rules of a score: it repairs, checks, measures and edits notes and their pitch bends.
 * normalize_score puts notes into order without overlaps on a pitch, normalize_bends cleans the
 * curves, and is_clean_score and score_limit_violation only check and change nothing. The
 * measuring functions turn notes into on and off edges, sort them and let one sweep count the
 * sounding pitches; the same sweep yields the overlap ranges that decide where bends are centred.
 * There is no shared state: everything works on its arguments, and the editing functions change
 * them in place.
 */
#include "brisquel/domain/score_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/invariant.h"
#include "base/tempo_range.h"
#include "domain/stable_sort.h"

namespace brisquel {

using detail::stable_sort_by;
using detail::time_equal;
using detail::time_less;

// Notes are taken as given, neither sorted nor checked, and no tempo is set; normalize_score does
// the repair.
SingleTrackScore score_new(std::vector<MidiNote> notes, double source_duration_s,
                           std::string transcription_version, std::string source_fingerprint) {
  SingleTrackScore s;
  s.notes = std::move(notes);
  // NaN, infinite, zero and negative durations all become 0.0.
  s.sourceDurationS =
      (std::isfinite(source_duration_s) && source_duration_s > 0.0) ? source_duration_s : 0.0;
  s.transcriptionVersion = std::move(transcription_version);
  s.sourceFingerprint = std::move(source_fingerprint);
  return s;
}

// A stored tempo outside the range counts as missing, and the score itself is not changed. A
// stored 400 yields the default tempo.
double effective_tempo(const SingleTrackScore& score) {
  if (score.tempoBpm && base::kScoreTempoRange.holds(*score.tempoBpm)) return *score.tempoBpm;
  return base::kDefaultTempoBpm;
}

// The comparison is strict and the ends must be finite: 1.0 to 1.2 is usable, 1.0 to 1.04 is not,
// nor is a reversed region.
bool loop_region_usable(const LoopRegion& r) {
  return std::isfinite(r.start) && std::isfinite(r.end) && r.end > r.start + 0.05;
}

std::size_t note_count(const SingleTrackScore& score) {
  return score.notes.size();
}
bool is_empty(const SingleTrackScore& score) {
  return score.notes.empty();
}

// Linear scan; with duplicate ids the first note wins. The pointer leads into score.notes, so
// adding, removing or sorting notes makes it stale.
const MidiNote* find_note(const SingleTrackScore& score, std::uint64_t id) {
  for (const MidiNote& n : score.notes)
    if (n.id == id) return &n;
  return nullptr;
}

MidiNote* find_note(SingleTrackScore& score, std::uint64_t id) {
  for (MidiNote& n : score.notes)
    if (n.id == id) return &n;
  return nullptr;
}

// Order is start time, then pitch. Testing time_less both ways lets equal starts fall through to
// the pitch, and notes equal in both keep their order.
void sort_notes(std::vector<MidiNote>& notes) {
  stable_sort_by(notes, [](const MidiNote& a, const MidiNote& b) {
    if (time_less(a.startS, b.startS)) return true;
    if (time_less(b.startS, a.startS)) return false;
    return a.midiPitch < b.midiPitch;
  });
}

// Works in steps that rely on each other: drop or fix single notes, sort, resolve overlaps on each
// pitch, then renumber. Ids held by a caller no longer match afterwards. Bend points are not moved
// when a note is shortened; normalize_bends clamps them into the note.
ScoreNormalizeStats normalize_score(SingleTrackScore& score) {
  ScoreNormalizeStats stats;
  std::vector<MidiNote> kept;
  kept.reserve(score.notes.size());
  for (MidiNote& n : score.notes) {
    if (!std::isfinite(n.startS) || !std::isfinite(n.endS)) {
      ++stats.removed_invalid;
      continue;
    }
    // The start is raised before the length test, so -1 to 0.5 becomes 0 to 0.5 and stays, while
    // -1 to -0.5 is removed.
    if (n.startS < 0.0) n.startS = 0.0;
    if (!(n.endS > n.startS)) {
      ++stats.removed_invalid;
      continue;
    }
    // Must come before the grouping below, which indexes an array of 128 by pitch.
    if (n.midiPitch > 127) {
      ++stats.removed_out_of_range;
      continue;
    }
    // Zero is raised to 1 because a MIDI note-on with velocity 0 means note-off.
    if (n.velocity == 0) {
      n.velocity = 1;
      ++stats.velocities_fixed;
    } else if (n.velocity > 127) {
      n.velocity = 127;
      ++stats.velocities_fixed;
    }
    kept.push_back(std::move(n));
  }
  sort_notes(kept);

  std::array<std::vector<std::size_t>, 128> by_pitch;
  for (std::size_t i = 0; i < kept.size(); ++i) by_pitch[kept[i].midiPitch].push_back(i);
  // Notes are only flagged here, since erasing them would shift the indices held in by_pitch.
  std::vector<bool> removed(kept.size(), false);
  for (std::vector<std::size_t>& positions : by_pitch) {
    if (positions.size() < 2) continue;
    // With the longer note first, a shorter one at the same start lies inside it and is removed.
    // The other way round, 1 to 2 before 1 to 3 would cut the first note to zero length.
    stable_sort_by(positions, [&](std::size_t a, std::size_t b) {
      if (time_less(kept[a].startS, kept[b].startS)) return true;
      if (time_less(kept[b].startS, kept[a].startS)) return false;
      return time_less(kept[b].endS, kept[a].endS);  // the longer note first
    });
    std::size_t ref = positions[0];
    for (std::size_t k = 1; k < positions.size(); ++k) {
      const std::size_t c = positions[k];
      // Notes that only touch do not overlap. For 0 to 4, 1 to 2 and 3 to 5 on one pitch, the
      // second is removed because it lies inside the first, ref stays on the first, and the third
      // then cuts the first to end at 3.
      if (kept[ref].endS > kept[c].startS) {
        ++stats.overlaps_resolved;
        if (kept[ref].endS >= kept[c].endS) {
          removed[c] = true;
        } else {
          kept[ref].endS = kept[c].startS;
          ref = c;
        }
      } else {
        ref = c;
      }
    }
  }
  score.notes.clear();
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (!removed[i]) score.notes.push_back(std::move(kept[i]));
  // Ids become the positions in the final order, which also makes them unique.
  for (std::size_t i = 0; i < score.notes.size(); ++i) score.notes[i].id = i;
  return stats;
}

// Requires order by start but not by pitch among equal starts. An empty span passes.
bool is_clean_score(std::span<const MidiNote> notes) {
  if (notes.size() > kMaxScoreNotes) return false;
  std::vector<std::uint64_t> ids;
  ids.reserve(notes.size());
  // Starting from 0.0 makes the order test refuse a negative first start too.
  double prev_start = 0.0;
  for (const MidiNote& n : notes) {
    if (n.id == kInvalidNoteId) return false;
    ids.push_back(n.id);
    if (n.midiPitch > 127 || n.velocity < 1) return false;
    if (!std::isfinite(n.startS) || n.startS < prev_start) return false;
    prev_start = n.startS;
    // The negated comparisons make a NaN end fail, where a plain one would let it through.
    if (!(n.endS > n.startS) || n.endS < 0.0 || !(n.endS <= kMaxScoreSeconds)) return false;
    double prev_point = n.startS;
    for (const PitchPoint& p : n.bend) {
      if (!std::isfinite(p.timeS) || p.timeS < prev_point || p.timeS > n.endS) return false;
      if (!std::isfinite(p.semitones) || std::fabs(p.semitones) > 2.0f) return false;
      prev_point = p.timeS;
    }
  }
  // Sorting a copy of the ids brings duplicates next to each other without touching the notes.
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
  // last_end is left uninitialized; seen guards each read of it. Since starts are already known to
  // be in order, comparing with the previous note of the same pitch is enough to find any overlap.
  std::array<double, 128> last_end;
  std::array<bool, 128> seen{};
  for (const MidiNote& n : notes) {
    if (seen[n.midiPitch] && last_end[n.midiPitch] > n.startS) return false;
    seen[n.midiPitch] = true;
    last_end[n.midiPitch] = n.endS;
  }
  return true;
}

// Checks limits only, not order, ids or overlaps, and reports the first one broken. The views
// point to string literals, so they outlive the score.
std::optional<std::string_view> score_limit_violation(const SingleTrackScore& score) {
  if (score.notes.size() > kMaxScoreNotes) return "The melody holds more than 100,000 notes.";
  for (const MidiNote& n : score.notes) {
    if (!(n.endS <= kMaxScoreSeconds)) return "A note of the melody ends after 3600 seconds.";
    double prev_point = n.startS;
    for (const PitchPoint& p : n.bend) {
      if (!std::isfinite(p.timeS) || p.timeS < prev_point || p.timeS > n.endS)
        return "A pitch bend of the melody lies outside its note.";
      if (!std::isfinite(p.semitones) || std::fabs(p.semitones) > 2.0f)
        return "A pitch bend of the melody exceeds 2 semitones.";
      prev_point = p.timeS;
    }
  }
  if (score.tempoBpm && !base::kScoreTempoRange.holds(*score.tempoBpm))
    return "The melody's tempo lies outside 20 to 300 BPM.";
  // A NUL would cut the text short wherever a C interface or a file name takes it.
  if (score.transcriptionVersion.find('\0') != std::string::npos ||
      score.sourceFingerprint.find('\0') != std::string::npos)
    return "A text of the melody contains a NUL character.";
  return std::nullopt;
}

// Interpolates linearly between points and holds the last value after the final one. With points
// (1.0, 0) and (2.0, 2), t = 1.5 gives 1.0.
double bend_value_at(const MidiNote& note, double t) {
  const std::vector<PitchPoint>& p = note.bend;
  if (p.empty()) return 0.0;
  // Before a first point that lies later than the note's start the bend is zero. A first point at
  // the start, within 1e-6 s, also covers earlier times.
  if (t < p[0].timeS && p[0].timeS > note.startS + 1e-6) return 0.0;
  if (t <= p[0].timeS) return p[0].semitones;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (t < p[i].timeS) {
      const double gap = p[i].timeS - p[i - 1].timeS;
      // Avoids dividing by a gap of next to nothing.
      if (gap <= 2.220446049250313e-16) return p[i].semitones;
      const double f = std::clamp((t - p[i - 1].timeS) / gap, 0.0, 1.0);
      return p[i - 1].semitones + (static_cast<double>(p[i].semitones) - p[i - 1].semitones) * f;
    }
  }
  return p.back().semitones;
}

namespace {

struct Edge {
  double time;
  int delta;  // +1 on, -1 off
  std::uint8_t pitch;
};

std::vector<Edge> sorted_edges(std::span<const MidiNote> notes, bool valid_only) {
  std::vector<Edge> edges;
  edges.reserve(notes.size() * 2);
  for (const MidiNote& n : notes) {
    // Reversed, empty and non-finite notes are left out only on request; polyphony_stats keeps
    // them, two_pitch_stretches does not.
    if (valid_only && !(std::isfinite(n.startS) && std::isfinite(n.endS) && n.startS < n.endS))
      continue;
    edges.push_back({n.startS, +1, n.midiPitch});
    edges.push_back({n.endS, -1, n.midiPitch});
  }
  // Only time matters here, because the sweep applies all edges of one time before it reports.
  stable_sort_by(edges, [](const Edge& a, const Edge& b) { return time_less(a.time, b.time); });
  return edges;
}

// Walks the edges in groups of equal time; `visit(time, next_time_or_none, counts,
// sounding)` is called after each group has been applied.
template <typename Visit>
void sweep(const std::vector<Edge>& edges, Visit visit) {
  // 256 entries cover every pitch a uint8_t can hold. The counts are signed because a reversed
  // note brings its off edge first: its count goes to -1 and back to 0, so it never sounds.
  std::array<long long, 256> counts{};
  std::size_t sounding = 0;
  std::size_t i = 0;
  while (i < edges.size()) {
    const double t = edges[i].time;
    for (; i < edges.size() && time_equal(edges[i].time, t); ++i) {
      long long& c = counts[edges[i].pitch];
      const bool was = c >= 1;
      c += edges[i].delta;
      const bool is = c >= 1;
      // Counts distinct pitches, not notes: two notes on pitch 60 add one.
      if (is && !was) ++sounding;
      if (was && !is) --sounding;
    }
    const std::optional<double> next =
        i < edges.size() ? std::optional<double>(edges[i].time) : std::nullopt;
    visit(t, next, counts, sounding);
  }
}

}  // namespace

// For pitch 60 from 0 to 2 and pitch 64 from 1 to 3 with min_pitches 2, sounding time is 3,
// polyphonic time 1, the ratio one third and the span 4.
PolyphonyStats polyphony_stats(std::span<const MidiNote> notes, std::size_t min_pitches) {
  PolyphonyStats st;
  sweep(sorted_edges(notes, false), [&](double t, std::optional<double> next,
                                        const std::array<long long, 256>& counts, std::size_t s) {
    if (!next) return;
    const double diff = *next - t;
    const double d = diff > 0.0 ? diff : 0.0;
    if (s >= 1) st.sounding_seconds += d;
    // The test for s >= 1 keeps silence from counting as polyphonic when min_pitches is 0.
    if (d > 0.0 && s >= min_pitches && s >= 1) {
      st.poly_seconds += d;
      int lo = -1, hi = -1;
      for (int p = 0; p < 256; ++p) {
        if (counts[p] < 1) continue;
        if (lo < 0) lo = p;
        hi = p;
      }
      st.max_span = std::max<std::uint8_t>(st.max_span, static_cast<std::uint8_t>(hi - lo));
    }
  });
  st.poly_ratio =
      st.sounding_seconds > 0.0 ? std::min(st.poly_seconds / st.sounding_seconds, 1.0) : 0.0;
  return st;
}

namespace {

// A range opens when a second pitch starts and lasts while at least two sound, even if the pitches
// change. One visit either opens or closes, so the ranges come out ordered and disjoint, which
// held_curve needs.
std::vector<OverlapRange> two_pitch_stretches(std::span<const MidiNote> notes) {
  std::vector<OverlapRange> out;
  std::optional<double> open;
  sweep(sorted_edges(notes, true),
        [&](double t, std::optional<double>, const std::array<long long, 256>&, std::size_t s) {
          if (!open && s >= 2)
            open = t;
          else if (open && s < 2) {
            out.push_back({*open, t});
            open.reset();
          }
        });
  return out;
}

}  // namespace

double longest_polyphonic_span(std::span<const MidiNote> notes) {
  double best = 0.0;
  for (const OverlapRange& r : two_pitch_stretches(notes)) best = std::max(best, r.end - r.start);
  return best;
}

// --- Bend curves -----------------------------------------------------------------

double prune_min_length(std::uint8_t profile) {
  // Lengths in seconds; any profile other than 1 and 2 gets the default.
  switch (profile) {
    case 1:
      return 0.055;
    case 2:
      return 0.025;
    default:
      return 0.04;
  }
}

// The bend moves along with the start and is clamped into the new length: a point at 1.8 in a note
// moved from 1 to 5, now ending at 5.5, lands on 5.5. start must not exceed end, as std::clamp
// requires.
void shift_note(MidiNote& note, std::uint8_t pitch, double start, double end) {
  const double d = start - note.startS;
  for (PitchPoint& p : note.bend) p.timeS = std::clamp(p.timeS + d, start, end);
  note.midiPitch = pitch;
  note.startS = start;
  note.endS = end;
}

// Adds interpolated points at the cuts so the bend keeps its value there. A curve (0, 0), (2, 2)
// trimmed to 0.5 to 1.5 becomes (0.5, 0.5), (1.5, 1.5).
void trim_note(MidiNote& note, double a, double b) {
  std::vector<PitchPoint>& p = note.bend;
  if (!p.empty()) {
    const double first = p.front().timeS;
    const double last = p.back().timeS;
    const bool cut_front = a > first;
    const bool cut_back = b < last;
    if (cut_front || cut_back) {
      // Both values are read before the curve and the start change, since bend_value_at uses them.
      const float va = cut_front ? static_cast<float>(bend_value_at(note, a)) : 0.0f;
      const float vb = cut_back ? static_cast<float>(bend_value_at(note, b)) : 0.0f;
      std::vector<PitchPoint> kept;
      for (const PitchPoint& q : p)
        if (a <= q.timeS && q.timeS <= b) kept.push_back(q);
      // No point is added where a kept one already sits on the cut.
      if (cut_front && (kept.empty() || kept.front().timeS > a)) kept.insert(kept.begin(), {a, va});
      if (cut_back && (kept.empty() || kept.back().timeS < b)) kept.push_back({b, vb});
      p = std::move(kept);
    }
  }
  note.startS = a;
  note.endS = b;
}

namespace {

constexpr float kSameBend = 1.1920929e-7f;

// Channel rule, also answering whether the curve changed.
std::vector<PitchPoint> held_curve(const MidiNote& n, std::span<const OverlapRange> ranges,
                                   bool& changed) {
  // Centres the bend wherever another pitch sounds, because a MIDI pitch bend acts on the whole
  // channel. Values are treated as held steps here. A note from 0 to 4 with point (1, 1.0) and
  // range 2 to 3 becomes (1, 1.0), (2, 0), (3, 1.0).
  changed = false;
  const std::vector<PitchPoint>& p = n.bend;
  const double s = n.startS;
  const double e = n.endS;
  // The ranges are ordered and disjoint: find the first one ending after the start.
  std::size_t r = static_cast<std::size_t>(
      std::partition_point(ranges.begin(), ranges.end(),
                           [&](const OverlapRange& x) { return x.end <= s; }) -
      ranges.begin());
  if (p.empty() || r == ranges.size() || ranges[r].start >= e) return p;

  std::vector<PitchPoint> out;
  // Drops a point that repeats the value in force, which is 0 before the first point.
  auto append = [&](PitchPoint q) {
    const float last = out.empty() ? 0.0f : out.back().semitones;
    if (q.semitones != last) out.push_back(q);
  };
  std::size_t i = 0;
  float in_force = 0.0f;
  for (; r < ranges.size() && ranges[r].start < e; ++r) {
    const double a = std::max(ranges[r].start, s);
    const double b = std::min(ranges[r].end, e);
    for (; i < p.size() && p[i].timeS < a; ++i) {
      append(p[i]);
      in_force = p[i].semitones;
    }
    const float before_a = in_force;
    append({a, 0.0f});
    float remembered = before_a;
    bool skipped_at_a = false;
    // Points inside the range are swallowed, but the last one is remembered so it can take effect
    // when the range ends. A point on the note's very end counts as inside.
    for (; i < p.size() && (p[i].timeS < b || (b == e && p[i].timeS <= b)); ++i) {
      remembered = p[i].semitones;
      if (p[i].timeS == a) skipped_at_a = true;
      if (p[i].semitones != 0.0f) changed = true;
    }
    // The bend returns only if the note outlasts the range; a point exactly at b overrides the
    // remembered value.
    if (b < e) {
      if (i < p.size() && p[i].timeS == b) {
        remembered = p[i].semitones;
        ++i;
      }
      append({b, remembered});
    }
    // A point exactly at a would have replaced the earlier value anyway, so that value does not
    // count as a change.
    if (before_a != 0.0f && !skipped_at_a) changed = true;
    in_force = remembered;
  }
  for (; i < p.size(); ++i) append(p[i]);
  // An unchanged curve is returned as it was, including repeats that append left out.
  return changed ? out : p;
}

}  // namespace

std::vector<OverlapRange> channel_overlap_ranges(std::span<const MidiNote> notes) {
  const bool any_bend =
      std::any_of(notes.begin(), notes.end(), [](const MidiNote& n) { return !n.bend.empty(); });
  // Without bends there is nothing to centre, so the sweep is skipped.
  if (!any_bend) return {};
  return two_pitch_stretches(notes);
}

std::vector<PitchPoint> channel_bend_curve(const MidiNote& note,
                                           std::span<const OverlapRange> ranges) {
  bool changed = false;
  return held_curve(note, ranges, changed);
}

// Cleans each curve, then applies the channel rule across all notes, then closes open bends. The
// order matters: ranges are computed only once every curve is clean, and the closing zero must
// follow the rule, which can itself end a curve on a non-zero value.
BendRepairStats normalize_bends(std::vector<MidiNote>& notes, float range_semitones,
                                bool apply_channel_rule) {
  BendRepairStats st;
  // The sign of the range is ignored and it is at least 0.01, so the clamp bounds stay in order; a
  // non-finite range becomes 2.
  const float limit =
      std::isfinite(range_semitones) ? std::max(std::fabs(range_semitones), 0.01f) : 2.0f;
  for (MidiNote& n : notes) {
    std::vector<PitchPoint>& p = n.bend;
    if (p.empty()) continue;
    if (n.endS < n.startS) base::fail_invariant("a score note ends before it starts");
    const std::size_t before = p.size();
    // An infinite time is pulled to the note's edge and stays; a NaN time passes through the clamp
    // and is erased next.
    for (PitchPoint& q : p) q.timeS = std::clamp(q.timeS, n.startS, n.endS);
    std::erase_if(p, [](const PitchPoint& q) {
      return !std::isfinite(q.timeS) || !std::isfinite(q.semitones);
    });
    stable_sort_by(
        p, [](const PitchPoint& x, const PitchPoint& y) { return time_less(x.timeS, y.timeS); });
    std::vector<PitchPoint> kept;
    for (const PitchPoint& q : p) {
      // Points within 0.1 ms merge into the earlier one, which takes the larger bend of the two.
      if (!kept.empty() && q.timeS - kept.back().timeS <= 1e-4) {
        if (std::fabs(q.semitones) > std::fabs(kept.back().semitones))
          kept.back().semitones = q.semitones;
        continue;
      }
      kept.push_back(q);
    }
    st.points_removed += before - kept.size();
    bool all_zero = true;
    for (PitchPoint& q : kept) {
      const float c = std::clamp(q.semitones, -limit, limit);
      if (c != q.semitones) ++st.points_clamped;
      // Tiny bends snap to zero, so 0.05 becomes 0; this does not count as clamped.
      q.semitones = std::fabs(c) < 0.08f ? 0.0f : c;
      if (q.semitones != 0.0f) all_zero = false;
    }
    p.clear();
    if (!all_zero) {
      for (const PitchPoint& q : kept)
        if (p.empty() || std::fabs(q.semitones - p.back().semitones) > kSameBend) p.push_back(q);
      // Zero already holds before the first point, so a leading zero is dropped.
      if (p.size() > 1 && p.front().semitones == 0.0f) p.erase(p.begin());
    }
  }
  const std::vector<OverlapRange> ranges = channel_overlap_ranges(notes);
  for (MidiNote& n : notes) {
    bool changed = false;
    std::vector<PitchPoint> held = held_curve(n, ranges, changed);
    if (!changed) continue;
    // Counted even when the rule is not applied, so a caller can learn how many notes it would
    // affect.
    ++st.notes_centred;
    if (apply_channel_rule) n.bend = std::move(held);
  }
  // A channel keeps its last bend, so a curve ending off centre gets a zero at the note's end.
  for (MidiNote& n : notes)
    if (!n.bend.empty() && n.bend.back().semitones != 0.0f) n.bend.push_back({n.endS, 0.0f});
  return st;
}

std::uint64_t prune_notes(std::vector<MidiNote>& notes, double duration_limit,
                          std::uint8_t profile) {
  // A zero, negative or non-finite limit means no limit.
  const bool limited = std::isfinite(duration_limit) && duration_limit > 0.0;
  const double min_len = prune_min_length(profile);
  const std::size_t before = notes.size();
  std::erase_if(notes, [&](MidiNote& n) {
    if (limited && n.endS > duration_limit) n.endS = duration_limit;
    // Also removes notes starting at or after the limit, whose end was just pulled back to it.
    if (!(n.endS > n.startS)) return true;
    // A note that is too short survives if it has a bend above 0.01. Without one, a note of 0.05 s
    // goes under profile 1 and stays under profile 2.
    if (std::max(n.endS - n.startS, 0.0) < min_len) {
      return std::none_of(n.bend.begin(), n.bend.end(),
                          [](const PitchPoint& q) { return std::fabs(q.semitones) > 0.01f; });
    }
    return false;
  });
  sort_notes(notes);
  return before - notes.size();
}

}  // namespace brisquel
