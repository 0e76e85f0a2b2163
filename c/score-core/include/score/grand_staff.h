#pragma once
// The grand-staff facts the score writers and the notation layout share.

#include <cstdint>
#include <vector>

#include "score/timeline.h"

namespace score {

// G clef on line 2 (staff 1), F clef on line 4 (staff 2), C major, divisions 1,
// 4/4, no transposition.
MeasureAttributes grand_staff_attributes();

// +1 for letters sharpened by a key of `fifths`, −1 for flattened ones, else 0.
// `letter` is an ASCII step letter in either case.
int key_alteration(std::int8_t fifths, char letter);

// Same sign, line and octave change clef by clef; the caller compares lengths.
bool clefs_equal(const std::vector<Clef>& a, const std::vector<Clef>& b);

}  // namespace score
