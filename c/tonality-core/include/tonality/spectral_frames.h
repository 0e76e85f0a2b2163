#pragma once
// First step of the spectral chord analysis: a song's tonal input becomes the
// smoothed list of FrameAnalysis that the chord scoring works on.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fft/frame_slicing.h"
#include "fft/stft_spectrum.h"
#include "tonality/frame_analysis.h"
#include "tonality/spectral_chord_config.h"
#include "tonality/tonal_spectral_input.h"

namespace tonality {

// Rates the analysis entries accept; a file claiming another rate is refused before
// any frame is cut, so a crafted header cannot make the analysis exhaust memory.
inline constexpr std::uint32_t kMinAnalysisRate = 8000;    // Hz
inline constexpr std::uint32_t kMaxAnalysisRate = 192000;  // Hz

enum class SpectralAnalysisErrorKind { UnsupportedSampleRate, Stft };

struct SpectralAnalysisError {
  SpectralAnalysisErrorKind kind = SpectralAnalysisErrorKind::Stft;
  std::uint32_t sample_rate = 0;  // UnsupportedSampleRate
  fft::StftError stft;            // Stft

  static SpectralAnalysisError unsupported_sample_rate(std::uint32_t rate) {
    return {SpectralAnalysisErrorKind::UnsupportedSampleRate, rate, {}};
  }
  static SpectralAnalysisError from_stft(fft::StftError e) {
    return {SpectralAnalysisErrorKind::Stft, 0, std::move(e)};
  }
  bool operator==(const SpectralAnalysisError&) const = default;
};

// "unsupported sample rate for chord analysis: {rate} Hz (8000 to 192000 Hz)", or
// the STFT error's own text.
std::string error_text(const SpectralAnalysisError& e);
std::ostream& operator<<(std::ostream& os, const SpectralAnalysisError& e);

// Frame size 8192 below 32000 Hz, 16384 below 64000 Hz, 32768 below 128000 Hz,
// else 65536; hop a tenth of a second held in 256 .. frame size; rate at least 1.
// [any thread]
fft::FrameParams spectral_geometry(std::uint32_t sample_rate) noexcept;

// Smoothed frames of the song in time order; empty for no duration or no samples.
// Frames are cut and their spectra made one at a time; memory holds the spectra
// of at most seven frames per signal, whatever the song's length.
// [worker]
std::expected<std::vector<FrameAnalysis>, SpectralAnalysisError> spectral_frames(
    const TonalSpectralInput& input, const SpectralChordConfig& config);

// Magnitude-weighted deviation (cents) of the bins between 50 and 5000 Hz from the
// nearest equal-tempered pitch, held in -50 .. 50; nothing without energy there.
// [any thread]
std::optional<float> estimate_frame_tuning(std::span<const float> magnitudes,
                                           std::uint32_t sample_rate, std::size_t fft_size);

}  // namespace tonality
