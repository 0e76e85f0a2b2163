#include "zephyne/service/transcription.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "onset/drum_analysis.h"
#include "zephyne/domain/rhythm.h"

namespace zephyne {

namespace {
// A grid shift closer than this to either end of a step is taken as no shift.
constexpr double kMinPhaseOffsetMs = 6.0;
}  // namespace

std::expected<onset::DrumScore, std::string> quantize_phase_aligned(const onset::DrumScore& score,
                                                                    std::uint8_t subdivisions,
                                                                    float strength) {
  const double s = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 1.0;
  if (subdivisions == 0 || subdivisions > 16 || s == 0.0 || score.events.empty()) {
    auto plain = quantized(score, subdivisions, strength);
    if (!plain) return std::unexpected(std::string(error_text(plain.error())));
    return std::move(*plain);
  }
  const double step = score.ms_per_beat() / static_cast<double>(subdivisions);
  constexpr double kTwoPi = 2.0 * std::numbers::pi;

  double c = 0.0, sn = 0.0;
  for (const onset::DrumScoreEvent& e : score.events) {
    const double angle = kTwoPi * std::fmod(static_cast<double>(e.timestampMs), step) / step;
    const double weight =
        e.piece == onset::DrumPiece::kick || e.piece == onset::DrumPiece::snare ? 2.0 : 1.0;
    c += weight * std::cos(angle);
    sn += weight * std::sin(angle);
  }
  double offset = std::atan2(sn, c) / kTwoPi * step;
  if (offset < 0.0) offset += step;
  if (offset < kMinPhaseOffsetMs || step - offset < kMinPhaseOffsetMs) offset = 0.0;

  onset::DrumScore out = score;
  for (onset::DrumScoreEvent& e : out.events) {
    const double t = static_cast<double>(e.timestampMs);
    const double d = static_cast<double>(e.durationMs);
    const double g = std::max(std::round((t - offset) / step) * step + offset, 0.0);
    e.timestampMs = base::saturating_round<std::uint64_t>(std::max((g - t) * s + t, 0.0));
    const double n = std::max(std::round(d / step), 1.0);
    e.durationMs = base::saturating_round<std::uint64_t>(std::max((n * step - d) * s + d, 1.0));
  }
  out.normalize();
  return out;
}

std::expected<onset::DrumScore, AnalysisFailure> transcribe_drum_audio(
    const pcm::AudioBuffer& audio, bool /*stem: every input is a stem*/, const std::string& title,
    const AnalysisOptions& options, const pcm::CancelToken& token,
    const AnalysisProgress& progress) {
  const auto report = [&](float fraction) {
    if (progress) progress(fraction);
  };
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  const pcm::AudioBuffer& input = audio;
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  report(0.6f);

  auto analysis = onset::analyze_drums(input, options.sensitivity);
  if (!analysis) {
    if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
    return std::unexpected(AnalysisFailure{AnalysisFailure::Kind::message,
                                           fmt::format("Drum analysis failed: invalid input: {}",
                                                       onset::error_text(analysis.error()))});
  }
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  if (analysis->events.empty())
    return std::unexpected(
        AnalysisFailure{AnalysisFailure::Kind::message, std::string(kNoOnsetsText)});

  report(0.84f);
  onset::DrumScore score;
  score.title = title;
  score.tempoBpm = analysis->tempo_found ? analysis->tempo_bpm : 120.0f;
  score.timeSignature = {4, 4};
  score.durationMs = analysis->duration_ms;
  score.events = std::move(analysis->events);

  const float strength = std::isfinite(options.quantizeStrength)
                             ? std::clamp(options.quantizeStrength, 0.0f, 1.0f)
                             : options.quantizeStrength;
  auto snapped = quantize_phase_aligned(score, steps_per_beat(options.quantize_grid()), strength);
  if (!snapped) {
    if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
    return std::unexpected(
        AnalysisFailure{AnalysisFailure::Kind::message, std::move(snapped.error())});
  }
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  report(1.0f);
  return std::move(*snapped);
}

}  // namespace zephyne
