#pragma once
// The two activation grids of the polyphonic piano-key pitch model: note and
// onset activations, row by row, 88 values per model frame, column k holding MIDI
// key 21 + k (A0 .. C8).

#include <cstdint>
#include <optional>
#include <vector>

namespace pitch {

inline constexpr std::uint8_t kLowestPianoKey = 21;
inline constexpr std::uint8_t kHighestPianoKey = 108;
inline constexpr std::uint64_t kPianoKeys = 88;

struct BasicPitchOutput {
  std::vector<float> notes;
  std::vector<float> onsets;

  // The activation at (frame, key); none for a key outside 21..=108 or a frame
  // beyond the grid. [any thread]
  std::optional<float> note_at(std::uint64_t frame, std::uint8_t key) const noexcept;
  std::optional<float> onset_at(std::uint64_t frame, std::uint8_t key) const noexcept;
};

}  // namespace pitch
