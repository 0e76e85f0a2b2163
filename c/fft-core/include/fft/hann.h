#pragma once
// Spectral measures of audio frames: the magnitude spectrum of a mean-removed,
// Hann-windowed frame and the flatness of a magnitude spectrum. The symmetric
// window itself is `hann_window` (frame_slicing.h).

#include <cstddef>
#include <span>
#include <vector>

#include "fft/frame_slicing.h"

namespace fft {

// Magnitudes of bins 0 .. N/2 of the frame's first L = min(N, samples) values,
// mean removed, weighted by a Hann window spanning those L values and zero-padded
// to N, the smallest power of two >= `requested_size` (at least 2). No samples
// give N/2 + 1 zeros. Runs the bit-fixed recursive transform, so results are the
// same on every machine. Allocates. [any thread]
std::vector<float> hann_magnitudes(std::span<const float> samples, std::size_t requested_size);

// Geometric over arithmetic mean of the finite, non-negative entries, in 0..1
// (1 for a flat spectrum); 0 when none count or their sum is at most 1e-12.
// [any thread]
float spectral_flatness(std::span<const float> magnitudes);

}  // namespace fft
