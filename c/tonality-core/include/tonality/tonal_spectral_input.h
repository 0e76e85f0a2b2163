#pragma once
// The validated input of the spectral chord path: a song's mono signal, its
// optional side signal ((left - right) / 2), rate and duration. Borrows the samples.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace tonality {

enum class TonalInputErrorKind { NonFiniteDuration, SideLengthMismatch };

struct TonalInputError {
  TonalInputErrorKind kind = TonalInputErrorKind::NonFiniteDuration;
  std::size_t mono_len = 0;  // SideLengthMismatch only
  std::size_t side_len = 0;

  static TonalInputError non_finite_duration() {
    return {TonalInputErrorKind::NonFiniteDuration, 0, 0};
  }
  static TonalInputError side_length_mismatch(std::size_t mono_len, std::size_t side_len) {
    return {TonalInputErrorKind::SideLengthMismatch, mono_len, side_len};
  }
  bool operator==(const TonalInputError&) const = default;
};

std::string error_text(const TonalInputError& e);
std::ostream& operator<<(std::ostream& os, const TonalInputError& e);

class TonalSpectralInput {
 public:
  // Refuses a non-finite duration, and a side signal of another length than a
  // non-empty mono signal when the duration is positive. An empty mono signal or a
  // duration <= 0 is accepted (the analysis then has no frames). [any thread]
  static std::expected<TonalSpectralInput, TonalInputError> create(
      std::span<const float> mono, std::optional<std::span<const float>> side,
      std::uint32_t sample_rate, float duration);

  std::span<const float> mono() const noexcept { return mono_; }
  std::optional<std::span<const float>> side() const noexcept { return side_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }  // Hz
  float duration() const noexcept { return duration_; }                // seconds, finite

 private:
  TonalSpectralInput(std::span<const float> mono, std::optional<std::span<const float>> side,
                     std::uint32_t sample_rate, float duration)
      : mono_(mono), side_(side), sample_rate_(sample_rate), duration_(duration) {}
  std::span<const float> mono_;
  std::optional<std::span<const float>> side_;
  std::uint32_t sample_rate_;
  float duration_;
};

}  // namespace tonality
