/*
 * Handles a scale as a tonic plus a mask of semitone offsets from it, and answers membership and
 * degree moves with bit tests and bit counts. Bit 0 stands for the tonic, so a pitch is made
 * relative to the tonic before the mask is read.
 */
#include "harmony/scale.h"

#include <bit>

namespace harmony {

std::expected<Scale, HarmonyError> Scale::from_custom_intervals(
    PitchClass tonic, std::span<const std::int64_t> intervals) {
  const auto refused = [] {
    return std::unexpected(HarmonyError::invalid_scale("custom intervals must be in 0..=11"));
  };
  if (intervals.empty()) return refused();
  std::uint16_t mask = 0;
  for (const std::int64_t v : intervals) {
    // This must come before the shift, which is undefined for a negative count. Duplicates set the
    // same bit and vanish.
    if (v < 0 || v > 11) return refused();
    mask = static_cast<std::uint16_t>(mask | (1u << v));
  }
  return Scale{tonic, ScaleKind::Custom, mask};
}

bool Scale::contains(PitchClass p) const noexcept {
  // Adding 12 lifts a negative remainder: pitch 0 against tonic 9 gives -9, then 3.
  const int k = ((static_cast<int>(p) - static_cast<int>(tonic)) % 12 + 12) % 12;
  return (interval_mask() >> k) & 1u;
}

std::optional<std::uint8_t> Scale::transpose_by_degrees(std::uint8_t note,
                                                        std::int32_t steps) const noexcept {
  const std::uint16_t mask = interval_mask();
  const std::int64_t size = std::popcount(mask);
  const std::int64_t rel = static_cast<std::int64_t>(note) - static_cast<std::int64_t>(tonic);
  const std::int64_t k = ((rel % 12) + 12) % 12;
  const std::int64_t octave = (rel - k) / 12;  // floor(rel / 12)
  // A note outside the scale has no degree to move from. Passing this test also proves the mask is
  // not empty, so size is not zero in the divisions below.
  if (((mask >> k) & 1u) == 0) return std::nullopt;
  // 64-bit arithmetic: neither the index nor the moved index can overflow here.
  const std::int64_t below = std::popcount(static_cast<std::uint16_t>(mask & ((1u << k) - 1u)));
  // For tonic 0 and bits 0, 2, 4, 5, 7, 9, 11, note 64 has two tones below it in octave 5. Two
  // steps up give 2 + 35 + 2 = 39, which is degree 4 of octave 5, interval 7, note 67.
  const std::int64_t moved = below + octave * size + steps;
  const std::int64_t degree = ((moved % size) + size) % size;
  const std::int64_t moved_octave = (moved - degree) / size;
  std::int64_t interval = 0;
  for (std::int64_t seen = -1; interval < 12; ++interval) {
    if ((mask >> interval) & 1u) ++seen;
    if (seen == degree) break;
  }
  const std::int64_t result = static_cast<std::int64_t>(tonic) + interval + 12 * moved_octave;
  if (result < 0 || result > 127) return std::nullopt;
  return static_cast<std::uint8_t>(result);
}

}  // namespace harmony
