#pragma once
// Sixteen loudness-normalised mel bands of one magnitude spectrum: a compact
// timbre description of a frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fft {

inline constexpr std::size_t kMelBandCount = 16;

// Bands between 30 Hz and min(rate / 2, 16 kHz) (at least 31 Hz), lowest first, each
// ln(1 + band / loudest + 1e-6) in [0, ln 2]; 16 zeros for an empty spectrum or a zero
// rate or size. Bin i of magnitudes is at i * sample_rate / fft_size Hz. [any thread]
std::array<float, kMelBandCount> mel_bands(std::span<const float> magnitudes,
                                           std::uint32_t sample_rate,
                                           std::size_t fft_size) noexcept;

}  // namespace fft
