/*
 * Turns tick counts into written note values and spelled pitches into numbers, and supplies the
 * small methods of the score model. A duration is tried against the plain values first and the
 * tuplet ratios second, with exact integer products, so rounding can't create a match. NoteRhythm
 * stores such a result beside its duration, and Measure uses that record only while the duration
 * still agrees.
 */
#include "score/timeline.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/invariant.h"
#include "base/saturate.h"

namespace score {
namespace {

struct Fraction {
  std::uint64_t num;
  std::uint64_t den;
};

// Lengths are counted in quarters, so a whole is 4/1 and a 64th is 1/16.
constexpr std::array<std::pair<const char*, Fraction>, 7> kValues{{
    {"whole", {4, 1}},
    {"half", {2, 1}},
    {"quarter", {1, 1}},
    {"eighth", {1, 2}},
    {"16th", {1, 4}},
    {"32nd", {1, 8}},
    {"64th", {1, 16}},
}};

// The index is the dot count: one dot makes 3/2 of the length, two make 7/4. No two pairs of value
// and dots share a length, so find_value has at most one hit.
constexpr std::array<Fraction, 3> kDots{{{1, 1}, {3, 2}, {7, 4}}};

// Ratios in matching order; 6:4 stays listed although 3:2 always takes its hits.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 6> kTuplets{
    {{3, 2}, {2, 3}, {5, 4}, {6, 4}, {7, 4}, {9, 8}}};

// t × scale_t × d × b == q × scale_q × n × a, in exact 128-bit products.
std::optional<NoteValue> find_value(std::uint64_t t, std::uint64_t q, std::uint64_t scale_t,
                                    std::uint64_t scale_q) {
  for (const auto& [name, length] : kValues) {
    for (std::size_t dots = 0; dots < kDots.size(); ++dots) {
      const auto& f = kDots[dots];
      // 720 ticks at 480 per quarter hit the quarter with one dot: 720 × 1 × 2 and 480 × 1 × 3 are
      // both 1440.
      const unsigned __int128 lhs =
          static_cast<unsigned __int128>(t) * scale_t * length.den * f.den;
      const unsigned __int128 rhs =
          static_cast<unsigned __int128>(q) * scale_q * length.num * f.num;
      if (lhs == rhs) return NoteValue{name, static_cast<std::uint8_t>(dots)};
    }
  }
  return std::nullopt;
}

// Both tables are indexed by Step, which runs from A, while octaves begin at C; that is why A is 9
// semitones up and C is 0.
constexpr std::array<int, 7> kLetterSemitone{9, 11, 0, 2, 4, 5, 7};  // A..G
constexpr std::array<int, 7> kLetterFromC{5, 6, 0, 1, 2, 3, 4};      // A..G

}  // namespace

// The casts need Step to number A to G as 0 to 6, the same values that index the letter tables.
Step step_from_letter(char letter) {
  if (letter >= 'a' && letter <= 'g') return static_cast<Step>(letter - 'a');
  if (letter >= 'A' && letter <= 'G') return static_cast<Step>(letter - 'A');
  return Step::None;
}

// C in octave 4 gives 0 + 0 + 48 + 12 = 60. A step outside A to G adds 0 and so counts as C.
std::int16_t SpelledPitch::midi() const {
  const auto s = static_cast<std::size_t>(step);
  const int letter = s < 7 ? kLetterSemitone[s] : 0;
  return static_cast<std::int16_t>(letter + alter + 12 * octave + 12);
}

// Range check for 0 to 127: G in octave 9 is 127 and passes, one semitone more gives nullopt.
std::optional<std::uint8_t> SpelledPitch::midi_checked() const {
  const std::int16_t m = midi();
  if (m < 0 || m >= 128) return std::nullopt;
  return static_cast<std::uint8_t>(m);
}

// Step takes the lowest byte, then alter, then octave. Going through uint8_t keeps a negative
// alter in its own byte: -1 becomes 0xFF00, not a run of ones across the octave.
std::uint32_t SpelledPitch::packed() const {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(step)) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(alter)) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(octave)) << 16;
}

// Counts staff positions and ignores alter: B in octave 4 is 6 + 28 = 34, the next C is 35. Unlike
// midi(), a step without a letter is an invariant failure here.
int diatonic_index(const SpelledPitch& pitch) {
  const auto s = static_cast<std::size_t>(pitch.step);
  if (s >= 7) {
    base::fail_invariant("staff letters contain every step");
  }
  return kLetterFromC[s] + 7 * pitch.octave;
}

// The zero check matters because two zeros would make both products 0 and match a whole note.
std::optional<NoteValue> plain_note_value(std::uint32_t ticks, std::uint32_t ticks_per_quarter) {
  if (ticks == 0 || ticks_per_quarter == 0) return std::nullopt;
  return find_value(ticks, ticks_per_quarter, 1, 1);
}

std::optional<NoteValue> note_value_for_duration(std::uint32_t ticks,
                                                 std::uint16_t ticks_per_quarter) {
  return plain_note_value(ticks, ticks_per_quarter);
}

