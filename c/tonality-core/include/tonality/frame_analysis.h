#pragma once
// The frame pass of the spectral chord path: one FrameAnalysis per STFT frame of
// the song's mono signal, with the side signal's chroma blended in where that
// channel carries clear harmony.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fft/frame_slicing.h"
#include "fft/stft_spectrum.h"
#include "spectrum/pitch_profile.h"

namespace tonality {

using spectrum::normalize_pitch_profile;
using spectrum::PitchProfile;

// One analysed frame; fields in this order.
struct FrameAnalysis {
  float time = 0.0f;      // seconds, centre of the STFT frame
  float end_time = 0.0f;  // time + 0.1 s, never past the song's duration
  PitchProfile chroma{};  // C .. B, unit sum unless (near) zero
  PitchProfile bass{};    // the mono bass profile
  float rms = 0.0f;       // linear RMS of the mono samples around the centre
  float clarity = 0.0f;   // chroma_clarity(chroma, rms), 0 .. 1
  bool single_note = false;
  // The part of each chroma value that the overtones of lower tones explain, on the
  // chroma's scale (peak evidence): an extension tone counts only beyond it.
  PitchProfile overtone{};
  bool operator==(const FrameAnalysis&) const = default;
};

// What the pass reads besides the mono lists (read only, built once per song).
struct FrameAnalysisContext {
  // Side-signal lists, index-aligned with the mono ones; absent for a mono song.
  std::optional<std::span<const std::vector<float>>> side_harmonic;
  std::optional<std::span<const fft::FrameSlice>> side_slices;
  std::optional<std::span<const fft::SpectrumFrame>> side_spectra;
  std::size_t frame_size = 0;     // samples, the FrameParams of all lists
  std::size_t hop = 0;            // samples
  std::uint32_t sample_rate = 1;  // Hz, at least 1
  float tuning_cents = 0.0f;      // -50 .. 50
  float duration = 0.0f;          // seconds
  float min_rms = 0.005f;         // the side channel's minimum RMS
};

// Every frame whose centre lies before the duration, in order; the three lists are
// walked together up to the shortest. [worker]
std::vector<FrameAnalysis> analyze_frames(const FrameAnalysisContext& context,
                                          std::span<const fft::SpectrumFrame> spectra,
                                          std::span<const fft::FrameSlice> slices,
                                          std::span<const std::vector<float>> harmonic);

// Frame `index` of the lists (the index selects the side lists' frame). [worker]
FrameAnalysis analyze_frame(const FrameAnalysisContext& context, std::size_t index,
                            const fft::SpectrumFrame& spectrum, const fft::FrameSlice& slice,
                            std::span<const float> harmonic);

// How clearly three pitch classes dominate: (top3 - 0.45 * rest) / top3, held in
// 0 .. 1; 0 when the energy or the profile's sum is at most 2^-23. [any thread]
float chroma_clarity(const PitchProfile& chroma, float energy) noexcept;

}  // namespace tonality
