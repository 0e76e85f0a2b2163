#pragma once
// StretchError: the error value of every time-stretch operation (time map edits
// and checks, WSOLA profile, planning, rendering and peak profiles).

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace resample {

// Variant order is fixed; the names are also the debug names.
enum class StretchErrorKind : std::uint8_t {
  InvalidMap,
  InvalidMarker,
  SampleRate,
  SourceFormat,
  RenderRange,
  UnsupportedRatio,
  Capacity,
  Cancelled,
};

// `start` and `end` (source frames of the offending map segment) are meaningful
// for UnsupportedRatio only and are 0 otherwise.
struct StretchError {
  StretchErrorKind kind = StretchErrorKind::InvalidMap;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  constexpr StretchError() = default;
  constexpr StretchError(StretchErrorKind k) noexcept : kind(k) {}  // NOLINT: implicit on purpose
  static constexpr StretchError unsupported_ratio(std::uint64_t start, std::uint64_t end) noexcept {
    StretchError e(StretchErrorKind::UnsupportedRatio);
    e.start = start;
    e.end = end;
    return e;
  }

  friend constexpr bool operator==(const StretchError&, const StretchError&) = default;
};

template <class T>
using StretchResult = std::expected<T, StretchError>;

// Shorthand for returning a failure: `return stretch_failure(StretchErrorKind::Capacity);`
constexpr std::unexpected<StretchError> stretch_failure(StretchError e) noexcept {
  return std::unexpected<StretchError>(e);
}

// The fixed display text; UnsupportedRatio names its two frames in plain decimal.
std::string error_text(const StretchError& e);
std::string_view debug_name(StretchErrorKind kind) noexcept;
std::ostream& operator<<(std::ostream& os, StretchErrorKind kind);
std::ostream& operator<<(std::ostream& os, const StretchError& e);

}  // namespace resample
