#pragma once
// The bass editor's per-user preferences, "settings.json" under the user's
// configuration folder: read once when an editor is created and never written. The
// editor takes the theme and the language from it; the other keys are checked like
// these, so a wrong value anywhere makes the whole file unusable, but their values are
// not used. Every failure (no folder, no file, unreadable, malformed) gives the
// defaults and nothing is shown.
//
// [ui thread] load_editor_settings reads the disk; the rest is pure [any thread].

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "grumbolt/service/plugin/app_settings.h"
#include "ostrel/theme/theme.h"
#include "views/shell/catalog.h"

namespace grumbolt {

// $XDG_CONFIG_HOME (else ~/.config) / "orvath-software" / "grumbolt" / "settings.json";
// nothing without a home folder.
std::optional<std::filesystem::path> settings_file_path();

// The record in `bytes`: an object (or an array of the values in key order), no key
// twice, no trailing text, names matched exactly; unknown keys are ignored.
std::expected<AppSettings, base::json::JsonError> parse_app_settings(std::string_view bytes);

// The file's record, or nothing when there is no path, no file, it cannot be read or it
// does not parse (the cases are not told apart).
std::optional<AppSettings> load_editor_settings();

// The kit theme of the stored texts, after trimming white space and lower-casing ASCII:
// "system" / "light" / anything else (absent included) Dark; "blue" / "amber" or
// "orange" / "graphite" / anything else Teal. Comfortable density on, motion not
// reduced.
ostrel::ThemeSettings parse_theme_preference(std::optional<std::string_view> appearance,
                                             std::optional<std::string_view> accent);

// What an editor keeps of the file.
struct EditorPreferences {
  ostrel::ThemeSettings theme_prefs;
  Locale language = Locale::En;
  bool settings_loaded = false;  // the file was read and parsed
};
EditorPreferences editor_preferences(const std::optional<AppSettings>& settings);

// The language of an editor's first frame: the stored locale when the file was read,
// else the kit's language for the context (Traditional or Simplified Chinese, every
// other language English).
Locale starting_language(const EditorPreferences& preferences, base::Language kit_language);

}  // namespace grumbolt
