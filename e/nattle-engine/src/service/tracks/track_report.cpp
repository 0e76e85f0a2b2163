/*
 * Builds a mix report for a whole track by packing its averages into one SpectrumAnalysis, as if
 * they came from a single window.
 */
#include "nattle/service/tracks/track_report.h"

namespace nattle {

MixReport report_from_analysis(const TrackAnalysis& analysis, std::uint32_t rate) {
  SpectrumAnalysis frame;
  frame.bands = analysis.bands;
  frame.tonal = analysis.range_levels;
  frame.curve = analysis.spectrum;
  frame.correlation = analysis.correlation;
  return build_mix_report(rate, frame, analysis.integrated_loudness, analysis.true_peak,
                          analysis.typical_peak);
}

}  // namespace nattle
