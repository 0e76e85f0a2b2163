#pragma once
// AppSettings: the user's preferences, stored as "settings.json" and shared by the
// standalone program and the plug-in build.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "tamblin/chord_display.h"
#include "tamblin/language.h"

namespace tamblin {

// Theme texts exactly as stored; the views interpret them.
struct AppearanceSettings {
  std::optional<std::string> appearance;  // "system", "light", "dark"
  std::optional<std::string> accent;      // "blue", "teal", "amber", "graphite"
  friend bool operator==(const AppearanceSettings&, const AppearanceSettings&) = default;
};

// Remembered layout of a window; the engine neither checks nor clamps it.
struct LayoutSettings {
  std::uint16_t timelinePerMille = 0;
  std::uint16_t masterPerMille = 0;
  bool stackedStems = true;
  friend bool operator==(const LayoutSettings&, const LayoutSettings&) = default;
};

struct AppSettings {
  std::uint32_t schemaVersion = 1;  // read and written back unchanged
  AppearanceSettings appearance;
  Language locale = Language::English;
  ChordDisplay chordDisplay = ChordDisplay::Absolute;
  bool followPlayhead = true;
  std::vector<std::string> recentFiles;  // most recent first (kept so by the shell)
  std::optional<LayoutSettings> desktopLayout;
  std::optional<LayoutSettings> pluginLayout;

  // A new record with the caller's locale.
  static AppSettings with_locale(Language locale);

  // Pretty-printed JSON (two-space indent), no final line break; the layouts left
  // out when absent. [any thread]
  std::string to_json() const;
  // The whole file or the reader's error: duplicate keys, wrong types, numbers out
  // of range, unknown "locale" or "chordDisplay" refuse it; unknown keys are skipped.
  // [any thread]
  static std::expected<AppSettings, base::json::JsonError> from_json(std::string_view bytes);

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace tamblin
