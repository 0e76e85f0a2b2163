/*
 * Turns one buffer of drum audio into a quantized score: the analysis supplies the hits, a tempo
 * is settled, and quantize_phase_aligned() snaps the hits to a grid. Cancellation is checked
 * before and after both steps and wins over whatever they returned, so a cancelled job ends as
 * cancelled, not as a failure or a score. Progress rises through 0.6, 0.84 and 1.0.
 */
#include "zephyne/service/transcription.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"
#include "onset/drum_analysis.h"
#include "zephyne/domain/rhythm.h"

namespace zephyne {
namespace {

// The tempo of a score whose take showed none.
constexpr float kUnknownTempoBpm = static_cast<float>(base::kDefaultTempoBpm);
constexpr onset::TimeSignature kCommonTime{4, 4};
// The fractions reported before the pass, after it and at the end.
constexpr float kPassStartFraction = 0.6f;
constexpr float kPassEndFraction = 0.84f;
constexpr float kDoneFraction = 1.0f;

}  // namespace

std::expected<onset::DrumScore, AnalysisFailure> transcribe_drum_audio(
    const pcm::AudioBuffer& audio, bool /*stem: every input is a stem*/, const std::string& title,
    const AnalysisOptions& options, const pcm::CancelToken& token, const AnalysisProgress& progress,
    const std::optional<KnownClock>& clock) {
  const auto report = [&](float fraction) {
    // The callback may be empty; the job then runs without reports.
    if (progress) progress(fraction);
  };
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  const pcm::AudioBuffer& input = audio;
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  report(kPassStartFraction);

  auto analysis = onset::analyze_drums(input, options.sensitivity);
  if (!analysis) {
    if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
    return std::unexpected(AnalysisFailure{AnalysisFailure::Kind::message,
                                           fmt::format("Drum analysis failed: invalid input: {}",
                                                       onset::error_text(analysis.error()))});
  }
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  // A valid analysis can still hold no hits. That ends here as its own failure, so the quantizer
  // gets at least one hit.
  if (analysis->events.empty()) return std::unexpected(AnalysisFailure::no_onsets());

  report(kPassEndFraction);
  onset::DrumScore score;
  score.title = title;
  // A known clock wins over the detected tempo. The tempo must be set before the snap, which takes
  // its step from the score's beat length: at 120 BPM with 4 steps a beat, 500 / 4 = 125 ms.
  score.tempoBpm = clock                   ? clock->tempo_bpm
                   : analysis->tempo_found ? analysis->tempo_bpm
                                           : kUnknownTempoBpm;
  score.timeSignature = kCommonTime;
  score.durationMs = analysis->duration_ms;
  score.events = std::move(analysis->events);

  // A NaN or infinite strength goes on unclamped; the phase-aligned path reads it as 1.0.
  const float strength = std::isfinite(options.quantizeStrength)
                             ? std::clamp(options.quantizeStrength, 0.0f, 1.0f)
                             : options.quantizeStrength;
  auto snapped = quantize_phase_aligned(score, steps_per_beat(options.quantize_grid()), strength,
                                        clock ? clock->origin_beats : std::nullopt);
  if (!snapped) {
    if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
    return std::unexpected(
        AnalysisFailure{AnalysisFailure::Kind::message, std::move(snapped.error())});
  }
  if (token.is_cancelled()) return std::unexpected(AnalysisFailure::cancelled());
  report(kDoneFraction);
  return std::move(*snapped);
}

}  // namespace zephyne
