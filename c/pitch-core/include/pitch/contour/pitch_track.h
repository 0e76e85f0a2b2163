#pragma once
// The pitch contour of a vocal: one PitchFrame per 256 samples at 16000 Hz
// (16 ms), whatever the source rate, with each frame's instant also counted in
// source samples. Tracks are plain values; a new analysis makes a new track.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pitch/contour/analysis_error.h"
#include "pitch/contour/pitch_hz.h"

namespace pitch {

inline constexpr std::uint32_t ANALYSIS_RATE = 16000;  // Hz, every detector
inline constexpr std::uint32_t ANALYSIS_HOP = 256;     // analysis samples per frame

enum class PitchDetector : std::uint8_t { SwiftF0 = 0, Yin = 1 };

// "swift-f0-v030" or "yin". [any thread]
std::string_view detector_id(PitchDetector detector) noexcept;

struct PitchFrame {
  std::uint64_t analysis_position = 0;  // frame index x 256, analysis samples
  std::uint64_t source_position = 0;    // the same instant in source samples (nearest)
  std::optional<double> raw_pitch_hz;   // the estimator's pitch before any voicing decision
  float raw_confidence = 0.0f;          // the estimator's confidence, 0..=1
  float confidence = 0.0f;              // raw_confidence, or 0 for a silent frame
  std::optional<PitchHz> pitch;         // present only for a voiced frame
  float level_dbfs = 0.0f;              // RMS of the 512 samples around the frame

  friend bool operator==(const PitchFrame&, const PitchFrame&) = default;
};

// [start, end) in source samples.
using SourceSpan = std::pair<std::uint64_t, std::uint64_t>;

struct PitchTrack {
  PitchDetector detector = PitchDetector::Yin;
  std::uint32_t source_rate = 0;    // Hz
  std::uint32_t analysis_rate = 0;  // Hz, 16000 for every produced track
  std::uint64_t source_frames = 0;  // source length in frames
  std::uint32_t analysis_hop = 0;   // 256 for every produced track
  std::vector<PitchFrame> frames;   // at least one in a produced track

  // The geometry and every frame's positions, confidences and level:
  // InvalidInput "invalid pitch track geometry" or "invalid pitch frame, level or
  // sample position". Pitches themselves are not checked. [any thread]
  std::expected<void, PitchAnalysisError> validate() const;

  // One span per run of voiced frames: from the first voiced frame's source
  // position to the next unvoiced frame's (or the source end). [any thread]
  std::vector<SourceSpan> voiced_spans() const;

  friend bool operator==(const PitchTrack&, const PitchTrack&) = default;
};

// floor((analysis_position x source_rate + floor(analysis_rate / 2)) / analysis_rate)
// in 128 bits: the nearest source sample, halves up; nothing when the quotient
// leaves 64 bits or analysis_rate is 0. [any thread]
std::optional<std::uint64_t> source_position_of(std::uint64_t analysis_position,
                                                std::uint32_t source_rate,
                                                std::uint32_t analysis_rate) noexcept;

}  // namespace pitch
