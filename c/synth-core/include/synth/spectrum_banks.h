#pragma once
// Admission of a patch's spectral banks as one set: a bounded count, unique identities,
// a bounded total of source points, every bank valid by itself. The admitted set is
// handed on in ascending identity order. [compile thread]

#include <expected>
#include <span>
#include <vector>

#include "synth/patch_error.h"
#include "synth/wavetable/bank_reuse.h"

namespace synth {

inline constexpr std::size_t kMaximumSpectralBanks = 16;
inline constexpr std::size_t kMaximumSpectralPoints = 4096;

// The bank's own frame rules: 1..=64 frames, all of one length in 1..=64 partials.
std::expected<void, PatchError> validate_spectral_frames(const SpectralBank& bank);

// References into `banks`, sorted by identity (stable), or the first error: the count,
// a duplicate identity, the point total, then the first bank (in identity order) that
// fails its own frame rules, its error passed on unchanged.
std::expected<std::vector<const SpectralBank*>, PatchError> admit_spectral_banks(
    std::span<const SpectralBank> banks);

}  // namespace synth
