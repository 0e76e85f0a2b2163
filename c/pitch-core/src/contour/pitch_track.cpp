/*
 * Maps analysis-rate sample positions back to the source recording, checks a track against that
 * mapping, and turns its voiced frames into source-time spans. Validation recomputes both
 * positions of a frame from its index, the hop and the two rates, so a frame that was moved or
 * reordered is rejected. voiced_spans checks nothing itself and relies on the frames being in
 * ascending order.
 */
#include "pitch/contour/pitch_track.h"

#include <cmath>

namespace pitch {

std::string_view detector_id(PitchDetector detector) noexcept {
  return detector == PitchDetector::SwiftF0 ? "swift-f0-v030" : "yin";
}

std::optional<std::uint64_t> source_position_of(std::uint64_t analysis_position,
                                                std::uint32_t source_rate,
                                                std::uint32_t analysis_rate) noexcept {
  if (analysis_rate == 0) return std::nullopt;
  // Adding half the divisor rounds to the nearest sample: position 256 at 16000 Hz in a 44100 Hz
  // source gives (11289600 + 8000) / 16000 = 706. The product can need 96 bits, hence the 128-bit
  // type.
  const unsigned __int128 q =
      (static_cast<unsigned __int128>(analysis_position) * source_rate + analysis_rate / 2) /
      analysis_rate;
  if (q > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

namespace {

bool unit_interval(float v) noexcept {
  return v >= 0.0f && v <= 1.0f;
}

bool frame_is_valid(const PitchTrack& track, const PitchFrame& f, std::uint64_t t) noexcept {
  std::uint64_t expected = 0;
  // A wrapped product could match a wrong position by accident, so overflow counts as invalid.
  if (__builtin_mul_overflow(t, static_cast<std::uint64_t>(track.analysis_hop), &expected)) {
    return false;
  }
  if (f.analysis_position != expected) return false;
  const auto source =
      source_position_of(f.analysis_position, track.source_rate, track.analysis_rate);
  if (!source || f.source_position != *source || f.source_position >= track.source_frames) {
    return false;
  }
  if (!unit_interval(f.confidence) || !unit_interval(f.raw_confidence)) return false;
  if (!std::isfinite(f.level_dbfs)) return false;
  if (f.raw_pitch_hz && !(std::isfinite(*f.raw_pitch_hz) && *f.raw_pitch_hz > 0.0)) return false;
  return true;
}

}  // namespace

std::expected<void, PitchAnalysisError> PitchTrack::validate() const {
  if (analysis_hop == 0 || source_frames == 0 || analysis_rate == 0 || frames.empty()) {
    return std::unexpected(PitchAnalysisError::invalid_input("invalid pitch track geometry"));
  }
  for (std::uint64_t t = 0; t < frames.size(); ++t) {
    if (!frame_is_valid(*this, frames[t], t)) {
      return std::unexpected(
          PitchAnalysisError::invalid_input("invalid pitch frame, level or sample position"));
    }
  }
  return {};
}

std::vector<SourceSpan> PitchTrack::voiced_spans() const {
  std::vector<SourceSpan> spans;
  bool in_run = false;
  std::uint64_t start = 0;
  const auto close = [&](std::uint64_t end) {
    if (start <= end) spans.emplace_back(start, end);
    in_run = false;
  };
  for (const PitchFrame& f : frames) {
    if (f.pitch && !in_run) {
      in_run = true;
      start = f.source_position;
    } else if (!f.pitch && in_run) {
      close(f.source_position);
    }
  }
  // A run still open after the last frame reaches to the end of the source, not just to that
  // frame's position.
  if (in_run) close(source_frames);
  return spans;
}

}  // namespace pitch
