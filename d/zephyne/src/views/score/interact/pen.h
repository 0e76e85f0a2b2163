#pragma once
// The pen: piece, articulation and velocity of every newly written hit. Clicking a
// hit copies its values into it; the hit bar and the canvas's drags write it. [ui thread]

#include <cstdint>

#include "onset/drum_score.h"

namespace zephyne::score {

struct Pen {
  onset::DrumPiece piece = onset::DrumPiece::snare;
  onset::Articulation articulation = onset::Articulation::normal;
  std::uint8_t velocity = 100;
};

}  // namespace zephyne::score
