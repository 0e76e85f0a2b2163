#pragma once
// Tempo and a uniform beat grid of a decoded song, from at most 60 s of it at no
// more than 24 kHz, so the cost is bounded whatever the song's length and rate.

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <vector>

#include "bpm/tempo_candidate.h"
#include "pcm/audio_buffer.h"

namespace bpm::responsive {

struct BeatMark {
  std::uint64_t index = 0;
  float time = 0.0f;  // seconds from the start of the song
  float confidence = 0.0f;
  bool operator==(const BeatMark&) const = default;
};

struct TempoAnalysis {
  std::vector<BeatMark> beats;
  std::string algorithm;  // "responsive-tempogram-v1"
  std::string grid;       // "responsive_uniform_grid"
  std::string mode;       // "metrical_correction" or "bounded_interactive_analysis"
  std::vector<TempoCandidate> candidates;
  float beat_period = 0.0f;  // seconds, 60 / bpm, 0 when bpm is not positive
  float first_beat = 0.0f;   // the grid starts at the song's start
  float regularity = 1.0f;   // a generated grid is perfectly regular
  bool repaired = true;      // the grid is generated, not detected
  bool monotonic = true;
  float bpm = 0.0f;
  float confidence = 0.0f;  // 0 .. 1
};

// Shown as "analysis failed: {text}".
struct TempoAnalysisError {
  std::string text;
  bool operator==(const TempoAnalysisError&) const = default;
};
std::string error_text(const TempoAnalysisError& e);
std::ostream& operator<<(std::ostream& os, const TempoAnalysisError& e);

struct BpmRange {
  float min_bpm = 70.0f;
  float max_bpm = 180.0f;
};

// Refuses rates outside 8000 .. 192000 Hz, empty, too short and flat audio. [worker]
std::expected<TempoAnalysis, TempoAnalysisError> analyze_tempo(const pcm::AudioBuffer& audio,
                                                               BpmRange preferred_bpm_range);

}  // namespace bpm::responsive