// Plain values are refused here, so a match always means a real ratio. 160 ticks at 480 give an
// eighth in 3:2, as 160 × 3 × 2 = 480 × 2 × 1.
std::optional<TupletMatch> match_tuplet_duration(std::uint32_t ticks,
                                                 std::uint32_t ticks_per_quarter) {
  if (ticks == 0 || ticks_per_quarter == 0) return std::nullopt;
  if (plain_note_value(ticks, ticks_per_quarter)) return std::nullopt;
  // The first ratio wins. 640 ticks at 480 fit a half in 3:2 and also a dotted quarter in 9:8; the
  // list order picks the half.
  for (const auto& [actual, normal] : kTuplets) {
    if (auto value = find_value(ticks, ticks_per_quarter, actual, normal)) {
      return TupletMatch{std::move(*value), actual, normal};
    }
  }
  return std::nullopt;
}

// The duration is stored even when nothing matches; note_value then stays unset.
NoteRhythm NoteRhythm::from_duration(std::uint32_t ticks, std::uint32_t ticks_per_quarter) {
  NoteRhythm rhythm;
  rhythm.duration = ticks;
  if (auto plain = plain_note_value(ticks, ticks_per_quarter)) {
    rhythm.note_value = std::move(plain);
  } else if (auto tuplet = match_tuplet_duration(ticks, ticks_per_quarter)) {
    rhythm.note_value = std::move(tuplet->value);
    rhythm.time_modification.actual = tuplet->actual;
    rhythm.time_modification.normal = tuplet->normal;
  }
  return rhythm;
}

std::uint32_t ScoreNote::end_tick() const {
  return base::saturating_add(onset, duration);
}
std::uint32_t ScoreRest::end_tick() const {
  return base::saturating_add(onset, duration);
}

// The generic lambdas here need every alternative of the variant to offer a member of the same
// name.
std::uint64_t ScoreEvent::event_id() const {
  return std::visit([](const auto& e) { return e.event_id; }, value);
}
std::uint32_t ScoreEvent::onset() const {
  return std::visit([](const auto& e) { return e.onset; }, value);
}
std::uint32_t ScoreEvent::duration() const {
  return std::visit([](const auto& e) { return e.duration; }, value);
}
std::uint32_t ScoreEvent::end_tick() const {
  return std::visit([](const auto& e) { return e.end_tick(); }, value);
}

Measure Measure::new_measure(std::string number, MeasureAttributes attributes) {
  Measure measure;
  measure.number = std::move(number);
  measure.attributes = std::move(attributes);
  return measure;
}

// Looks for a written value in falling order of trust: the stored value, the stored ratio, then a
// guess from the duration alone.
std::optional<NoteValue> Measure::note_value_for(std::uint64_t event_id,
                                                 std::uint32_t duration) const {
  const std::uint16_t divisions = attributes.divisions;
  // A record made for another duration is stale and is passed over.
  if (auto found = rhythm.find(event_id);
      found != rhythm.end() && found->second.duration == duration) {
    const NoteRhythm& record = found->second;
    if (record.note_value) return record.note_value;
    if (record.time_modification.counts()) {
      // The written value of a tuplet note is its duration scaled by actual/normal.
      const std::uint64_t t = std::uint64_t{duration} * *record.time_modification.actual;
      // With 5:4 and 192 ticks at 480, t is 960 and q is 1920, which is an eighth. A stored ratio
      // that fits no value returns nullopt; the guesses below are not tried.
      const std::uint64_t q = std::uint64_t{*record.time_modification.normal} * divisions;
      if (t == 0 || q == 0) return std::nullopt;
      return find_value(t, q, 1, 1);
    }
  }
  if (auto plain = plain_note_value(duration, divisions)) return plain;
  if (auto tuplet = match_tuplet_duration(duration, divisions)) return std::move(tuplet->value);
  return std::nullopt;
}

// Only the first measure's clefs count. Clamping before the cast keeps a large size from wrapping
// in eight bits.
std::uint8_t ScorePart::staff_count() const {
  if (measures.empty()) return 1;
  const std::size_t n = measures.front().attributes.clefs.size();
  return static_cast<std::uint8_t>(n < 1 ? 1 : (n > 8 ? 8 : n));
}

ScoreTimeline ScoreTimeline::new_timeline(std::uint8_t flag) {
  ScoreTimeline timeline;
  timeline.flag = flag;
  return timeline;
}

// At the maximum the counter stays put instead of wrapping to 0, so that last id is returned
// again.
std::uint64_t ScoreTimeline::take_next_id() {
  const std::uint64_t id = next_id;
  if (next_id != std::numeric_limits<std::uint64_t>::max()) ++next_id;
  return id;
}

// Links each departing endpoint to the first arrival left on its staff. Linked arrivals are
// removed and departing keeps only the unmatched, so both vectors can go into a later call.
// Nothing but the staff is compared, so vector order decides who pairs.
void pair_tie_endpoints(std::vector<TieEndpoint>& departing, std::vector<TieEndpoint>& arriving,
                        std::vector<TieLink>& out) {
  std::vector<TieEndpoint> unmatched;
  for (const TieEndpoint& from : departing) {
    auto to = arriving.begin();
    while (to != arriving.end() && to->staff != from.staff) ++to;
    if (to == arriving.end()) {
      unmatched.push_back(from);
      continue;
    }
    // The link must be built before the erase, which invalidates the iterator.
    out.push_back(TieLink{from.measure_index, from.event_id, to->measure_index, to->event_id});
    arriving.erase(to);
  }
  departing = std::move(unmatched);
}

}  // namespace score
