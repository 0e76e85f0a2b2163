/*
 * Builds a mix report from a spectrum and its loudness figures, in stages: unusable input returns
 * the default report, usable input fills in the figures as Plain, and tone moves from suggest_tone
 * raise it to Suggested.
 */
#include "nattle/service/report/mix_report.h"

#include <cmath>

namespace nattle {

std::optional<AssistMoves> suggest_tone(const SpectrumAnalysis& frame,
                                        const StyleWeights& weights) noexcept {
  const std::optional<TonalProfile> fingerprint = tonal_fingerprint(band_profile(frame));
  if (!fingerprint) return std::nullopt;
  return assist_moves(frame, fingerprint, estimate_style(*fingerprint, weights));
}

MixReport build_mix_report(std::uint32_t rate, const SpectrumAnalysis& frame, float loudness,
                           float peak, float typical, const StyleWeights& weights) noexcept {
  MixReport report;
  // The comparisons are written so that NaN figures fail them.
  const bool acceptable = rate >= 8000 && rate <= 384000 && levels_above_floor(frame) &&
                          loudness >= -60.0f && loudness <= 30.0f && peak >= -65.0f &&
                          peak <= 36.0f && std::isfinite(frame.correlation);
  if (!acceptable) return report;
  report.profile = band_profile(frame);
  const std::optional<TonalProfile> fingerprint = tonal_fingerprint(report.profile);
  if (!fingerprint) {
    // Clears the profile set above, so a refused report carries no partial data.
    report.profile = {};
    return report;
  }

  report.state = MixReportState::Plain;
  // Failing to get moves is no error: the report stays Plain and keeps its figures.
  if (const std::optional<AssistMoves> moves = suggest_tone(frame, weights)) {
    report.state = MixReportState::Suggested;
    for (std::size_t i = 0; i < 4; ++i) report.style[i] = moves->moves[i];
    report.style[4] = moves->width_move;
  }
  report.rate = rate;
  report.loudness = loudness;
  report.peak = peak;
  // The typical level may not exceed the peak: typical -3 with peak -6 gives -6, as does a NaN.
  report.typical_peak = std::isfinite(typical) && typical <= peak ? typical : peak;
  return report;
}

}  // namespace nattle
