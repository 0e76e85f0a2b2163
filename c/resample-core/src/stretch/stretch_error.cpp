/*
 * Turns stretch errors into text in two forms. error_text gives a full sentence for each kind,
 * while debug_name gives the bare enumerator name, which both stream operators print. Only
 * UnsupportedRatio adds the source span stored in the error, so the other kinds ignore start and
 * end.
 */
#include "resample/stretch_error.h"

#include <charconv>

namespace resample {

namespace {

std::string decimal(std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so the conversion always fits. to_chars writes no
  // terminator, hence the string is built up to r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string error_text(const StretchError& e) {
  switch (e.kind) {
    case StretchErrorKind::InvalidMap:
      return "a time map must start at (0, 0) and increase in at least one coordinate per segment";
    case StretchErrorKind::InvalidMarker:
      return "warp marker index or position is outside the editable map";
    case StretchErrorKind::SampleRate:
      return "WSOLA requires a sample rate between 8000 and 192000 Hz";
    case StretchErrorKind::SourceFormat:
      return "time map source length, prepared sample rate and finite mono/stereo PCM must agree";
    case StretchErrorKind::RenderRange:
      return "requested render range lies outside the time map";
    case StretchErrorKind::UnsupportedRatio:
      // TimeMap::check_ratios fills in start and end from the two markers around the offending
      // segment.
      return "time stretch on source frames " + decimal(e.start) + ".." + decimal(e.end) +
             " exceeds the supported 1/4 to 4 times duration";
    case StretchErrorKind::Capacity:
      return "stretch result exceeds memory or integer position limits";
    case StretchErrorKind::Cancelled:
      return "time stretch cancelled";
  }
  // Reached only by a value outside the listed kinds. Without a default label, compilers can warn
  // when a new kind is not handled here.
  return "unknown time stretch error";
}

std::string_view debug_name(StretchErrorKind kind) noexcept {
  switch (kind) {
    case StretchErrorKind::InvalidMap:
      return "InvalidMap";
    case StretchErrorKind::InvalidMarker:
      return "InvalidMarker";
    case StretchErrorKind::SampleRate:
      return "SampleRate";
    case StretchErrorKind::SourceFormat:
      return "SourceFormat";
    case StretchErrorKind::RenderRange:
      return "RenderRange";
    case StretchErrorKind::UnsupportedRatio:
      return "UnsupportedRatio";
    case StretchErrorKind::Capacity:
      return "Capacity";
    case StretchErrorKind::Cancelled:
      return "Cancelled";
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& os, StretchErrorKind kind) {
  return os << debug_name(kind);
}

std::ostream& operator<<(std::ostream& os, const StretchError& e) {
  os << debug_name(e.kind);
  if (e.kind == StretchErrorKind::UnsupportedRatio)
    os << " { start: " << e.start << ", end: " << e.end << " }";
  return os;
}

}  // namespace resample
