#include "onset/gm_drum_map.h"

#include <gtest/gtest.h>

namespace onset {
namespace {

TEST(GmDrumMap, EveryHitsKeyReadsBackAsThatHit) {
  // A score's hit is written (MIDI export, schedule, preview) with gm_note and read
  // (captured or imported MIDI, the preview's bank) with hit_for_drum_key: the floor
  // tom's 45 must come back a floor tom, not a mid tom.
  for (std::size_t p = 0; p < kDrumPieceCount; ++p)
    for (std::size_t a = 0; a < kArticulationCount; ++a) {
      const auto piece = static_cast<DrumPiece>(p);
      const auto articulation = static_cast<Articulation>(a);
      const DrumKeyHit read = hit_for_drum_key(gm_note(piece, articulation));
      EXPECT_EQ(read.piece, piece) << kDrumPieceNames[p] << " " << kArticulationNames[a];
    }
}

TEST(GmDrumMap, KeysOutsideTheKitAreSnaresAndCymbalsStayCymbals) {
  struct Case {
    std::uint8_t key;
    DrumKeyHit hit;
  };
  const Case cases[] = {
      {34, {DrumPiece::snare, Articulation::normal}},
      {35, {DrumPiece::kick, Articulation::normal}},
      {37, {DrumPiece::snare, Articulation::rimshot}},
      {45, {DrumPiece::low_tom, Articulation::normal}},
      {52, {DrumPiece::crash, Articulation::normal}},  // the Chinese cymbal
      {53, {DrumPiece::ride, Articulation::bell}},
      {54, {DrumPiece::snare, Articulation::normal}},
      {59, {DrumPiece::ride, Articulation::normal}},
      {60, {DrumPiece::snare, Articulation::normal}},
      {255, {DrumPiece::snare, Articulation::normal}},
  };
  for (const Case& c : cases) EXPECT_EQ(hit_for_drum_key(c.key), c.hit) << int(c.key);
}

}  // namespace
}  // namespace onset
