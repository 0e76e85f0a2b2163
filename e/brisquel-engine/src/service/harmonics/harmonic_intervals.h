#pragma once
// Semitone distances at which a note's overtones sound: octave, twelfth, double
// octave and the next partials up to the 8th.

#include <algorithm>
#include <array>

namespace brisquel::detail {

inline constexpr std::array<int, 7> kHarmonicIntervals = {12, 19, 24, 28, 31, 34, 36};

inline bool is_harmonic_interval(int semitones) {
  return std::find(kHarmonicIntervals.begin(), kHarmonicIntervals.end(), semitones) !=
         kHarmonicIntervals.end();
}

}  // namespace brisquel::detail
