#pragma once
// The machinery both detectors run around their own estimator: the source is
// checked and brought to one mono signal at 16000 Hz, each estimate becomes a
// PitchFrame with its own level, voicing and source position, and the frames are
// assembled (optionally repaired) into the track. [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pitch/contour/analysis_error.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/contour/pitch_track.h"

namespace pitch {

// The prepared signal an estimator reads: a mono source at 16000 Hz is borrowed
// from the caller's buffer (which must outlive this), anything else is converted
// and owned.
class AnalysisPcm {
 public:
  static AnalysisPcm borrowed(std::span<const float> samples, std::uint64_t source_frames,
                              std::uint32_t source_rate);
  static AnalysisPcm owned(std::vector<float> samples, std::uint64_t source_frames,
                           std::uint32_t source_rate);

  std::span<const float> samples() const noexcept {
    return borrowed_ ? view_ : std::span<const float>(owned_);
  }
  bool is_borrowed() const noexcept { return borrowed_; }
  std::uint64_t source_frames() const noexcept { return source_frames_; }
  std::uint32_t source_rate() const noexcept { return source_rate_; }
  std::uint32_t analysis_rate() const noexcept { return ANALYSIS_RATE; }
  // floor(n / 256) frames, but 1 for fewer than 256 samples.
  std::uint64_t frame_count() const noexcept;

 private:
  AnalysisPcm() = default;
  std::vector<float> owned_;
  std::span<const float> view_;
  bool borrowed_ = false;
  std::uint64_t source_frames_ = 0;
  std::uint32_t source_rate_ = 0;
};

// Checks the source (finite mono or stereo PCM, nonempty, 8000..=192000 Hz) and
// gives its mono 16000 Hz signal; a conversion failure is Resample.
std::expected<AnalysisPcm, PitchAnalysisError> prepare_analysis_pcm(const pcm::AudioBuffer& source);

// The frame at index x 256 from an estimate (optional raw pitch in Hz, raw
// confidence 0..=1): level, silence, voicing against `thresholds` and source
// position. Inference for an estimate that breaks the frame rules. `index` must be
// below pcm.frame_count().
std::expected<PitchFrame, PitchAnalysisError> build_pitch_frame(
    const AnalysisPcm& pcm, std::uint64_t index, std::optional<double> raw_pitch_hz,
    float raw_confidence, const ContourThresholds& thresholds);

// The track from the built frames, after the isolated-error repair when the
// thresholds ask for it; releases the analysis samples. Never fails.
PitchTrack finish_pitch_track(AnalysisPcm pcm, std::vector<PitchFrame> frames,
                              PitchDetector detector, const ContourThresholds& thresholds);

}  // namespace pitch
