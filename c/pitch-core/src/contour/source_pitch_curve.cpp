/*
 * Turns a track's frames into a lookup from source sample to pitch. from_track hands its points to
 * create, which insists on strictly ascending positions inside the source. pitch_at depends on
 * that: its binary search needs sorted points, and its division needs neighbours at different
 * positions.
 */
#include "pitch/contour/source_pitch_curve.h"

#include <algorithm>
#include <cmath>

namespace pitch {

std::expected<SourcePitchCurve, PitchAnalysisError> SourcePitchCurve::from_track(
    const PitchTrack& track) {
  std::vector<PitchPoint> points;
  points.reserve(track.frames.size());
  for (const PitchFrame& f : track.frames) points.push_back({f.source_position, f.pitch});
  return create(std::move(points), track.source_rate, track.source_frames);
}

std::expected<SourcePitchCurve, PitchAnalysisError> SourcePitchCurve::create(
    std::vector<PitchPoint> points, std::uint32_t rate, std::uint64_t frames) {
  // Since the loop below proves ascending order, bounding the last point bounds them all.
  bool ok = points.empty() || points.back().position < frames;
  for (std::size_t i = 1; ok && i < points.size(); ++i) {
    ok = points[i - 1].position < points[i].position;
  }
  if (!ok) {
    return std::unexpected(
        PitchAnalysisError::invalid_input("invalid source-time pitch point order or extent"));
  }
  return SourcePitchCurve(std::move(points), rate, frames);
}

std::optional<float> SourcePitchCurve::pitch_at(std::uint64_t x) const noexcept {
  if (x >= frames_ || points_.empty()) return std::nullopt;
  // The last point at or before x.
  auto after =
      std::upper_bound(points_.begin(), points_.end(), x,
                       [](std::uint64_t v, const PitchPoint& p) { return v < p.position; });
  if (after == points_.begin()) return std::nullopt;
  const PitchPoint& p = *(after - 1);
  if (!p.pitch) return std::nullopt;
  // With no voiced successor there is nothing to glide towards, so the pitch is held up to the
  // next point or the end of the source.
  if (after == points_.end() || !after->pitch || x == p.position ||
      after->pitch->hz() == p.pitch->hz()) {
    return p.pitch->hz();
  }
  const PitchPoint& n = *after;
  const double t =
      static_cast<double>(x - p.position) / static_cast<double>(n.position - p.position);
  const double a = p.pitch->hz(), b = n.pitch->hz();
  // Interpolates in log frequency, so equal times give equal musical intervals: halfway from 220
  // to 440 Hz is about 311 Hz, not 330.
  const double hz = a * std::exp2(std::log2(b / a) * t);
  // Values at or below 2^-150 would become zero when converted to float.
  if (!(std::isfinite(hz) && hz > 0x1p-150)) return std::nullopt;
  return static_cast<float>(hz);
}

}  // namespace pitch
