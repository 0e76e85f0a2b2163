/*
 * Places key signatures on a staff, finds the ticks and rectangles under a point and reads tempo
 * marks, in small functions that keep no state between calls. clef_offset feeds the key signature
 * functions: it turns a diatonic index into a position counted from the middle line, which then
 * becomes a y coordinate. For a tempo, metronome_tempo prefers the sounding value and falls back
 * to metronome_quarter_bpm, which parses the printed one. A tick, rectangle or tempo that can't be
 * found comes back as an empty optional.
 */
#include "engrave/staff/notation_operations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "base/saturate.h"

namespace engrave {
namespace {

// The clef's offset from a diatonic index to a staff position, without octave change.
std::int32_t clef_offset(const score::Clef& clef) {
  const auto sign = static_cast<std::uint8_t>(clef.sign);
  if (sign > 2) return -34;
  constexpr std::int32_t kBase[] = {-32, -24, -28};
  const std::int32_t line = clef.line == 0 ? 1 : std::min<std::int32_t>(clef.line, 5);
  return kBase[sign] + 2 * line - 6;
}

std::uint32_t clamp_offset(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 4294967295));
}

}  // namespace

std::vector<KeySignatureGlyph> key_signature_positions_with_alteration(
    const std::vector<LetterOctave>& pitches, const score::Clef& clef, std::uint32_t first,
    float step, float left_x, float top_y, float s, std::int8_t alteration) {
  std::vector<KeySignatureGlyph> out;
  out.reserve(pitches.size());
  const std::int32_t offset = clef_offset(clef);
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    if (pitches[i].letter == score::Step::None) continue;
    const std::int32_t d = score::diatonic_index({pitches[i].letter, 0, pitches[i].octave});
    // x counts i and not the glyphs drawn, so a skipped letter leaves its column empty. Position 0
    // falls on the middle line: with an offset of -34, index 34 lies at top_y + 2s and index 38 at
    // top_y, half of s per step.
    out.push_back({left_x + static_cast<float>(first + i) * step,
                   top_y + 2 * s - 0.5f * s * static_cast<float>(d + offset), alteration});
  }
  return out;
}

std::vector<KeySignatureGlyph> key_signature_positions(const std::vector<LetterOctave>& pitches,
                                                       const score::Clef& clef, std::uint32_t first,
                                                       float step, float left_x, float top_y,
                                                       float s) {
  return key_signature_positions_with_alteration(pitches, clef, first, step, left_x, top_y, s, 0);
}

std::vector<LetterOctave> shift_octaves(std::vector<LetterOctave> pitches, std::int8_t offset) {
  for (LetterOctave& p : pitches) p.octave = static_cast<std::int8_t>(p.octave + offset);
  return pitches;
}

std::vector<LetterOctave> cancelled_key_pitches(const std::vector<LetterOctave>& old_key,
                                                const std::vector<LetterOctave>& new_key) {
  std::vector<LetterOctave> out;
  for (const LetterOctave& p : old_key) {
    if (std::find(new_key.begin(), new_key.end(), p) == new_key.end()) out.push_back(p);
  }
  return out;
}

std::vector<bool> flag_indexes(std::uint64_t a, std::uint64_t b,
                               const std::vector<std::pair<std::uint64_t, std::uint8_t>>& marks) {
  // Entry n answers for a + n; a range with b <= a gives an empty vector. A mark whose second
  // value is 1 doesn't count.
  std::vector<bool> out;
  for (std::uint64_t i = a; i < b; ++i) {
    out.push_back(std::any_of(marks.begin(), marks.end(),
                              [i](const auto& m) { return m.first == i && m.second != 1; }));
  }
  return out;
}

