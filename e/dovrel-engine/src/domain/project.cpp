/*
 * Implements the score model's operations: adding notes, finding notes and chords, laying out
 * measures, building a preview sequence and checking the whole score. push_note appends without
 * sorting, and normalize then restores the order that measures() depends on, since it inspects
 * just the first note. chord_at depends on chords being sorted and disjoint, which validate
 * enforces. validate stops at the first broken rule and returns a ProjectError, which error_text
 * turns into a sentence for display.
 */
#include "dovrel/domain/project.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/tempo_range.h"

namespace dovrel {

namespace {

// MIDI numbers of A0 and C8, the ends of an 88-key piano. validate applies them to note pitches
// and to the split point.
constexpr std::uint8_t kLowestPiano = 21;
constexpr std::uint8_t kHighestPiano = 108;

// Compares with the six ASCII whitespace characters directly. std::isspace would need a cast
// first, because bytes of UTF-8 text can be negative where char is signed.
bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the caller's characters, so it must not outlive them. An all-blank
// input gives an empty view, which is how validate detects blank chord labels.
std::string_view trimmed(std::string_view s) noexcept {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// No C0 control, DEL or C1 control (U+0080..U+009F, encoded C2 80..C2 9F).
bool printable_label(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // In UTF-8, C2 occurs just as a lead byte, so looking at the next byte is enough without
    // decoding. C2 85 is refused, while C2 A0, the no-break space, passes.
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// NaN fails both comparisons and so counts as outside the interval.
bool unit_interval(float v) noexcept {
  return v >= 0.0f && v <= 1.0f;
}

}  // namespace

std::string_view error_text(ProjectError error) noexcept {
  switch (error) {
    case ProjectError::Limits:
      return "The score exceeds the supported project limits.";
    case ProjectError::Note:
      return "The project contains an invalid piano note.";
    case ProjectError::ChordOrKey:
      return "The project contains an invalid chord or key.";
  }
  return "The project contains an invalid chord or key.";
}

Project::Project(std::string title)
    : title(std::move(title)), clock(Clock::with_tempo(120.0f, 4, 4)) {
  // 32 quarter notes are 8 bars of 4/4, or 16 seconds at 120 BPM. The end has to lie above
  // score_origin for validate to accept the project.
  end_tick = 32 * static_cast<std::uint64_t>(clock.ppq());
}

// Overwrites whatever id the caller set. Neither the note order nor end_tick is updated here, so
// call normalize after adding notes.
std::uint64_t Project::push_note(Note note) {
  note.id = next_id++;
  notes.push_back(std::move(note));
  return notes.back().id;
}

// A linear scan, because notes are ordered by start and not by id. The pointer goes stale once
// push_note reallocates the vector, and normalize may move another note into its place.
const Note* Project::note_by_id(std::uint64_t id) const noexcept {
  for (const Note& n : notes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

const Chord* Project::chord_at(std::uint64_t tick) const noexcept {
  // Finds the first chord starting after tick; the one before it is the sole candidate. With
  // chords 0-480 and 960-1440, tick 960 yields the second, while tick 480 picks the first and then
  // fails the end test, since ends are exclusive.
  auto after = std::upper_bound(chords.begin(), chords.end(), tick,
                                [](std::uint64_t t, const Chord& c) { return t < c.start; });
  if (after == chords.begin()) return nullptr;
  const Chord& c = *(after - 1);
  return tick < c.end ? &c : nullptr;
}

std::vector<MeasureSpan> Project::measures() const {
  std::vector<MeasureSpan> main = clock.measures(score_origin, end_tick);
  // Notes are sorted by start, so the first one tells whether any music precedes score_origin.
  // Without such a lead-in, measures begin at the origin.
  if (notes.empty() || notes.front().start >= score_origin) return main;
  std::vector<MeasureSpan> lead = clock.measures(0, score_origin);
  // The lead-in must stop where the main measures begin, or the two would overlap. With an origin
  // of 2400, a last lead measure of 1920-3840 becomes 1920-2400 and is marked partial.
  if (!lead.empty() && lead.back().end > score_origin) {
    lead.back().end = score_origin;
    lead.back().partial = true;
  }
  lead.insert(lead.end(), main.begin(), main.end());
  return lead;
}

std::uint64_t Project::normalize() {
  // Pitch and then id break ties, so with unique ids the order is fully determined even though
  // std::sort is not stable.
  std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.pitch != b.pitch) return a.pitch < b.pitch;
    return a.id < b.id;
  });
  // end_tick is only ever raised here, so empty space after the last note is kept.
  for (const Note& n : notes) end_tick = std::max(end_tick, n.end);
  return end_tick;
}

vst3::PreviewSequence Project::preview_sequence(std::uint64_t generation,
                                                double origin_beats) const {
  const auto tempos = clock.tempo_map().tempo_points();
  double tempo = base::kDefaultTempoBpm;
  if (!tempos.empty()) {
    // The floor of 1 avoids dividing by zero. 500000 microseconds per quarter note gives 120 BPM.
    // The first tempo point sets the tempo for the whole preview.
    const std::uint32_t micros = std::max<std::uint32_t>(tempos.front().micros, 1);
    tempo = base::kScoreTempoRange.clamp(60'000'000.0 / micros);
  }
  const double ppq = clock.ppq();
  std::vector<vst3::SequenceNote> out;
  out.reserve(notes.size());
  for (const Note& n : notes) {
    // Gives very short notes at least 30 ticks, saturating instead of wrapping when start is close
    // to the 64-bit maximum.
    const std::uint64_t shortest = n.start > UINT64_MAX - 30 ? UINT64_MAX : n.start + 30;
    const double start = static_cast<double>(n.start) / ppq;
    double end = static_cast<double>(std::max(n.end, shortest)) / ppq;
    // A second floor, in beats: at 960 ticks per quarter, 30 ticks are 0.03125 beats and get
    // raised to 0.0625. The negated comparison also catches NaN.
    if (!(end >= start + 0.0625)) end = start + 0.0625;
    // Velocity 0 is raised to 1 because MIDI treats a note-on with velocity 0 as a note-off.
    out.push_back(
        {start, end, 0, std::min<std::uint8_t>(n.pitch, 127),
         static_cast<std::uint8_t>(n.velocity == 0 ? 1 : std::min<std::uint8_t>(n.velocity, 127))});
  }
  return vst3::PreviewSequence::build(generation, origin_beats, tempo, std::move(out));
}

namespace {

// How many measures the notes touch, summed over the notes; stops counting past
// the piece limit.
std::uint64_t note_pieces_of(const std::vector<Note>& notes, const std::vector<MeasureSpan>& bars) {
  std::uint64_t pieces = 0;
  for (const Note& n : notes) {
    // bars must be in time order for both searches. With bars of 1920 ticks, a note at 1800-4000
    // touches three. One ending exactly at 1920 does not count the bar that starts there.
    const auto first =
        std::upper_bound(bars.begin(), bars.end(), n.start,
                         [](std::uint64_t t, const MeasureSpan& m) { return t < m.end; });
    const auto last =
        std::lower_bound(first, bars.end(), n.end,
                         [](const MeasureSpan& m, std::uint64_t t) { return m.start < t; });
    pieces += static_cast<std::uint64_t>(last - first);
    if (pieces > Project::kMaxNotePieces) break;
  }
  return pieces;
}

}  // namespace

std::uint64_t Project::note_pieces(const std::vector<MeasureSpan>& bars) const {
  return note_pieces_of(notes, bars);
}

std::expected<void, ProjectError> Project::validate() const {
  const auto fail = [](ProjectError e) { return std::unexpected(e); };
  // Limits.
  const double seconds = end_seconds();
  // The title names exported files and MIDI and PDF headers, where a NUL ends it.
  if (title.empty() || title.size() > kMaxTitleBytes || title.find('\0') != std::string::npos ||
      score_origin >= end_tick || notes.size() > kMaxNotes || seconds > kMaxSeconds ||
      next_id > kMaxNextId || split < kLowestPiano || split > kHighestPiano) {
    return fail(ProjectError::Limits);
  }
  const std::vector<MeasureSpan> bars = clock.measures(0, end_tick);
  // The bars have to reach end_tick; a list that is empty or stops short is reported as a limit
  // error.
  if (bars.empty() || bars.back().end < end_tick) return fail(ProjectError::Limits);

  // Notes.
  std::unordered_set<std::uint64_t> ids;
  ids.reserve(notes.size());
  for (const Note& n : notes) {
    // Ids must be non-zero, unique and below next_id, so the next push_note cannot hand out one
    // already in use.
    if (n.id == 0 || n.id >= next_id || !ids.insert(n.id).second || n.start >= n.end ||
        n.end > end_tick || n.pitch < kLowestPiano || n.pitch > kHighestPiano || n.velocity < 1 ||
        n.velocity > 127 || (n.confidence && !unit_interval(*n.confidence))) {
      return fail(ProjectError::Note);
    }
  }
  // Counts against measures() and not bars, because a lead-in cut at score_origin can split a bar
  // in two and add pieces. The earlier loop has already ensured that each note ends after it
  // starts.
  if (note_pieces(measures()) > kMaxNotePieces) return fail(ProjectError::Limits);

  // Chords and key.
  if (chords.size() > kMaxChords) return fail(ProjectError::ChordOrKey);
  for (std::size_t i = 0; i < chords.size(); ++i) {
    const Chord& c = chords[i];
    // A chord may start exactly where the previous one ends, but not earlier. This gives chord_at
    // the sorted, disjoint list its binary search needs.
    if (c.start >= c.end || c.end > end_tick || trimmed(c.label).empty() ||
        c.label.size() > kMaxChordLabelBytes || !printable_label(c.label) ||
        !unit_interval(c.confidence) || (i > 0 && c.start < chords[i - 1].end)) {
      return fail(ProjectError::ChordOrKey);
    }
  }
  // A missing key is valid. tonic is one of 12 pitch classes, and fifths runs from seven flats
  // (-7) to seven sharps (7).
  if (key && (key->tonic > 11 || key->fifths < -7 || key->fifths > 7)) {
    return fail(ProjectError::ChordOrKey);
  }
  return {};
}

}  // namespace dovrel
