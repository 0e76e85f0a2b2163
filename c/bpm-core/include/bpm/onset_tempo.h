#pragma once
// Tempo from the audio of a drum take: the autocorrelation of the rising part of
// a frame-level envelope, searched between 60 and 200 BPM. [worker]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bpm {

struct OnsetTempoEstimate {
  float bpm = 0;
  float confidence = 0;  // 0..1
};

// The novelty values (one per 512-sample hop of 1024-sample level frames) and the
// searched lag range for `sample_count` samples at `sample_rate`; no range when
// the take is too short for the slowest lag it could hold (last_lag < first_lag).
struct OnsetTempoSearch {
  std::size_t novelty_count = 0;
  std::size_t first_lag = 1;
  std::size_t last_lag = 0;
  bool searchable() const noexcept { return last_lag >= first_lag; }
};
OnsetTempoSearch onset_tempo_search(std::size_t sample_count, std::uint32_t sample_rate);

// The estimate, or none for silence, a take too short, or a rate of 0.
std::optional<OnsetTempoEstimate> estimate_onset_tempo(std::span<const float> samples,
                                                       std::uint32_t sample_rate);

}  // namespace bpm