std::optional<Rect> first_hit(const std::vector<std::vector<Rect>>& lists, float x, float y) {
  for (const auto& list : lists) {
    for (const Rect& r : list) {
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return r;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> tick_at_fraction(const StaffInput& input, std::uint64_t span_index,
                                              double fraction) {
  const std::vector<MeasureSpan>& spans = input.pointer_spans ? *input.pointer_spans : input.spans;
  if (span_index >= spans.size()) return std::nullopt;
  const MeasureSpan& span = spans[span_index];
  const std::uint64_t length = base::saturating_sub(span.end, span.start);
  const auto along = base::saturating_round<std::uint64_t>(static_cast<double>(length) * fraction);
  // The last tick is start + length - 1: with a length of 480, a fraction of 1 gives 479 and not
  // the next span's first tick. An empty span gives its start, since max keeps the subtraction
  // from going below zero.
  return base::saturating_add(span.start, std::min(along, std::max<std::uint64_t>(length, 1) - 1));
}

std::optional<std::uint64_t> nearest_second_span_tick(const StaffInput& input,
                                                      std::uint64_t span_index, bool snap,
                                                      std::uint64_t tick) {
  if (!input.pointer_spans) return span_index;
  if (span_index >= input.spans.size()) return std::nullopt;
  const std::uint64_t measure = input.spans[span_index].measure_index;
  const std::uint64_t target = snap ? tick : 0;
  std::optional<std::uint64_t> best;
  std::uint64_t best_distance = 0;
  for (const MeasureSpan& entry : *input.pointer_spans) {
    if (entry.measure_index != measure) continue;
    const std::uint64_t position = entry.index;
    const std::uint64_t distance = position >= target ? position - target : target - position;
    const bool after = position >= target;
    // On equal distance the entry at or after the target wins, whichever comes first: for target
    // 10, index 12 replaces 8, and 8 doesn't replace 12. Without snap the target is 0, so the
    // measure's lowest index wins.
    if (!best || distance < best_distance ||
        (distance == best_distance && after && *best < target)) {
      best = position;
      best_distance = distance;
    }
  }
  return best;
}

std::uint32_t metronome_position(const score::MeasureDirection& mark) {
  return clamp_offset(std::int64_t{mark.position} + mark.offset);
}

std::optional<double> metronome_quarter_bpm(const score::MeasureDirection& mark) {
  if (!mark.beat_unit) return std::nullopt;
  struct Unit {
    std::string_view name;
    double quarters;
  };
  static constexpr Unit kUnits[] = {
      {"maxima", 32},      {"long", 16},         {"breve", 8},           {"double-whole", 8},
      {"whole", 4},        {"half", 2},          {"quarter", 1},         {"eighth", 0.5},
      {"16th", 0.25},      {"32nd", 0.125},      {"64th", 0.0625},       {"128th", 0.03125},
      {"256th", 0.015625}, {"512th", 0.0078125}, {"1024th", 0.00390625},
  };
  const auto unit = std::find_if(std::begin(kUnits), std::end(kUnits),
                                 [&](const Unit& u) { return u.name == *mark.beat_unit; });
  if (unit == std::end(kUnits)) return std::nullopt;
  std::string_view text = mark.per_minute;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double per_minute = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), per_minute);
  // The whole text has to be a number, so "120 ca" is refused rather than read as 120. from_chars
  // takes no leading plus sign, hence its removal above.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Dots multiply by 2 - 0.5^dots: 1.5 for one, 1.75 for two. A dotted quarter at 80 thus gives 80
  // * 1 * 1.5 = 120 quarters a minute.
  const double bpm =
      per_minute * unit->quarters * (2 - std::pow(0.5, static_cast<double>(mark.beat_unit_dots)));
  if (!std::isfinite(bpm) || bpm < 1 || bpm > 1000) return std::nullopt;
  return bpm;
}

std::optional<MetronomeTempo> metronome_tempo(const score::MeasureDirection& mark) {
  float bpm = 0;
  if (mark.sound_tempo) {
    bpm = *mark.sound_tempo;
  } else if (const auto written = metronome_quarter_bpm(mark)) {
    bpm = static_cast<float>(*written);
  } else {
    return std::nullopt;
  }
  std::int64_t position = mark.position;
  // A sound_offset that is present replaces offset even when it is 0: position 480 with offset 240
  // and sound_offset 0 stays at 480.
  if (mark.sound_offset) {
    position += *mark.sound_offset;
  } else if (mark.offset != 0) {
    position += mark.offset;
  }
  return MetronomeTempo{clamp_offset(position), bpm};
}

}  // namespace engrave
