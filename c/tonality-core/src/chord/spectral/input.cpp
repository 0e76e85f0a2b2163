/*
 * Checks the spectral input before building it and words the errors, so that creation yields
 * either a checked input or a typed reason.
 */
#include <fmt/format.h>

#include <cmath>

#include "tonality/tonal_spectral_input.h"

namespace tonality {

std::string error_text(const TonalInputError& e) {
  switch (e.kind) {
    case TonalInputErrorKind::NonFiniteDuration:
      return "tonal spectral duration must be finite";
    case TonalInputErrorKind::SideLengthMismatch:
      return fmt::format("tonal spectral side length {} differs from mono length {}", e.side_len,
                         e.mono_len);
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const TonalInputError& e) {
  return os << error_text(e);
}

std::expected<TonalSpectralInput, TonalInputError> TonalSpectralInput::create(
    std::span<const float> mono, std::optional<std::span<const float>> side,
    std::uint32_t sample_rate, float duration) {
  // Tested first, so a non-finite duration is reported even when the side length is wrong too.
  if (!std::isfinite(duration)) return std::unexpected(TonalInputError::non_finite_duration());
  // Lengths are compared only when there is something to analyse: with empty mono or a duration of
  // zero or less, a side of another length is accepted.
  if (!mono.empty() && duration > 0.0f && side && side->size() != mono.size()) {
    return std::unexpected(TonalInputError::side_length_mismatch(mono.size(), side->size()));
  }
  return TonalSpectralInput(mono, side, sample_rate, duration);
}

}  // namespace tonality
