#pragma once
// The view model the drum plug-in's views draw: the current score, the analysis
// settings and the playback position, with the small queries the toolbar, lanes,
// menus and canvas run against it. All queries are total. [ui thread]

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "onset/drum_score.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne {

struct BarBeat {
  std::uint64_t bar = 1;  // 1-based
  double beat = 1.0;      // 1-based and fractional, in beats of the denominator
  std::uint8_t beats_per_bar = 4;
  friend bool operator==(const BarBeat&, const BarBeat&) = default;
};

struct DrumSession {
  AnalysisOptions options;
  std::optional<onset::DrumScore> score;
  std::uint64_t playhead = 0;  // ms
  bool playing = false;
  std::uint64_t revision = 1;

  // The score's title unless it is missing or only white space: "Untitled Groove".
  std::string_view display_title() const;
  bool is_ready() const noexcept { return score.has_value(); }
  std::uint64_t timeline_ms() const noexcept { return score ? score->durationMs : 0; }
  // Bar and beat at `time_ms`; bar 1, beat 1.0 of 4 without a score.
  BarBeat bar_beat_at(std::uint64_t time_ms) const noexcept;
  // The pieces of the hits in time_ms - window_ms ..= time_ms, in hit order, each once.
  std::vector<onset::DrumPiece> recent_pieces(std::uint64_t time_ms, std::uint64_t window_ms) const;
};

}  // namespace zephyne
