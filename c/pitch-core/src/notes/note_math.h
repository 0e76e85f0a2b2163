#pragma once
// Small pieces shared by the note builder, the vibrato test and segmentation.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <span>
#include <vector>

#include "pitch/contour/pitch_track.h"

namespace pitch::note_math {

// How many frames lie before source sample `position` (frames are in position
// order). [any thread]
inline std::size_t frames_before(const std::vector<PitchFrame>& frames, std::uint64_t position) {
  return static_cast<std::size_t>(
      std::partition_point(frames.begin(), frames.end(),
                           [&](const PitchFrame& f) { return f.source_position < position; }) -
      frames.begin());
}

// Normalised autocorrelation of r at `lag`: the cross sum over the pairs
// (k, k + lag) divided by the root of both partial energies over the same pairs,
// never by less than `floor`. [any thread]
template <std::floating_point T>
T autocorrelation(std::span<const T> r, std::size_t lag, T floor) {
  T cross = 0, head = 0, tail = 0;
  for (std::size_t k = 0; k + lag < r.size(); ++k) {
    cross += r[k] * r[k + lag];
    head += r[k] * r[k];
    tail += r[k + lag] * r[k + lag];
  }
  return cross / std::fmax(std::sqrt(head * tail), floor);
}

}  // namespace pitch::note_math
