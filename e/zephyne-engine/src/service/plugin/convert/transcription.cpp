#include "zephyne/service/transcription.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "onset/drum_analysis.h"
#include "zephyne/domain/rhythm.h"

namespace zephyne {

namespace {
// A grid shift closer than this to either end of a step is taken as no shift.
constexpr double kMinPhaseOffsetMs = 6.0;
// How far the hits must agree on their phase (the length of their weighted mean
// phase vector, 0 = spread evenly round the step, 1 = all at one phase) before the
// grid follows it. Hits spread over the step have a mean phase that points where
// no hit is: shifting the grid there moves every hit, downbeats included. Phases
// drawn at random give about 1 / sqrt(hits) (0.18 for 30); a groove whose tempo
// reads 0.3 % slow drifts by a third of a 1/16 step over eight bars and still
// scores 0.46; triplets on a straight grid score under 0.2.
constexpr double kMinPhaseAgreement = 0.3;
// How much better the hits must agree on the triplet twin of a straight grid for
// the twin to be used.
constexpr double kTripletMargin = 0.05;

struct GridPhase {
  double offset_ms = 0.0;  // 0..step
  double agreement = 0.0;  // 0..1
};

// The hits' weighted mean phase on a grid of `step` ms: kicks and snares count
// twice.
GridPhase grid_phase(const onset::DrumScore& score, double step) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  double c = 0.0, sn = 0.0, total = 0.0;
  for (const onset::DrumScoreEvent& e : score.events) {
    const double angle = kTwoPi * std::fmod(static_cast<double>(e.timestampMs), step) / step;
    const double weight =
        e.piece == onset::DrumPiece::kick || e.piece == onset::DrumPiece::snare ? 2.0 : 1.0;
    c += weight * std::cos(angle);
    sn += weight * std::sin(angle);
    total += weight;
  }
  GridPhase phase;
  phase.offset_ms = std::atan2(sn, c) / kTwoPi * step;
  if (phase.offset_ms < 0.0) phase.offset_ms += step;
  phase.agreement = total > 0.0 ? std::hypot(c, sn) / total : 0.0;
  return phase;
}

// The triplet grid beside a straight one (1/8 -> 1/8T, 1/16 -> 1/16T, 1/32 -> 12
// a beat), or 0 when there is none.
unsigned triplet_twin(unsigned subdivisions) {
  return subdivisions >= 2 && std::has_single_bit(subdivisions) && subdivisions * 3 / 2 <= 16
             ? subdivisions * 3 / 2
             : 0;
}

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
  const double beat = score.ms_per_beat();
  double step = beat / static_cast<double>(subdivisions);
  GridPhase phase = grid_phase(score, step);
  // Triplets on a straight grid fall a third and two thirds of a step apart: the
  // grid would fold two of them onto one line. When the hits sit on the triplet
  // twin of the user's grid, that is the grid they are written on.
  if (const unsigned twin = triplet_twin(subdivisions); twin != 0) {
    const double twin_step = beat / static_cast<double>(twin);
    const GridPhase twin_phase = grid_phase(score, twin_step);
    if (twin_phase.agreement > phase.agreement + kTripletMargin) {
      step = twin_step;
      phase = twin_phase;
    }
  }
  double offset = phase.agreement >= kMinPhaseAgreement ? phase.offset_ms : 0.0;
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
