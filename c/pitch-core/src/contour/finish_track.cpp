// Assembling the track, with the repair of isolated octave errors and outliers.
#include <cmath>

#include "pitch/contour/analysis_pcm.h"

namespace pitch {

namespace {

constexpr double kMaxNeighbourSpanCents = 85.0;  // neighbours must nearly agree
constexpr double kOctaveToleranceCents = 95.0;
constexpr double kOutlierCents = 260.0;
constexpr float kOutlierMaxConfidence = 0.78f;

double cents(double ratio) {
  return 1200.0 * std::log2(ratio);
}

// Judges every interior frame against the pitches its neighbours had before the
// pass, so a repaired frame never steers the decision for the next one.
void repair_isolated_errors(std::vector<PitchFrame>& frames, const ContourThresholds& thresholds) {
  if (frames.size() < 3) return;
  std::vector<std::optional<PitchHz>> before;
  before.reserve(frames.size());
  for (const PitchFrame& f : frames) before.push_back(f.pitch);

  for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
    if (!before[i - 1] || !before[i] || !before[i + 1]) continue;
    const double a = before[i - 1]->hz(), b = before[i]->hz(), c = before[i + 1]->hz();
    const double span = cents(c / a);
    if (std::fabs(span) > kMaxNeighbourSpanCents) continue;
    const double d = cents(b / a) - span / 2.0;
    const double k = std::round(d / 1200.0);  // halves away from zero
    double repaired;
    if (std::fabs(k) >= 1.0 && std::fabs(d - 1200.0 * k) < kOctaveToleranceCents) {
      repaired = b * std::exp2(-k);
    } else if (std::fabs(d) > kOutlierCents && frames[i].confidence < kOutlierMaxConfidence) {
      repaired = a * std::exp2((span / 2.0) / 1200.0);
    } else {
      continue;
    }
    const float value = static_cast<float>(repaired);
    if (std::isfinite(value) && value > 0.0f && value >= thresholds.min_hz &&
        value <= thresholds.max_hz) {
      frames[i].pitch = PitchHz::from_hz(value);
    }
  }
}

}  // namespace

PitchTrack finish_pitch_track(AnalysisPcm pcm, std::vector<PitchFrame> frames,
                              PitchDetector detector, const ContourThresholds& thresholds) {
  if (thresholds.repair_isolated_errors) repair_isolated_errors(frames, thresholds);
  PitchTrack track;
  track.detector = detector;
  track.source_rate = pcm.source_rate();
  track.analysis_rate = pcm.analysis_rate();
  track.source_frames = pcm.source_frames();
  track.analysis_hop = ANALYSIS_HOP;
  track.frames = std::move(frames);
  return track;  // `pcm` and its samples go here
}

}  // namespace pitch
