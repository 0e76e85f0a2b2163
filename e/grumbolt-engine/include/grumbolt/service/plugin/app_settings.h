#pragma once
// The bass editor's preferences record ("settings.json"). When the file cannot be read
// the editor starts from AppSettings::defaults().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grumbolt {

// How the chord lane names chords.
enum class ChordDisplay : std::uint8_t { Absolute = 0, Degree = 1 };

struct AppSettings {
  std::vector<std::string> recentFiles;
  std::optional<std::string> appearance;  // theme mode text ("system", "light", "dark")
  std::optional<std::string> accent;      // accent colour text ("blue", "teal", ...)
  std::uint32_t schemaVersion = 1;
  ChordDisplay chordDisplay = ChordDisplay::Absolute;
  bool followPlayhead = true;
  bool auditionOnEdit = true;
  bool autoSeparateBass = true;
  // The bass product's language byte: 0 "En", 1 "ZhHans", 2 "ZhHant", 3 "Ja", 4 "Ko",
  // 5 "De", 6 "Es", 7 "Fr", 8 "Pt", 9 "Ru".
  std::uint8_t locale = 0;

  static AppSettings defaults() { return {}; }

  bool operator==(const AppSettings&) const = default;
};

}  // namespace grumbolt
