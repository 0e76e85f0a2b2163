#pragma once
// The band-limited mip levels of a wavetable bank and the frequency rows that pick one
// for a fundamental. Level 0 keeps harmonics 1..N/2-1 of each frame; each further level
// keeps half as many, down to the fundamental alone. A row covers the fundamentals whose
// highest kept harmonic stays below the band limit. [worker]

#include <cstdint>
#include <span>
#include <vector>

#include "dsp/periodic/table.h"
#include "fft/prepared_fft.h"
#include "synth/modular_host.h"

namespace synth {

// One level: its highest kept harmonic and one table of N values per frame.
struct MipLevel {
  std::uint64_t cutoff = 0;
  std::vector<std::vector<float>> tables;
};

struct WavetableMips {
  // `level_count` levels from the frames' spectra (N bins each, the forward transform of
  // the frames): no DC, bins above the cutoff and their mirrors cleared, the inverse
  // transform's real part. The cutoff halves after each level and stays at 1. A spectrum
  // shorter than N or fewer spectra than frames is a broken invariant and aborts.
  static std::vector<MipLevel> build(std::size_t level_count,
                                     std::span<const SpectralFrame> spectra,
                                     std::size_t frame_count, std::size_t n,
                                     const fft::PreparedFft& inverse);
};

// One level's range of fundamentals under a band limit L: [lower, lower + width) with
// upper = L / n_i, lower = L / n_(i-1) (0.5 L / n_0 for the first level).
struct MixtureRow {
  std::uint64_t harmonics = 0;
  double lower_hz = 0.0;
  double width_hz = 0.0;
  std::uint64_t data_index = 0;  // into the bank's per-level data list
  friend bool operator==(const MixtureRow&, const MixtureRow&) = default;
};

// One row per level; `data_count` is the length of the bank's level data list (every
// level must have an entry there, else the process stops). L = 0.45 x the rate the
// mixture plan is given.
std::vector<MixtureRow> mixture_rows(std::span<const std::uint64_t> harmonic_counts,
                                     std::size_t data_count, double band_limit);

// A frame's spectrum in binary64, as the reconstruction reads it.
struct FrameSpectrum64 {
  std::vector<double> re;
  std::vector<double> im;
};

// One periodic table per frame, `target_length` samples: harmonics 1..m of each source
// spectrum (of `source_length` bins) and their mirrors, times `scale`, through the
// inverse transform of the target length; bin 0 and every bin above m stay 0. An m that
// reaches the source's or the target's Nyquist bin, or a spectrum shorter than the
// source length, is a broken invariant and aborts.
std::vector<dsp::PeriodicTable> resynthesise(std::span<const FrameSpectrum64> spectra,
                                             std::size_t target_length, std::uint64_t m,
                                             double scale, std::size_t source_length,
                                             const fft::PreparedFft64& inverse);

}  // namespace synth
