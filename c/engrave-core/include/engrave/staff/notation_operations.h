#pragma once
// Small lookups the marks, the staff widget, the painters and the PDF pages share:
// key-signature glyph places, key-change naturals, pointer lookups on measure spans,
// and the tempo of a metronome mark.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "score/timeline.h"

namespace engrave {

struct LetterOctave {
  score::Step letter = score::Step::C;
  std::int8_t octave = 4;
  bool operator==(const LetterOctave&) const = default;
};

struct KeySignatureGlyph {
  float x = 0, y = 0;
  std::int8_t alteration = 0;
};

// Entry i at x = left x + (first + i) × step, on its line or space of the clef.
std::vector<KeySignatureGlyph> key_signature_positions(const std::vector<LetterOctave>& pitches,
                                                       const score::Clef& clef, std::uint32_t first,
                                                       float step, float left_x, float top_y,
                                                       float s);
std::vector<KeySignatureGlyph> key_signature_positions_with_alteration(
    const std::vector<LetterOctave>& pitches, const score::Clef& clef, std::uint32_t first,
    float step, float left_x, float top_y, float s, std::int8_t alteration);

std::vector<LetterOctave> shift_octaves(std::vector<LetterOctave> pitches, std::int8_t offset);
// The entries of the old key that the new one lacks: the naturals of a key change.
std::vector<LetterOctave> cancelled_key_pitches(const std::vector<LetterOctave>& old_key,
                                                const std::vector<LetterOctave>& new_key);

// One flag per index of [a, b): whether `marks` holds (index, kind) with kind other than 1.
std::vector<bool> flag_indexes(std::uint64_t a, std::uint64_t b,
                               const std::vector<std::pair<std::uint64_t, std::uint8_t>>& marks);

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};
// The first rectangle, list by list, holding the point (edges included).
std::optional<Rect> first_hit(const std::vector<std::vector<Rect>>& lists, float x, float y);

// The project tick at a fraction of a span (the pointer span list when present): never
// past the span's last tick; none for an index beyond the list.
std::optional<std::uint64_t> tick_at_fraction(const StaffInput& input, std::uint64_t span_index,
                                              double fraction);
// Without a pointer span list the span index itself; with one, the position of that
// list's entry of the same score measure nearest to `tick` (to 0 without snapping), a
// tie going to the later one; none when the measure has no entry there.
std::optional<std::uint64_t> nearest_second_span_tick(const StaffInput& input,
                                                      std::uint64_t span_index, bool snap,
                                                      std::uint64_t tick);

// The number of entries whose key is below `key` in a list sorted by key.
template <class T, class KeyOf>
std::size_t lower_bound_by_key(const std::vector<T>& list, std::uint64_t key, KeyOf key_of) {
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (key_of(list[mid]) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Base position plus its second offset, in divisions, clamped to 0..4294967295.
std::uint32_t metronome_position(const score::MeasureDirection& mark);
// The mark's tempo in quarters per minute; none for an unknown beat unit, a per-minute
// text that is no number, or a tempo outside 1..1000.
std::optional<double> metronome_quarter_bpm(const score::MeasureDirection& mark);
struct MetronomeTempo {
  std::uint32_t position = 0;  // divisions
  float bpm = 0;
};
// The explicit tempo when the mark has one, else its written one.
std::optional<MetronomeTempo> metronome_tempo(const score::MeasureDirection& mark);

inline const std::vector<score::ScoreEvent>& events_of(const score::Measure& measure) {
  return measure.events;
}
inline const score::ScoreNote* note_of(const score::ScoreEvent& event) {
  return event.note();
}

}  // namespace engrave
