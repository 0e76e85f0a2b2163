#pragma once
// Separates the sustained, pitched part of every STFT frame from transients: each
// bin keeps its magnitude in proportion to how much its median over neighbouring
// frames (harmonic) outweighs its median over neighbouring bins (percussive).

#include <cstddef>
#include <span>
#include <vector>

#include "fft/stft_spectrum.h"

namespace tonality {

// One spectrum per frame, in frame order, each as long as its frame. Bins lo ..
// min(hi, n - 1) are filled, all others are 0. Medians take up to 7 frames (t +- 3)
// and 17 bins (k +- 8). Frames of unequal length are read only up to the shortest.
// [any thread]
std::vector<std::vector<float>> harmonic_persistence(std::span<const fft::SpectrumFrame> frames,
                                                     std::size_t lo, std::size_t hi);

// Frames on either side of a frame that its time median reads.
inline constexpr std::size_t kPersistenceReach = 3;

// The same spectrum for one frame, neighbours[at], given only its neighbours:
// the frames at - 3 .. at + 3 of the list, cut at its ends (as many as exist).
// Equals that frame's row of harmonic_persistence over the whole list when all
// frames have one length. Empty when `at` is outside. [any thread]
std::vector<float> harmonic_persistence_frame(std::span<const fft::SpectrumFrame> neighbours,
                                              std::size_t at, std::size_t lo, std::size_t hi);

}  // namespace tonality
