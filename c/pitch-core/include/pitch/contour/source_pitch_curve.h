#pragma once
// SourcePitchCurve: the pitch of a source in source time, as points at strictly
// increasing sample positions; between two voiced points the pitch glides on a
// logarithmic frequency scale.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "pitch/contour/analysis_error.h"
#include "pitch/contour/pitch_hz.h"
#include "pitch/contour/pitch_track.h"

namespace pitch {

struct PitchPoint {
  std::uint64_t position = 0;    // source sample
  std::optional<PitchHz> pitch;  // absent where the source is unvoiced

  friend bool operator==(const PitchPoint&, const PitchPoint&) = default;
};

class SourcePitchCurve {
 public:
  // One point per frame at its source position. [any thread]
  static std::expected<SourcePitchCurve, PitchAnalysisError> from_track(const PitchTrack& track);
  // Positions must increase strictly and stay below `frames`; otherwise
  // InvalidInput "invalid source-time pitch point order or extent". An empty list
  // is accepted. [any thread]
  static std::expected<SourcePitchCurve, PitchAnalysisError> create(std::vector<PitchPoint> points,
                                                                    std::uint32_t rate,
                                                                    std::uint64_t frames);

  // The pitch (Hz) at a source sample, or nothing where the curve is unvoiced or
  // `position` is at or past the end. [any thread]
  std::optional<float> pitch_at(std::uint64_t position) const noexcept;

  const std::vector<PitchPoint>& points() const noexcept { return points_; }
  std::uint64_t frames() const noexcept { return frames_; }  // source length
  std::uint32_t rate() const noexcept { return rate_; }      // source rate, Hz

  friend bool operator==(const SourcePitchCurve&, const SourcePitchCurve&) = default;

 private:
  SourcePitchCurve(std::vector<PitchPoint> points, std::uint32_t rate, std::uint64_t frames)
      : points_(std::move(points)), frames_(frames), rate_(rate) {}

  std::vector<PitchPoint> points_;
  std::uint64_t frames_ = 0;
  std::uint32_t rate_ = 0;
};

}  // namespace pitch
