#pragma once
// The one analysis pass over an opened track: waveform overviews, loudness
// curve and figures, true and typical peak, averaged spectra, stereo field
// points and the loud and quiet passages. The pass reads the unprocessed track.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "nattle/service/spectrum/spectrum_analysis.h"
#include "nattle/service/tracks/track_audio.h"
#include "nattle/service/tracks/track_jobs.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

inline constexpr std::size_t kOverviewBins = 768;
inline constexpr std::size_t kMaxSegments = 16;
inline constexpr std::size_t kMaxFieldPoints = 2048;

// A stretch found in the momentary loudness: fractions 0..1 of the track, LUFS.
struct PassageCandidate {
  float start = 0.0f;
  float end = 0.0f;
  float loudness = 0.0f;
};

struct BinPeak {
  float left = 0.0f;   // max |L|
  float right = 0.0f;  // max |R|
  float mid = 0.0f;    // max |(L + R) / 2|
};

struct FieldPoint {
  float left = 0.0f;
  float right = 0.0f;
};

struct TrackAnalysis {
  std::optional<PassageCandidate> quiet_passage;  // not overlapping the loud one
  std::optional<PassageCandidate> loud_passage;
  std::vector<std::array<float, kCurvePoints>> segment_spectra;  // dB, at most 16
  std::vector<FieldPoint> field_points;                          // at most 2048
  std::array<BinPeak, kOverviewBins> bin_peaks{};
  std::vector<LoudnessPoint> loudness_curve;  // LUFS, one pair per curve step
  // Averages over every spectrum window, shaped as one snapshot.
  std::array<BandPower, kSpectrumBands> bands{};
  std::array<float, kTonalGroups> range_levels{};    // dB
  std::array<float, kCurvePoints> spectrum{};        // dB
  float correlation = 0.0f;                          // whole track, -1..1
  std::array<float, kOverviewBins> peak_overview{};  // linear max(|L|, |R|) per bin
  std::array<float, kOverviewBins> rms_overview{};   // linear
  float integrated_loudness = -120.0f;               // LUFS
  float curve_step = 0.0f;                           // s between curve points
  float block_length = 0.0f;                         // s per loudness block
  float true_peak = -120.0f;                         // dBTP
  float typical_peak = -120.0f;  // dBTP exceeded by the loudest 5 % of block peaks
};

// The job's progress for the pass's own fraction 0..1.
using ProgressMapping = std::function<float(float)>;

// One pass over every frame. Progress is mapped(f) every 8192 frames, then
// `end_progress` at the end; only Cancelled can fail. [worker]
std::expected<std::unique_ptr<TrackAnalysis>, FailureKind> analyse_track(
    const TrackAudio& track, ProgressCell& cell, ProgressThrottle& throttle,
    const ProgressMapping& mapping, float end_progress = 1.0f);

}  // namespace nattle
