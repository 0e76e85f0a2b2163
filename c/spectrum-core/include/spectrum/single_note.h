#pragma once
// Whether the peaks of one spectrum are one harmonic series (a single sung or
// played note) rather than several notes.

#include <span>

#include "spectrum/spectral_peak.h"

namespace spectrum {

// peaks: ascending frequency (only frequency and weight are read); reference: the
// largest magnitude of the spectrum they came from. Tries the 8 lowest peaks as
// fundamentals. Allocates nothing. [any thread]
bool is_single_note(std::span<const SpectralPeak> peaks, float reference) noexcept;

}  // namespace spectrum
