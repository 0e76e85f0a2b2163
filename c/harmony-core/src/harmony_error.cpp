/*
 * Turns a HarmonyError into one line of text, a fixed prefix chosen by its kind followed by the
 * carried value. The stream operator goes through the same function, so printed and formatted
 * errors read alike.
 */
#include "harmony/harmony_error.h"

#include <fmt/format.h>

namespace harmony {

std::string error_text(const HarmonyError& e) {
  // Stays empty for a kind outside the enumerators, which would give ": value".
  const char* prefix = "";
  switch (e.kind) {
    case HarmonyErrorKind::InvalidRoot:
      prefix = "invalid root";
      break;
    case HarmonyErrorKind::InvalidChordName:
      prefix = "invalid chord name";
      break;
    case HarmonyErrorKind::UnsupportedChordQuality:
      prefix = "unsupported chord quality";
      break;
    case HarmonyErrorKind::InvalidDegree:
      prefix = "invalid degree";
      break;
    case HarmonyErrorKind::InvalidScale:
      prefix = "invalid scale";
      break;
    case HarmonyErrorKind::InvalidPitch:
      prefix = "invalid pitch";
      break;
    case HarmonyErrorKind::InvalidTargets:
      prefix = "invalid melody targets";
      break;
  }
  return fmt::format("{}: {}", prefix, e.value);
}

std::ostream& operator<<(std::ostream& os, const HarmonyError& e) {
  return os << error_text(e);
}

}  // namespace harmony
