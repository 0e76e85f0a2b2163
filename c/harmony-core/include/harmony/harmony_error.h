#pragma once
// The error of the harmony core's note, key, scale and chord functions. Every kind
// carries the offending value as text (numbers written in decimal).

#include <ostream>
#include <string>

namespace harmony {

enum class HarmonyErrorKind {
  InvalidRoot,
  InvalidChordName,
  UnsupportedChordQuality,
  InvalidDegree,
  InvalidScale,
  InvalidPitch,
  InvalidTargets,
};

struct HarmonyError {
  HarmonyErrorKind kind = HarmonyErrorKind::InvalidRoot;
  std::string value;

  static HarmonyError invalid_root(std::string text) {
    return {HarmonyErrorKind::InvalidRoot, std::move(text)};
  }
  static HarmonyError invalid_chord_name(std::string text) {
    return {HarmonyErrorKind::InvalidChordName, std::move(text)};
  }
  static HarmonyError unsupported_chord_quality(std::string text) {
    return {HarmonyErrorKind::UnsupportedChordQuality, std::move(text)};
  }
  static HarmonyError invalid_scale(std::string text) {
    return {HarmonyErrorKind::InvalidScale, std::move(text)};
  }
  static HarmonyError invalid_pitch(std::string text) {
    return {HarmonyErrorKind::InvalidPitch, std::move(text)};
  }
  static HarmonyError invalid_targets(std::string text) {
    return {HarmonyErrorKind::InvalidTargets, std::move(text)};
  }
  bool operator==(const HarmonyError&) const = default;
};

// "invalid root: {}", "invalid chord name: {}", ... with the carried value.
std::string error_text(const HarmonyError& e);
std::ostream& operator<<(std::ostream& os, const HarmonyError& e);

}  // namespace harmony
