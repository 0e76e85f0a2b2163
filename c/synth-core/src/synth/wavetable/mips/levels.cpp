/*
 * Builds band-limited tables from frame spectra by keeping the low harmonics with their mirrored
 * bins and running an inverse FFT. build makes the float levels, halving the cutoff from one to
 * the next; resynthesise moves a chosen number of harmonics to another table length in double
 * precision; mixture_rows gives each level a band whose edges follow from its harmonic count.
 */
#include <algorithm>

#include "synth/numeric.h"
#include "synth/wavetable/mips.h"

namespace synth {

std::vector<MipLevel> WavetableMips::build(std::size_t level_count,
                                           std::span<const SpectralFrame> spectra,
                                           std::size_t frame_count, std::size_t n,
                                           const fft::PreparedFft& inverse) {
  if (spectra.size() < frame_count || n < 2)
    invariant_failure("wavetable mips: fewer spectra than frames or an empty spectrum");
  for (std::size_t f = 0; f < frame_count; ++f)
    if (spectra[f].re.size() < n || spectra[f].im.size() < n)
      invariant_failure("wavetable mips: a frame spectrum shorter than the frame");
  std::vector<MipLevel> levels;
  levels.reserve(level_count);
  // The n < 2 check above keeps this unsigned subtraction from wrapping. For n = 256 the cutoffs
  // run 127, 63, 31, 15, 7, 3, 1 and then stay at 1.
  std::uint64_t cutoff = n / 2 - 1;
  for (std::size_t level = 0; level < level_count; ++level) {
    MipLevel mip;
    mip.cutoff = cutoff;
    mip.tables.reserve(frame_count);
    for (std::size_t f = 0; f < frame_count; ++f) {
      // Each level works on its own copy, because the inverse transform overwrites its input and
      // the next level needs the full spectrum again.
      std::vector<float> re(spectra[f].re.begin(), spectra[f].re.begin() + n);
      std::vector<float> im(spectra[f].im.begin(), spectra[f].im.begin() + n);
      re[0] = 0.0f;
      im[0] = 0.0f;
      // Bins cutoff + 1 .. N - cutoff - 1: every harmonic above the cutoff and its mirror.
      for (std::size_t k = cutoff + 1; k + cutoff < n; ++k) {
        re[k] = 0.0f;
        im[k] = 0.0f;
      }
      inverse.inverse(re, im);
      mip.tables.push_back(std::move(re));
    }
    levels.push_back(std::move(mip));
    if (cutoff != 1) cutoff /= 2;
  }
  return levels;
}

std::vector<MixtureRow> mixture_rows(std::span<const std::uint64_t> harmonic_counts,
                                     std::size_t data_count, double band_limit) {
  if (data_count < harmonic_counts.size())
    invariant_failure("mixture rows: a level without its level data");
  std::vector<MixtureRow> rows;
  rows.reserve(harmonic_counts.size());
  for (std::size_t i = 0; i < harmonic_counts.size(); ++i) {
    const double n = static_cast<double>(harmonic_counts[i]);
    const double upper = band_limit / n;
    // Each band starts where the previous one ends, and the first starts at half its upper edge.
    // With band_limit 0.5 and counts 4 and 2, the rows cover 0.0625 to 0.125 and 0.125 to 0.25.
    const double lower =
        i == 0 ? 0.5 * band_limit / n : band_limit / static_cast<double>(harmonic_counts[i - 1]);
    rows.push_back({harmonic_counts[i], lower, upper - lower, i});
  }
  return rows;
}

std::vector<dsp::PeriodicTable> resynthesise(std::span<const FrameSpectrum64> spectra,
                                             std::size_t target_length, std::uint64_t m,
                                             double scale, std::size_t source_length,
                                             const fft::PreparedFft64& inverse) {
  // Keeping 2 * m below both lengths means that the low bins and their mirrors never meet.
  if (inverse.size() != target_length || 2 * m >= target_length || 2 * m >= source_length)
    invariant_failure("resynthesis: harmonic count beyond the source or the target");
  std::vector<dsp::PeriodicTable> tables;
  tables.reserve(spectra.size());
  for (const FrameSpectrum64& spectrum : spectra) {
    if (spectrum.re.size() < source_length || spectrum.im.size() < source_length)
      invariant_failure("resynthesis: a frame spectrum shorter than the source");
    std::vector<double> re(target_length, 0.0);
    std::vector<double> im(target_length, 0.0);
    for (std::uint64_t k = 1; k <= m; ++k) {
      re[k] = scale * spectrum.re[k];
      im[k] = scale * spectrum.im[k];
      // Mirrored bins are counted from the end of each spectrum. With source length 8, target
      // length 16 and m = 3, source bins 5 to 7 land in 13 to 15, and the bins between stay zero,
      // as does bin 0.
      re[target_length - k] = scale * spectrum.re[source_length - k];
      im[target_length - k] = scale * spectrum.im[source_length - k];
    }
    inverse.inverse(re, im);
    tables.push_back(dsp::PeriodicTable::from_samples(target_length, re));
  }
  return tables;
}

}  // namespace synth
