#pragma once
// Tempo and beat grid of a keyboard take: the tempo core's own run (tempogram
// candidates, choice, beat tracking on the onset novelty), checked against an
// independent estimate from energy peaks and the half- and double-time
// readings of an allowed range, and a beat list cleaned or replaced by a
// uniform grid. The record is the tempo core's TempoAnalysis: `algorithm` is
// the library label, `grid` the grid label, `mode` the repair reason (empty
// when the library's beats were kept unchanged). [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bpm/responsive_tempo.h"
#include "bpm/tempo_candidate.h"
#include "pcm/audio_buffer.h"

namespace bpm::grid {

inline constexpr std::string_view kLibraryLabel = "responsive-tempogram-v1";
inline constexpr std::string_view kTempogramLabel = "responsive-tempogram-candidates";
inline constexpr std::string_view kLibraryGridLabel = "responsive_beat_grid";
inline constexpr std::string_view kLibraryFailurePrefix = "responsive tempogram failed: ";
inline constexpr std::string_view kOnsetIntervalSource = "music-core-onset-interval";
inline constexpr std::string_view kMetricalCheckSource = "music-core-metrical-check";
inline constexpr std::string_view kHalfDoubleSource = "music-core-half-double-correction";

struct TempoRange {
  float min_bpm = 60.0f;  // inclusive
  float max_bpm = 168.0f;
};

using GridBeat = responsive::BeatMark;
using TempoAnalysis = responsive::TempoAnalysis;

// What the tempo core's own run reports.
struct LibraryTempo {
  float bpm = 0.0f;
  float confidence = 0.0f;
  std::vector<float> beats;  // seconds
  float stability = 0.0f;    // regularity of the tracked beats, 0..1
  std::vector<TempoCandidate> candidates;  // tempo, confidence, the chosen one flagged
};

// Spectrogram (1024 / 512), tempogram (40..240 BPM, at most 8 candidates),
// choice in the core's default range, beats tracked on the onset novelty at the
// chosen period. Fails with the core's text. [worker]
std::expected<LibraryTempo, std::string> run_tempo_library(std::span<const float> mono,
                                                           std::uint32_t sample_rate);

// Every frame the plain average of its channels, read by the buffer's planar
// flag; mono passes unchanged. [any thread]
std::vector<float> downmix_to_mono(const pcm::AudioBuffer& audio);

// The median interval of energy peaks (1024-sample RMS frames every 512) as
// an "onset_peak_interval" entry at confidence 0.7, when it lies in 40..240.
std::optional<TempoCandidate> onset_interval_candidate(std::span<const float> mono,
                                                       std::uint32_t sample_rate);

// Half and double of the tempo, each when inside the range.
std::vector<TempoCandidate> metrical_check_candidates(float bpm, float confidence,
                                                      const TempoRange& range);

struct HalfDoubleChoice {
  float bpm = 0.0f;
  float confidence = 0.0f;
  bool corrected = false;
};

// The first onset-interval entry's tempo when the library is off by a factor of
// two (within 2.5 BPM) and the entry lies in the range.
HalfDoubleChoice choose_half_double_correction(float bpm, float confidence,
                                               std::span<const TempoCandidate> candidates,
                                               const TempoRange& range);

void push_correction_candidate(std::vector<TempoCandidate>& candidates, float bpm,
                               float confidence);

// Beats at i x 60 / bpm up to the duration; empty for rate 0 or a tempo that
// is not a positive finite number.
std::vector<GridBeat> uniform_beat_grid(std::uint64_t samples, std::uint32_t sample_rate,
                                        float bpm, float confidence);

// 1 - mean relative deviation of the intervals from the period, 0..1; 0.5 for
// two beats, 0 for fewer.
float grid_regularity(std::span<const GridBeat> beats, float period_s);

// The cleaned beat list, or a uniform grid anchored on its first beat, with
// label, repair reason and flags.
TempoAnalysis sanitize_beat_grid(std::span<const GridBeat> beats, std::uint64_t samples,
                                 std::uint32_t sample_rate, float bpm, float confidence,
                                 bool corrected);

// The rules over a fixed library result. [any thread]
TempoAnalysis build_tempo_analysis(const LibraryTempo& library, std::span<const float> mono,
                                   std::uint32_t sample_rate, const TempoRange& range);

// "cannot analyze tempo for empty audio", the prefixed library text, or the
// analysis. [worker]
std::expected<TempoAnalysis, std::string> analyze_tempo(const pcm::AudioBuffer& audio,
                                                        const TempoRange& range);

}  // namespace bpm::grid
