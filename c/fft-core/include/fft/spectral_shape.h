#pragma once
// Single-frame shape descriptors of a magnitude spectrum: where its energy
// rolls off, its centre of mass and the share of its energy in a low band.
// Bin k of `magnitudes` stands for k * sample_rate / fft_size Hz.

#include <cstddef>
#include <cstdint>
#include <span>

namespace fft {

// The frequency of the first bin at which the running energy (squared
// magnitudes) reaches `fraction` (held in 0..1) of the total; rate / 2 when
// none does; 0 for an empty input or a total of at most 2^-23. [any thread]
float spectral_rolloff(std::span<const float> magnitudes, std::uint32_t sample_rate,
                       std::size_t fft_size, float fraction) noexcept;

// Magnitude-weighted mean frequency in Hz; 0 for an empty input or a
// magnitude sum of at most 2^-23. [any thread]
float spectral_centroid(std::span<const float> magnitudes, std::uint32_t sample_rate,
                        std::size_t fft_size) noexcept;

// Energy of the bins from 20 Hz to `upper_hz` (both inclusive) over the total
// energy, held in 0..1; 0 for an empty input or a total of at most 2^-23.
// [any thread]
float low_band_energy_ratio(std::span<const float> magnitudes, std::uint32_t sample_rate,
                            std::size_t fft_size, float upper_hz) noexcept;

}  // namespace fft
