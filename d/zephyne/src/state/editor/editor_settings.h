#pragma once
// The user's editor settings as the drum editor reads them when a window opens:
// "settings.json" in "orvath-software/zephyne" of the user's configuration folder.
// The plug-in never writes the file. A missing or unreadable file, or one that is
// not an object of the known keys with their value kinds, gives every default.
// [ui thread]

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"

namespace zephyne::editor {

enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };
enum class Accent : std::uint8_t { Orange = 0, Teal = 1, Blue = 2, Graphite = 3 };
enum class PaperStyle : std::uint8_t { MatchTheme = 0, StudioIvory = 1 };

struct EditorSettings {
  Appearance appearance = Appearance::Dark;
  Accent accent = Accent::Orange;
  base::Language locale = base::Language::English;
  bool auto_scroll = true;
  bool show_confidence = true;
  PaperStyle paper = PaperStyle::MatchTheme;
  std::vector<std::string> recent_files;
  // The file was read and parsed: its locale is the user's saved choice.
  bool from_file = false;

  friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

// The settings a JSON text gives; the defaults for anything else.
EditorSettings parse_editor_settings(std::string_view text);

// "<config>/orvath-software/zephyne/settings.json", or none without a home folder.
std::optional<std::filesystem::path> editor_settings_path();

// The file at `path` (the settings path by default), or the defaults.
EditorSettings load_editor_settings(std::optional<std::filesystem::path> path = std::nullopt);

}  // namespace zephyne::editor
