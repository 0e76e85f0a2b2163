/*
 * Holds the suffix and chord tones of the symbol qualities in one table, from which suffixes,
 * interval lists and absolute labels such as "Am7/G" are read.
 */
#include "harmony/symbol_quality.h"

#include <array>

namespace harmony {

namespace {

struct QualityInfo {
  std::string_view suffix;
  std::array<std::uint8_t, 7> intervals;
  // Separates real tones from the zero padding that fills the rest of the array.
  std::uint8_t count;
};

// Rows follow the numeric order of SymbolQuality. Tones above the octave stay unreduced, so a
// ninth is 14, not 2.
constexpr std::array<QualityInfo, kSymbolQualityCount> kQualities = {{
    {"", {0, 4, 7}, 3},
    {"m", {0, 3, 7}, 3},
    {"7", {0, 4, 7, 10}, 4},
    {"maj7", {0, 4, 7, 11}, 4},
    {"m7", {0, 3, 7, 10}, 4},
    {"mMaj7", {0, 3, 7, 11}, 4},
    {"m7b5", {0, 3, 6, 10}, 4},
    {"dim7", {0, 3, 6, 9}, 4},
    {"dim", {0, 3, 6}, 3},
    {"aug", {0, 4, 8}, 3},
    {"sus2", {0, 2, 7}, 3},
    {"sus4", {0, 5, 7}, 3},
    {"7sus4", {0, 5, 7, 10}, 4},
    {"add9", {0, 4, 7, 14}, 4},
    {"6", {0, 4, 7, 9}, 4},
    {"m6", {0, 3, 7, 9}, 4},
    {"9", {0, 4, 7, 10, 14}, 5},
    {"maj9", {0, 4, 7, 11, 14}, 5},
    {"m9", {0, 3, 7, 10, 14}, 5},
    {"11", {0, 4, 7, 10, 14, 17}, 6},
    {"13", {0, 4, 7, 10, 14, 17, 21}, 7},
}};

const QualityInfo& info(SymbolQuality q) noexcept {
  const auto i = static_cast<std::size_t>(q);
  // Values past the table fall back to the major triad.
  return kQualities[i < kQualities.size() ? i : 0];
}

}  // namespace

std::string_view symbol_quality_suffix(SymbolQuality q) noexcept {
  return info(q).suffix;
}

std::span<const std::uint8_t> symbol_quality_intervals(SymbolQuality q) noexcept {
  const QualityInfo& i = info(q);
  // The span points into the static table, so it stays valid after the call.
  return {i.intervals.data(), i.count};
}

std::string symbol_label(PitchClass root, SymbolQuality quality, PitchClass bass) {
  std::string label(sharp_note_name(root));
  label += symbol_quality_suffix(quality);
  // A bass equal to the root adds no slash.
  if (bass != kNoPitchClass && bass != root) {
    label += '/';
    label += sharp_note_name(bass);
  }
  return label;
}

}  // namespace harmony
