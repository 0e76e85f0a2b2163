/*
 * Builds a note from the pitch frames inside a sample range. The center is either given or the
 * median of the voiced frames, and their distance from it in cents is fitted with a straight line.
 * The slope of that line becomes the drift, and what remains around it gives the modulation and is
 * searched for a periodic vibrato. A glide is considered only when no vibrato was found. The
 * source curve keeps voiced and unvoiced frames alike.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/saturate.h"
#include "notes/note_math.h"
#include "pitch/notes/sequence/note_builder.h"
#include "spectrum/total_order.h"

namespace pitch {

namespace {

// A note shorter than this (about two cycles of a 6 Hz vibrato) never shows a
// vibrato.
constexpr double kMinVibratoSeconds = 0.34;
constexpr double kMinVibratoRmsCents = 8.0;
constexpr double kMinVibratoCorrelation = 0.58;
// The vibrato begins at the first window of one period whose RMS reaches this share of the RMS of
// the whole note.
constexpr double kOnsetShareOfRms = 0.6;

// A voiced frame, with its distance from the note's center in cents.
struct CentsPoint {
  std::uint64_t position = 0;
  double cents = 0.0;
  PitchHz pitch;
};

// The vibrato of a fully voiced note whose frames start at frames[first].
std::optional<Vibrato> find_vibrato(const std::vector<double>& residuals, double rms,
                                    double frame_seconds, const std::vector<PitchFrame>& frames,
                                    std::size_t first) {
  const std::size_t h = residuals.size();
  // A frame length of 0, which build_note passes when the analysis rate is 0, stops here before it
  // is used as a divisor.
  if (rms < kMinVibratoRmsCents || !(frame_seconds > 0.0) ||
      static_cast<double>(h) * frame_seconds < kMinVibratoSeconds) {
    return std::nullopt;
  }
  // Periods of 1/8.5 s to 1/3.5 s, and at least two cycles inside the note.
  const std::size_t min_lag =
      std::max<std::size_t>(base::saturating_ceil<std::size_t>(1.0 / (8.5 * frame_seconds)), 2);
  // With 10 ms frames the lags run from 12 (11.76 rounded up) to 28 (28.57 rounded down); a note
  // of 40 frames lowers the upper end to 20.
  const std::size_t max_lag = std::min<std::size_t>(
      base::saturating_floor<std::size_t>(1.0 / (3.5 * frame_seconds)), h / 2);
  if (min_lag > max_lag) return std::nullopt;
  std::size_t lag = min_lag;
  double best = note_math::autocorrelation<double>(residuals, min_lag, 1e-10);
  for (std::size_t l = min_lag + 1; l <= max_lag; ++l) {
    const double rho = note_math::autocorrelation<double>(residuals, l, 1e-10);
    if (!spectrum::total_order_less(rho, best)) {  // ties go to the longer lag
      best = rho;
      lag = l;
    }
  }
  if (best < kMinVibratoCorrelation) return std::nullopt;

  // Stays 0, the start of the note, if no window is strong enough.
  std::size_t onset = 0;
  for (std::size_t o = 0; o + lag <= h; ++o) {
    double sum = 0.0;
    for (std::size_t k = o; k < o + lag; ++k) sum += residuals[k] * residuals[k];
    if (std::sqrt(sum / static_cast<double>(lag)) >= kOnsetShareOfRms * rms) {
      onset = o;
      break;
    }
  }
  // Residual k belongs to frames[first + k] only because every frame of the note is voiced. The
  // depth is the peak of a sine with this RMS: 20 cents RMS gives about 28.3. A lag of 16 frames
  // of 10 ms gives 6.25 Hz.
  return Vibrato{frames[first + onset].source_position,
                 static_cast<float>(1.0 / (frame_seconds * static_cast<double>(lag))),
                 static_cast<float>(rms * std::numbers::sqrt2)};
}

}  // namespace

// Does not check the range against the source or the neighbours; the sequence edits do that before
// calling.
std::expected<Note, NoteAnalysisError> build_note(const PitchTrack& track, NoteId id,
                                                  std::uint64_t start, std::uint64_t end,
                                                  std::optional<PitchHz> center) {
  const std::vector<PitchFrame>& frames = track.frames;
  const std::size_t first = note_math::frames_before(frames, start);
  // Keeps stop - first from wrapping if end lies before start.
  const std::size_t stop = std::max(first, note_math::frames_before(frames, end));

  std::vector<float> voiced;
  float confidence_sum = 0.0f;
  for (std::size_t k = first; k < stop; ++k) {
    if (!frames[k].pitch) continue;
    voiced.push_back(frames[k].pitch->hz());
    confidence_sum += frames[k].confidence;
  }
  if (!center) {
    if (voiced.empty()) {
      return std::unexpected(NoteAnalysisError::invalid(
          "note range needs voiced analysis or a manually chosen center"));
    }
    // Reordering is harmless, as later code uses only the number of voiced values.
    std::sort(voiced.begin(), voiced.end(),
              [](float a, float b) { return spectrum::total_order_less(a, b); });
    center = PitchHz::from_hz(voiced[voiced.size() / 2]);  // the upper median when even
  }
  // Unvoiced frames count in the divisor but add nothing: three voiced frames of 0.8 out of four
  // give 0.6. No frames at all give 0.
  const std::size_t frame_count = stop - first;
  const float confidence =
      confidence_sum / static_cast<float>(std::max<std::size_t>(frame_count, 1));

  std::vector<CentsPoint> points;
  points.reserve(voiced.size());
  const double centre_hz = center->hz();
  for (std::size_t k = first; k < stop; ++k) {
    if (!frames[k].pitch) continue;
    const PitchHz pitch = *frames[k].pitch;
    points.push_back({frames[k].source_position,
                      1200.0 * std::log2(static_cast<double>(pitch.hz()) / centre_hz), pitch});
  }

  NoteExpression expression;
  const std::size_t h = points.size();
  if (h > 0) {
    // Scales positions to 0..1, so the slope reads as cents from the first voiced frame to the
    // last. A single point gets a span of 1 to avoid dividing by 0.
    const double span = points.back().position > points.front().position
                            ? static_cast<double>(points.back().position - points.front().position)
                            : 1.0;
    std::vector<double> x(h);
    double mx = 0.0, my = 0.0;
    for (std::size_t k = 0; k < h; ++k) {
      x[k] = static_cast<double>(points[k].position - points.front().position) / span;
      mx += x[k];
      my += points[k].cents;
    }
    mx /= static_cast<double>(h);
    my /= static_cast<double>(h);
    double sxx = 0.0, sxy = 0.0;
    for (std::size_t k = 0; k < h; ++k) {
      sxx += (x[k] - mx) * (x[k] - mx);
      sxy += (x[k] - mx) * (points[k].cents - my);
    }
    // One point has no spread in x, hence no slope.
    const double slope = sxx > 1e-9 ? sxy / sxx : 0.0;
    std::vector<double> residuals(h);
    double squares = 0.0;
    for (std::size_t k = 0; k < h; ++k) {
      residuals[k] = points[k].cents - my - (x[k] - mx) * slope;
      squares += residuals[k] * residuals[k];
    }
    const double rms = std::sqrt(squares / static_cast<double>(h));
    expression.drift_cents = static_cast<float>(slope);
    expression.modulation_rms_cents = static_cast<float>(rms);

    // A vibrato is looked for only where the whole note is voiced.
    if (h == frame_count) {
      const double frame_seconds =
          track.analysis_rate == 0
              ? 0.0
              : static_cast<double>(track.analysis_hop) / static_cast<double>(track.analysis_rate);
      expression.vibrato = find_vibrato(residuals, rms, frame_seconds, frames, first);
    }
    // The line must dominate the wobble around it: at a slope of 300 cents the RMS has to stay
    // below 72.
    if (!expression.vibrato && std::fabs(slope) > 120.0 && rms < 0.24 * std::fabs(slope)) {
      expression.glide = Glide{points.front().pitch, points.back().pitch};
    }
  }

  std::vector<PitchPoint> curve;
  curve.reserve(frame_count);
  for (std::size_t k = first; k < stop; ++k) {
    curve.push_back({frames[k].source_position, frames[k].pitch});
  }
  return Note{id,         SampleSpan{start, end}, *center,
              confidence, std::move(curve),       std::move(expression)};
}

}  // namespace pitch
