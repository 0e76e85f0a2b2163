#pragma once
// Note values of the drum staff from grid distances: how long a chord is written,
// how many beams or flags it takes, how beats group under one beam, and which rest
// fills an empty span. Grid steps count in the bar. [any thread]

#include <cstdint>

#include "onset/drum_score.h"
#include "zephyne/domain/layout.h"

namespace zephyne::rhythm {

// The written length in steps of a chord `gap` steps before the next one: one beat
// halved until it fits the gap (a gap of 0 counts as 1).
std::uint32_t note_length(std::uint32_t gap, std::uint32_t steps_per_beat) noexcept;
// Beams (or flags) of a value in beats: 0 from 0.85, then 1, 2, 3.
std::uint8_t beam_count(double beats) noexcept;
// Steps under one beam: a dotted beat in compound metres over 8, else one beat.
std::uint32_t beam_group_steps(onset::TimeSignature signature,
                               std::uint32_t steps_per_beat) noexcept;

struct RestSpan {
  std::uint32_t start = 0;   // grid step
  std::uint32_t length = 1;  // grid steps
  RestKind kind = RestKind::quarter;
};
// The next rest of the empty span [span_start, span_end): the longest standard value
// that fits and starts on its own multiple, lasting at least one beat.
RestSpan next_rest(std::uint32_t span_start, std::uint32_t span_end,
                   std::uint32_t steps_per_beat) noexcept;

}  // namespace zephyne::rhythm
