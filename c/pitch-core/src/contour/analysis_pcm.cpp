/*
 * Prepares a recording for pitch detection and turns each raw detector result into a checked
 * frame. prepare_analysis_pcm yields mono samples at the analysis rate, borrowed from the source
 * when they already have that form and otherwise converted and owned. build_pitch_frame then
 * measures peak and level around the frame's position in those samples and decides whether the
 * frame is voiced. The source's rate and length travel with the samples so that positions can be
 * mapped back to the recording.
 */
#include "pitch/contour/analysis_pcm.h"

#include <algorithm>
#include <cmath>

#include "resample/convert.h"

namespace pitch {

namespace {

constexpr std::uint64_t kPeakWindow = 256;  // samples from the frame position
constexpr std::uint64_t kLevelHalf = 256;   // samples either side of it
constexpr double kLevelDivisor = 512.0;     // also where the window is cut short
constexpr float kSilencePeak = 0.001f;
constexpr double kLevelFloor = 1e-7;
constexpr float kEmptyLevel = -140.0f;

}  // namespace

// Stores a view without copying: the samples must outlive the result and stay in place.
AnalysisPcm AnalysisPcm::borrowed(std::span<const float> samples, std::uint64_t source_frames,
                                  std::uint32_t source_rate) {
  AnalysisPcm pcm;
  pcm.view_ = samples;
  pcm.borrowed_ = true;
  pcm.source_frames_ = source_frames;
  pcm.source_rate_ = source_rate;
  return pcm;
}

AnalysisPcm AnalysisPcm::owned(std::vector<float> samples, std::uint64_t source_frames,
                               std::uint32_t source_rate) {
  AnalysisPcm pcm;
  pcm.owned_ = std::move(samples);
  pcm.source_frames_ = source_frames;
  pcm.source_rate_ = source_rate;
  return pcm;
}

// Counts whole hops, but a recording shorter than one hop still gets one frame.
std::uint64_t AnalysisPcm::frame_count() const noexcept {
  const std::uint64_t n = samples().size();
  return n < ANALYSIS_HOP ? 1 : n / ANALYSIS_HOP;
}

std::expected<AnalysisPcm, PitchAnalysisError> prepare_analysis_pcm(
    const pcm::AudioBuffer& source) {
  if (!source.validate()) {
    return std::unexpected(PitchAnalysisError::invalid_input(
        "expected finite mono or stereo PCM with complete frames"));
  }
  if (source.samples.empty() || source.sample_rate < 8000 || source.sample_rate > 192000) {
    return std::unexpected(
        PitchAnalysisError::invalid_input("expected nonempty audio at 8000 to 192000 Hz"));
  }
  const std::uint64_t channels = source.channels();
  const std::uint64_t source_frames = channels == 0 ? 0 : source.samples.size() / channels;

  // The result points into source.samples here, so the caller must keep `source` alive and
  // unchanged while using it. Stereo at the analysis rate takes the converting path below.
  if (source.layout.is_mono() && source.sample_rate == ANALYSIS_RATE) {
    return AnalysisPcm::borrowed(source.samples, source_frames, source.sample_rate);
  }
  std::vector<float> samples;
  {
    // The intermediate mono copy is released at the end of this scope, converted or not.
    const pcm::AudioBuffer mono = source.to_mono();
    auto converted = resample::convert_rate(mono, ANALYSIS_RATE);
    if (!converted) return std::unexpected(PitchAnalysisError::resample_failed(converted.error()));
    samples = std::move(converted->samples);
  }
  if (samples.empty() ||
      !std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); })) {
    return std::unexpected(
        PitchAnalysisError::invalid_input("no finite analysis PCM after rate conversion"));
  }
  // The length and rate are those of the source before conversion, not of the samples handed over.
  return AnalysisPcm::owned(std::move(samples), source_frames, source.sample_rate);
}

std::expected<PitchFrame, PitchAnalysisError> build_pitch_frame(
    const AnalysisPcm& pcm, std::uint64_t index, std::optional<double> raw_pitch_hz,
    float raw_confidence, const ContourThresholds& thresholds) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(raw_confidence >= 0.0f && raw_confidence <= 1.0f)) {
    return std::unexpected(PitchAnalysisError::inference("nonfinite or invalid confidence"));
  }
  std::optional<float> candidate;
  if (raw_pitch_hz) {
    // Above 2^-150 the nearest float is positive.
    const float f = static_cast<float>(*raw_pitch_hz);
    // The finite test refuses NaN and doubles too large for a float; the bound refuses zero,
    // negatives and values that would round to 0.
    if (!(std::isfinite(f) && *raw_pitch_hz > 0x1p-150)) {
      return std::unexpected(PitchAnalysisError::inference("detector returned an invalid pitch"));
    }
    candidate = f;
  }

  const std::span<const float> x = pcm.samples();
  const std::uint64_t n = x.size();
  const std::uint64_t p = index * ANALYSIS_HOP;

  float peak = 0.0f;
  // Clipped to the samples; a frame starting at or past the end keeps a peak of 0 and so counts as
  // silent.
  for (std::uint64_t i = p, end = std::min(p + kPeakWindow, n); i < end; ++i) {
    peak = std::max(peak, std::fabs(x[i]));
  }
  // The comparison comes first because the unsigned subtraction would wrap near the start.
  const std::uint64_t level_start = p > kLevelHalf ? p - kLevelHalf : 0;
  const std::uint64_t level_end = std::min(p + kLevelHalf, n);
  float level = kEmptyLevel;
  if (level_start < level_end) {
    double sum = 0.0;
    for (std::uint64_t i = level_start; i < level_end; ++i) {
      const double s = x[i];
      sum += s * s;
    }
    // The divisor stays 512 even for a clipped window, so levels drop at the edges: at frame 0,
    // 256 samples of amplitude 1.0 give sqrt(256 / 512), about -3 dBFS. The floor of 1e-7 equals
    // -140 dBFS, the same value an empty window gets.
    level = static_cast<float>(20.0 *
                               std::log10(std::max(std::sqrt(sum / kLevelDivisor), kLevelFloor)));
  }
  const bool silent = peak < kSilencePeak;
  // Silence overrides the detector's confidence, while the raw value is kept in the frame.
  const float confidence = silent ? 0.0f : raw_confidence;
  // The frequency bounds are inclusive. Failing one of these tests is no error: the frame is still
  // returned, without a pitch but with its raw pitch.
  const bool voiced =
      candidate && *candidate >= thresholds.min_hz && *candidate <= thresholds.max_hz && !silent &&
      confidence >= thresholds.confidence_threshold && level >= thresholds.min_level_dbfs;

  const auto source_position = source_position_of(p, pcm.source_rate(), pcm.analysis_rate());
  // Mapping the position back to the source rate can leave the range of the clock, which fails the
  // frame.
  if (!source_position) {
    return std::unexpected(PitchAnalysisError::invalid_input("source timestamp overflow"));
  }

  PitchFrame frame;
  frame.analysis_position = p;
  frame.source_position = *source_position;
  frame.raw_pitch_hz = raw_pitch_hz;
  frame.raw_confidence = raw_confidence;
  frame.confidence = confidence;
  if (voiced) frame.pitch = PitchHz::from_hz(*candidate);
  frame.level_dbfs = level;
  return frame;
}

}  // namespace pitch
