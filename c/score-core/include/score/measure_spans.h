#pragma once
// Where the measures of a timeline lie on a project tick axis of a given PPQ.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "score/timeline.h"

namespace score {

struct ScoreMeasureSpan {
  std::string number;
  std::size_t index = 0;
  std::size_t measure_index = 0;   // the same index
  std::uint64_t start = 0;         // ticks at the requested PPQ
  std::uint64_t end = 0;           // exclusive
  std::uint64_t quarters_num = 0;  // length in quarter notes as num/den
  std::uint64_t quarters_den = 1;
  std::uint8_t beats = 0;
  std::uint8_t beat_type = 0;
  std::optional<std::uint64_t> header_value;
  bool operator==(const ScoreMeasureSpan&) const = default;
};

// The length of measure `index` in quarter notes as (numerator, denominator):
// the longest content over the parts, else the first signature, else (0, 1).
std::pair<std::uint64_t, std::uint64_t> measure_length(const std::vector<ScorePart>& parts,
                                                       std::size_t index, std::uint64_t ppq);

// The measures laid end to end from tick 0; as many spans as the shortest part
// has measures. The PPQ is clamped to 1..=32767.
std::vector<ScoreMeasureSpan> measure_spans(const ScoreTimeline& timeline, std::uint64_t ppq);

}  // namespace score
