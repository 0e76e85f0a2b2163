#pragma once
// The mix report of a whole analysed track: its averaged spectrum, loudness,
// true peak and typical peak handed to the report builder.

#include <cstdint>

#include "nattle/service/report/mix_report.h"
#include "nattle/service/tracks/track_analysis.h"

namespace nattle {

// [any thread]
MixReport report_from_analysis(const TrackAnalysis& analysis, std::uint32_t rate);

}  // namespace nattle
