/*
 * Estimates pitch frame by frame with a YIN estimator, needing no model. Once the thresholds are
 * validated and the analysis samples prepared, the loop centres a window on each frame, asks for a
 * frequency, scores it with a separate self-similarity measure and passes both to
 * build_pitch_frame. Window size, estimator and clarity limit are derived once from the thresholds
 * and reused throughout. finish_pitch_track then assembles the track and, if asked, repairs
 * isolated errors.
 */
#include "pitch/contour/yin_detector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/saturate.h"
#include "contour/detect_guard.h"
#include "pitch/contour/analysis_pcm.h"
#include "pitch/contour/yin_estimator.h"

namespace pitch {

namespace {

constexpr std::size_t kMinWindow = 512;
constexpr float kPowerThreshold = 0.01f;
constexpr std::uint64_t kProgressStride = 64;

std::expected<PitchTrack, PitchAnalysisError> detect_yin(const pcm::AudioBuffer& source,
                                                         const ContourThresholds& thresholds,
                                                         const pcm::CancelToken& cancel,
                                                         const PitchProgress& progress) {
  if (auto ok = thresholds.validate(); !ok) return std::unexpected(std::move(ok.error()));
  if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
  auto prepared = prepare_analysis_pcm(source);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const std::span<const float> signal = prepared->samples();
  const std::uint64_t n = signal.size();
  const std::uint64_t frames_total = prepared->frame_count();

  const std::size_t v = yin_window_size(thresholds.min_hz);
  const std::size_t half = v / 2;
  // The confidence threshold also steers the estimator, but within limits: a setting of 0.2
  // searches with 0.6, and 1.0 with 0.95.
  const float clarity = std::clamp(thresholds.confidence_threshold, 0.6f, 0.95f);
  std::vector<PitchFrame> frames;
  frames.reserve(frames_total);
  std::vector<float> window(v);
  YinEstimator estimator(v, half);
  if (progress) progress(0, frames_total);

  for (std::uint64_t k = 0; k < frames_total; ++k) {
    if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
    // The window covers [c - v/2, c + v/2), zeros where it reaches past the signal.
    const std::uint64_t c = k * ANALYSIS_HOP;
    // Positions are unsigned, so c - half would wrap for early frames. With half = 512 and c = 256
    // in a long signal, samples 0 to 767 are copied to window index 256 onwards, and the 256 zeros
    // before them keep the frame centred.
    const std::uint64_t first = c > half ? c - half : 0;
    const std::uint64_t last = std::min<std::uint64_t>(c + half, n);
    const std::uint64_t offset = c < half ? half - c : 0;
    std::fill(window.begin(), window.end(), 0.0f);
    if (first < last) {
      std::copy(signal.begin() + first, signal.begin() + last, window.begin() + offset);
    }

    std::optional<double> raw_pitch;
    float raw_confidence = 0.0f;
    // Without an estimate the pitch stays empty and the confidence zero, yet a frame is still
    // built, so frame numbers keep matching hop positions.
    if (auto estimate = yin_estimate(estimator, window, v, ANALYSIS_RATE, thresholds.min_hz,
                                     thresholds.max_hz, kPowerThreshold, clarity)) {
      raw_pitch = estimate->frequency_hz;
      raw_confidence = yin_self_similarity(window, estimate->frequency_hz);
    }
    auto frame = build_pitch_frame(*prepared, k, raw_pitch, raw_confidence, thresholds);
    if (!frame) return std::unexpected(std::move(frame.error()));
    frames.push_back(std::move(*frame));
    // Reports every 64 frames and once more at the last one, so 100 frames give reports at 64 and
    // 100.
    if (progress && (k + 1 == frames_total || (k + 1) % kProgressStride == 0)) {
      progress(k + 1, frames_total);
    }
  }
  if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
  return finish_pitch_track(std::move(*prepared), std::move(frames), PitchDetector::Yin,
                            thresholds);
}

}  // namespace

std::size_t yin_window_size(float min_hz) noexcept {
  // A lower min_hz needs a longer window: 50 Hz gives 960, rounded up to 1024; 16 Hz gives 3000,
  // rounded up to 4096; 100 Hz gives 480, which becomes the minimum of 512.
  const auto u = base::saturating_ceil<std::uint64_t>(48000.0f / min_hz);
  if (u < 2) return kMinWindow;
  // Valid thresholds keep u at or below 3000; anything larger is capped before
  // rounding up so that the power of two exists.
  const std::uint64_t capped = std::min<std::uint64_t>(u, std::uint64_t{1} << 62);
  return std::max<std::size_t>(std::bit_ceil(capped), kMinWindow);
}

// Compares the window with itself shifted by one period: the squared differences are divided by
// the summed energy of both and taken from 1. An exact repeat scores 1; an exact inversion would
// give -1 and is clamped to 0.
float yin_self_similarity(std::span<const float> x, float frequency_hz) noexcept {
  const double period = static_cast<double>(ANALYSIS_RATE) / static_cast<double>(frequency_hz);
  // A zero, negative or NaN frequency ends here, as its period is infinite, negative or NaN.
  if (!(period >= 0.0) || !std::isfinite(period)) return 0.0f;
  const double whole = std::floor(period);
  const double t = period - std::trunc(period);
  const std::size_t v = x.size();
  double diff = 0.0, energy = 0.0;
  // Compared as doubles before the cast below, since converting a value too large for size_t is
  // undefined.
  if (whole + 2.0 <= static_cast<double>(v)) {
    const auto i = static_cast<std::size_t>(whole);
    for (std::size_t j = 0; j + i + 2 <= v; ++j) {
      const double a = x[j + i], b = x[j + i + 1];
      // Periods are seldom whole, so the shifted sample is interpolated: a period of 53.25 reads
      // offsets 53 and 54 and goes a quarter of the way between them. This is why the loop stops
      // two short of the window's end.
      const double s = a + (b - a) * t;
      const double xj = x[j];
      diff += (xj - s) * (xj - s);
      energy += xj * xj + s * s;
    }
  }
  const double similarity = 1.0 - diff / std::max(energy, 2.220446049250313e-16);
  return static_cast<float>(std::clamp(similarity, 0.0, 1.0));
}

std::expected<PitchTrack, PitchAnalysisError> YinDetector::detect(
    const pcm::AudioBuffer& source, ContourThresholds thresholds, const pcm::CancelToken& cancel,
    const PitchProgress& progress) const {
  return detail::guard_detect([&] { return detect_yin(source, thresholds, cancel, progress); });
}

}  // namespace pitch
