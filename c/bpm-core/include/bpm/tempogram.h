#pragma once
// The tempo core's shared services: an onset-novelty curve from a magnitude
// spectrogram, an autocorrelation tempogram over it with its peak candidates, the
// choice among them against a preferred range and the metrical correction.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bpm/tempo_candidate.h"

namespace bpm {

// Source label of the tempogram's own candidates.
inline constexpr std::string_view kTempogramSource = "responsive-tempogram";
inline constexpr std::string_view kCorrectionSource = "bpm-core-metrical-correction";

struct TempogramParams {
  std::uint32_t sample_rate = 0;  // Hz, of the analysed signal
  std::size_t hop = 512;          // samples between spectrogram frames
  float min_bpm = 40.0f;
  float max_bpm = 240.0f;
  float resolution = 1.0f;  // BPM between tempogram bins
  std::size_t max_candidates = 8;
};

struct Tempogram {
  float primary_bpm = 0.0f;                // the strongest tempo
  float strength = 0.0f;                   // its normalised autocorrelation, 0 .. 1
  std::vector<TempoCandidate> candidates;  // local peaks, strongest first, primary selected
};

// Half-wave rectified rise of log-compressed magnitude summed over bins, one value
// per frame (the first is 0). Frames are read up to the shortest. [any thread]
std::vector<float> onset_novelty(std::span<const std::vector<float>> spectrogram);

// Tempogram of a spectrogram; an error text for a spectrogram too short to hold two
// beats of the lowest tempo or for parameters that make no bins. [worker]
std::expected<Tempogram, std::string> responsive_tempogram(
    std::span<const std::vector<float>> spectrogram, const TempogramParams& params);

struct TempoChoice {
  float bpm = 0.0f;
  float confidence = 0.0f;
  bool metrical_correction = false;  // the choice is a multiple of the primary tempo
};

// The primary tempo when it lies in the preferred range; otherwise the strongest
// candidate in the range at twice, half, three times or a third of it (within
// 2.5 BPM) that reaches half the primary's strength, as a metrical correction; with
// no such candidate, the primary doubled or halved into the range, also as a
// metrical correction. [any thread]
TempoChoice select_tempo_candidate(std::span<const TempoCandidate> candidates,
                                   std::span<const std::vector<float>> spectrogram,
                                   std::uint32_t sample_rate, float primary_bpm, float strength,
                                   float preferred_min_bpm, float preferred_max_bpm);

// Marks the corrected tempo as the selected entry: clears every other selection and
// appends it with method "selected_correction". [any thread]
void metrical_correction(std::vector<TempoCandidate>& candidates, float bpm, float confidence);

}  // namespace bpm
