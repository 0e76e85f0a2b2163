/*
 * Pairs note and onset activations and reads single cells from them by frame and key number. Both
 * grids are flat, with kPianoKeys values per frame, so building the pair rejects unequal lengths
 * and a partial last row. Lookups share one helper and return nullopt for a key or frame outside
 * the grid.
 */
#include <fmt/format.h>

#include <limits>

#include "pitch/transcription/basic_pitch.h"

namespace pitch {
namespace {

std::optional<float> grid_at(const std::vector<float>& grid, std::uint64_t frame,
                             std::uint8_t key) noexcept {
  if (key < kLowestPianoKey || key > kHighestPianoKey) return std::nullopt;
  // A frame this far out cannot be inside any grid; the product would wrap.
  if (frame > (std::numeric_limits<std::uint64_t>::max() - kPianoKeys) / kPianoKeys)
    return std::nullopt;
  // Keys count from kLowestPianoKey, so that key is index 0 in frame 0 and 2 * kPianoKeys in frame
  // 2.
  const std::uint64_t index = frame * kPianoKeys + (key - kLowestPianoKey);
  if (index >= grid.size()) return std::nullopt;
  return grid[index];
}

}  // namespace

std::expected<BasicPitchOutput, std::string> BasicPitchOutput::from_activations(
    std::vector<float> notes, std::vector<float> onsets) {
  if (notes.size() != onsets.size()) {
    return std::unexpected(fmt::format("Basic Pitch note/onset activation lengths differ: {} != {}",
                                       notes.size(), onsets.size()));
  }
  // Zero values pass this test, so an empty pair is valid.
  if (notes.size() % kPianoKeys != 0) {
    return std::unexpected(fmt::format(
        "Basic Pitch activations contain {} values, which is not divisible by {} pitch bins",
        notes.size(), kPianoKeys));
  }
  return BasicPitchOutput{std::move(notes), std::move(onsets)};
}

std::optional<float> BasicPitchOutput::note_at(std::uint64_t frame,
                                               std::uint8_t key) const noexcept {
  return grid_at(notes, frame, key);
}

std::optional<float> BasicPitchOutput::onset_at(std::uint64_t frame,
                                                std::uint8_t key) const noexcept {
  return grid_at(onsets, frame, key);
}

}  // namespace pitch
