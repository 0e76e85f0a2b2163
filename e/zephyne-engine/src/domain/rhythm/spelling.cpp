#include "domain/rhythm/spelling.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zephyne::rhythm {

namespace {

// The shortest lengths in beats still written as a quarter, an eighth and a
// sixteenth; anything shorter is a thirty-second. Note values and rests share them.
constexpr std::array<double, 3> kShortValueFloors{0.85, 0.42, 0.2};

// How many halvings below a quarter a length in beats is written: 0 for a quarter
// or longer, 3 for a thirty-second (also for NaN).
std::uint8_t halvings_below_quarter(double beats) noexcept {
  std::uint8_t halvings = 0;
  for (const double floor : kShortValueFloors) {
    if (beats >= floor) return halvings;
    ++halvings;
  }
  return halvings;
}

RestKind rest_kind(double beats) noexcept {
  if (beats >= 3.5) return RestKind::whole;
  if (beats >= 1.75) return RestKind::half;
  return static_cast<RestKind>(std::to_underlying(RestKind::quarter) +
                               halvings_below_quarter(beats));
}

}  // namespace

std::uint32_t note_length(std::uint32_t gap, std::uint32_t steps_per_beat) noexcept {
  const std::uint32_t limited = std::min(std::max<std::uint32_t>(gap, 1), steps_per_beat);
  std::uint32_t length = std::max<std::uint32_t>(steps_per_beat, 1);
  while (length > limited) length /= 2;
  return std::max<std::uint32_t>(length, 1);
}

// One beam per halving below a quarter.
std::uint8_t beam_count(double beats) noexcept {
  return halvings_below_quarter(beats);
}

std::uint32_t beam_group_steps(onset::TimeSignature signature,
                               std::uint32_t steps_per_beat) noexcept {
  constexpr std::uint8_t kCompoundDenominator = 8;
  constexpr std::uint8_t kSmallestCompoundNumerator = 4;
  const bool compound = signature.denominator == kCompoundDenominator &&
                        signature.numerator >= kSmallestCompoundNumerator &&
                        signature.numerator % 3 == 0;
  if (!compound) return steps_per_beat;
  // A dotted beat: one and a half quarter-note beats, rounded half away from zero.
  return std::max<std::uint32_t>((3 * steps_per_beat + 1) / 2, 1);
}

RestSpan next_rest(std::uint32_t span_start, std::uint32_t span_end,
                   std::uint32_t steps_per_beat) noexcept {
  const std::array<std::uint32_t, 6> candidate_lengths{
      4 * steps_per_beat,
      2 * steps_per_beat,
      steps_per_beat,
      std::max<std::uint32_t>(steps_per_beat / 2, 1),
      std::max<std::uint32_t>(steps_per_beat / 4, 1),
      1};
  std::uint32_t chosen = 1;
  for (const std::uint32_t candidate : candidate_lengths) {
    if (candidate != 0 && span_end - span_start >= candidate && span_start % candidate == 0) {
      chosen = candidate;
      break;
    }
  }
  const std::uint32_t length = std::max(chosen, steps_per_beat);
  return {span_start, length,
          rest_kind(static_cast<double>(length) / std::max<std::uint32_t>(steps_per_beat, 1))};
}

}  // namespace zephyne::rhythm
