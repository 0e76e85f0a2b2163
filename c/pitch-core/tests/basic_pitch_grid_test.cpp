// Reading the piano-key activation grids by frame and MIDI key.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "pitch/transcription/basic_pitch.h"

namespace {

// Three frames whose every value is its own index; onsets negated so the two
// accessors cannot read each other's list.
pitch::BasicPitchOutput numbered_grid() {
  pitch::BasicPitchOutput out;
  for (int i = 0; i < 3 * 88; ++i) {
    out.notes.push_back(static_cast<float>(i));
    out.onsets.push_back(-static_cast<float>(i));
  }
  return out;
}

TEST(BasicPitchGrid, ReadsByFrameAndKey) {
  const auto grid = numbered_grid();
  struct Case {
    std::uint64_t frame;
    std::uint8_t key;
    std::optional<float> note;
  };
  const Case cases[] = {
      {0, 21, 0.0f},
      {0, 108, 87.0f},
      {1, 21, 88.0f},
      {2, 108, 263.0f},
      {0, 20, std::nullopt},
      {2, 20, std::nullopt},
      {0, 109, std::nullopt},
      {1, 255, std::nullopt},
      {3, 21, std::nullopt},
      {3, 108, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), 21, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + " " + std::to_string(c.key));
    EXPECT_EQ(grid.note_at(c.frame, c.key), c.note);
    EXPECT_EQ(grid.onset_at(c.frame, c.key),
              c.note ? std::optional<float>(-*c.note) : std::nullopt);
  }
}

TEST(BasicPitchGrid, ShortOnsetListEndsItsReadsEarlier) {
  auto grid = numbered_grid();
  grid.onsets.resize(88 + 10);
  EXPECT_EQ(grid.onset_at(1, 30), -97.0f);
  EXPECT_EQ(grid.onset_at(1, 31), std::nullopt);
  EXPECT_EQ(grid.note_at(1, 31), 98.0f);
}

}  // namespace
