#include "domain/rhythm/spelling.h"

#include <algorithm>
#include <array>

namespace zephyne::rhythm {

std::uint32_t note_length(std::uint32_t gap, std::uint32_t s) noexcept {
  const std::uint32_t limited = std::min(std::max<std::uint32_t>(gap, 1), s);
  std::uint32_t length = std::max<std::uint32_t>(s, 1);
  while (length > limited) length /= 2;
  return std::max<std::uint32_t>(length, 1);
}

std::uint8_t beam_count(double beats) noexcept {
  if (beats >= 0.85) return 0;
  if (beats >= 0.42) return 1;
  if (beats >= 0.2) return 2;
  return 3;
}

std::uint32_t beam_group_steps(onset::TimeSignature signature, std::uint32_t s) noexcept {
  constexpr std::uint8_t kCompoundDenominator = 8;
  constexpr std::uint8_t kSmallestCompoundNumerator = 4;
  const bool compound = signature.denominator == kCompoundDenominator &&
                        signature.numerator >= kSmallestCompoundNumerator &&
                        signature.numerator % 3 == 0;
  if (!compound) return s;
  // A dotted beat: one and a half quarter-note beats, rounded half away from zero.
  return std::max<std::uint32_t>((3 * s + 1) / 2, 1);
}

namespace {

RestKind rest_kind(double beats) noexcept {
  if (beats >= 3.5) return RestKind::whole;
  if (beats >= 1.75) return RestKind::half;
  if (beats >= 0.85) return RestKind::quarter;
  if (beats >= 0.42) return RestKind::eighth;
  if (beats >= 0.2) return RestKind::sixteenth;
  return RestKind::thirty_second;
}

}  // namespace

RestSpan next_rest(std::uint32_t a, std::uint32_t e, std::uint32_t s) noexcept {
  const std::array<std::uint32_t, 6> lengths{
      4 * s, 2 * s, s, std::max<std::uint32_t>(s / 2, 1), std::max<std::uint32_t>(s / 4, 1), 1};
  std::uint32_t chosen = 1;
  for (std::uint32_t b : lengths) {
    if (b != 0 && e - a >= b && a % b == 0) {
      chosen = b;
      break;
    }
  }
  const std::uint32_t length = std::max(chosen, s);
  return {a, length, rest_kind(static_cast<double>(length) / std::max<std::uint32_t>(s, 1))};
}

}  // namespace zephyne::rhythm
