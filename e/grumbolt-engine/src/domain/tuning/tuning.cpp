/*
 * Answers which pitch a string and fret give, and which positions give a pitch, for three bass
 * tunings. Everything rests on one table of open pitches, reached through open_pitch. Searches run
 * over the string index from the highest string down, and their order is one that callers rely on.
 */
#include "grumbolt/domain/tuning/tuning.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"

namespace grumbolt {
namespace {

struct StringTable {
  std::array<std::int32_t, 5> open;
  std::array<std::string_view, 5> names;
};

// By string index, highest string first; four-string tunings leave the fifth unused.
constexpr std::array<StringTable, Tuning::kCount> kTables = {{
    {{43, 38, 33, 28, 0}, {"G", "D", "A", "E", ""}},
    {{43, 38, 33, 26, 0}, {"G", "D", "A", "D", ""}},
    {{43, 38, 33, 28, 23}, {"G", "D", "A", "E", "B"}},
}};

const StringTable& table(Tuning tuning) noexcept {
  // Indexed by the tuning's byte, so the rows must keep the order of the tuning values.
  return kTables[tuning.byte()];
}

}  // namespace

std::int32_t Tuning::open_pitch(std::size_t string) const noexcept {
  // A string past the end reads as the last one, which keeps the unused fifth entry out of
  // four-string results.
  return table(*this).open[std::min(string, last_string())];
}

std::pair<std::int32_t, std::int32_t> Tuning::pitch_range() const noexcept {
  // Open pitches fall with the string index.
  return {open_pitch(last_string()), open_pitch(0) + kMaxFret};
}

std::int32_t Tuning::fret_pitch(std::size_t string, std::uint8_t fret) const noexcept {
  return open_pitch(string) + std::min(fret, kMaxFret);
}

std::string_view Tuning::string_name(std::size_t string) const noexcept {
  // Unlike open_pitch, a bad index is not clamped but shown as "?".
  return string < string_count() ? table(*this).names[string] : std::string_view("?");
}

std::vector<FretPosition> Tuning::candidate_positions(std::int32_t pitch) const {
  std::vector<FretPosition> out;
  for (std::size_t s = 0; s < string_count(); ++s) {
    // In standard four-string tuning, pitch 40 needs fret -3 on string 0, which is left out, then
    // fret 2 on string 1 and fret 7 on string 2.
    const std::int64_t fret = std::int64_t{pitch} - open_pitch(s);
    if (fret >= 0 && fret <= kMaxFret) out.push_back({s, static_cast<std::uint8_t>(fret)});
  }
  return out;
}

FretPosition Tuning::lowest_fret_position(std::int32_t pitch) const noexcept {
  std::optional<FretPosition> best;
  for (std::size_t s = 0; s < string_count(); ++s) {
    const std::int64_t fret = std::int64_t{pitch} - open_pitch(s);
    if (fret < 0 || fret > kMaxFret) continue;
    if (!best || fret < best->fret) best = FretPosition{s, static_cast<std::uint8_t>(fret)};
  }
  if (best) return *best;
  // Nobody reaches the pitch: the clamped position closest to it.
  FretPosition nearest;
  // -1 marks that no string has been measured yet. For pitch 20 in standard four-string tuning the
  // distances are 23, 18, 13 and 8, so string 3 at fret 0 wins.
  std::int64_t nearest_distance = -1;
  for (std::size_t s = 0; s < string_count(); ++s) {
    const std::int64_t want = std::int64_t{pitch} - open_pitch(s);
    const std::int64_t fret = std::clamp<std::int64_t>(want, 0, kMaxFret);
    const std::int64_t distance = want > fret ? want - fret : fret - want;
    if (nearest_distance < 0 || distance < nearest_distance) {
      nearest = {s, static_cast<std::uint8_t>(fret)};
      nearest_distance = distance;
    }
  }
  return nearest;
}

FretPosition Tuning::position_for_pitch(std::int32_t pitch, bool keep_string,
                                        std::size_t current_string) const noexcept {
  if (keep_string) {
    // The current string is tried first so that an edit moves the hand across strings only when
    // the pitch demands it.
    const std::size_t s = std::min(current_string, last_string());
    const std::int64_t fret = std::int64_t{pitch} - open_pitch(s);
    if (fret >= 0 && fret <= kMaxFret) return {s, static_cast<std::uint8_t>(fret)};
  }
  return lowest_fret_position(pitch);
}

// These labels differ from the names in the saved state, such as "standard4", and must not be
// swapped with them.
std::string_view Tuning::export_label() const noexcept {
  switch (value_) {
    case Standard4:
      return "standard";
    case DropD4:
      return "drop-d";
    case Standard5:
      return "standard-5";
  }
  return "standard";
}

// Reads the export labels back along with a few variants. "standard" has no test of its own: it
// reaches Standard4 through the fallback, as does unknown text.
Tuning Tuning::from_label(std::string_view text) {
  const std::string t = base::ascii_lower(base::trim_ascii_space(text));
  if (t == "drop-d" || t == "drop_d" || t == "drop d") return DropD4;
  if (t == "5string" || t == "5-string" || t == "standard-5" || t == "standard_5") return Standard5;
  return Standard4;
}

}  // namespace grumbolt
