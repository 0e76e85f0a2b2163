// The preferences file: where it lives, its strict reading and the theme and language
// the editor takes from it.

#include "views/shell/preferences.h"

#include "base/ascii.h"
#include "base/read_file.h"
#include "base/user_dirs.h"
#include "base/utf8.h"

namespace grumbolt {
namespace json = base::json;
namespace {

using Error = json::JsonError;

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

// Names outside this list are skipped, so a file holding further settings still reads.
constexpr std::string_view kSettingsFields[] = {
    "schemaVersion",  "appearance",     "locale",           "chordDisplay",
    "followPlayhead", "auditionOnEdit", "autoSeparateBass", "recentFiles"};
constexpr json::RecordShape kSettingsShape{"AppSettings", kSettingsFields,
                                           json::UnknownFields::Skip, true, 0};

constexpr std::string_view kAppearanceFields[] = {"appearance", "accent"};
constexpr json::RecordShape kAppearanceShape{"AppearanceSettings", kAppearanceFields,
                                             json::UnknownFields::Skip, true, 0};

// The position found here is cast straight to ChordDisplay, so the order must match that enum's
// values.
constexpr std::string_view kChordDisplayNames[] = {"absolute", "degree"};

// Both words are stored as written. An unknown theme or accent name is therefore no error here;
// parse_theme_preference gives it a default later.
std::expected<void, Error> read_appearance(const json::Value& v, AppSettings& s) {
  auto r = json::RecordReader::open(v, kAppearanceShape);
  if (!r) return std::unexpected(std::move(r.error()));
  BASE_JSON_READ(s.appearance, r->get_optional<std::string>("appearance"));
  BASE_JSON_READ(s.accent, r->get_optional<std::string>("accent"));
  return {};
}

}  // namespace

// Only builds the path and touches no file; the result is empty when no base directory is found.
std::optional<std::filesystem::path> settings_file_path() {
  auto base = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / "orvath-software" / "grumbolt" / "settings.json";
}

// Reading is all or nothing: the first bad field returns its error and the partly filled record is
// dropped. An absent locale, chord display or recent list keeps the record's initial value.
std::expected<AppSettings, Error> parse_app_settings(std::string_view bytes) {
  auto document = json::parse(bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  auto opened = json::RecordReader::open(*document, kSettingsShape);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const json::RecordReader& r = *opened;
  AppSettings s;
  BASE_JSON_READ(s.schemaVersion, r.get_present_or<std::uint32_t>("schemaVersion", 1));
  if (const json::Value* v = r.find("appearance")) {
    auto read = read_appearance(*v, s);
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (const json::Value* v = r.find("locale")) {
    // The index in locale_names is kept as a byte, which editor_preferences later turns back with
    // locale_from_byte, so the two must agree on order.
    auto index = json::read_unit_variant(*v, locale_names());
    if (!index) return std::unexpected(std::move(index.error()));
    s.locale = static_cast<std::uint8_t>(*index);
  }
  if (const json::Value* v = r.find("chordDisplay")) {
    auto index = json::read_unit_variant(*v, kChordDisplayNames);
    if (!index) return std::unexpected(std::move(index.error()));
    s.chordDisplay = static_cast<ChordDisplay>(*index);
  }
  BASE_JSON_READ(s.followPlayhead, r.get_present_or<bool>("followPlayhead", true));
  BASE_JSON_READ(s.auditionOnEdit, r.get_present_or<bool>("auditionOnEdit", true));
  BASE_JSON_READ(s.autoSeparateBass, r.get_present_or<bool>("autoSeparateBass", true));
  if (const json::Value* v = r.find("recentFiles")) {
    auto array = json::read_array(*v);
    if (!array) return std::unexpected(std::move(array.error()));
    // File order and duplicates are kept, and a single item that is not a string rejects the whole
    // document.
    for (const json::Value& item : array->get()) {
      auto f = json::read<std::string>(item);
      if (!f) return std::unexpected(std::move(f.error()));
      s.recentFiles.push_back(std::move(*f));
    }
  }
  return s;
}

// No path, an unreadable file, one over 1,048,576 bytes and a parse error all give the same empty
// result, so the caller falls back to defaults without learning why.
std::optional<AppSettings> load_editor_settings() {
  const auto path = settings_file_path();
  if (!path) return std::nullopt;
  // The byte-order mark is kept: the strict reader refuses it, as it must.
  auto bytes = base::read_regular_file(*path, {.max_bytes = kMaxSettingsBytes});
  if (!bytes) return std::nullopt;
  auto parsed = parse_app_settings(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Words are trimmed and lowercased before matching, so " Light " selects Light. An absent or
// unknown word leaves the value set beforehand: Dark for the mode, Teal for the accent.
ostrel::ThemeSettings parse_theme_preference(std::optional<std::string_view> appearance,
                                             std::optional<std::string_view> accent) {
  const auto word = [](std::string_view text) {
    return base::ascii_lower(base::trim_white_space(text));
  };
  ostrel::ThemeSettings t;
  t.comfortable = true;
  t.reduced_motion = false;
  t.mode = ostrel::ThemeMode::Dark;
  if (appearance) {
    const std::string w = word(*appearance);
    if (w == "system") t.mode = ostrel::ThemeMode::System;
    if (w == "light") t.mode = ostrel::ThemeMode::Light;
  }
  t.accent = ostrel::Accent::Teal;
  if (accent) {
    const std::string w = word(*accent);
    if (w == "blue") t.accent = ostrel::Accent::Blue;
    // Two spellings lead to the same accent.
    if (w == "amber" || w == "orange") t.accent = ostrel::Accent::Amber;
    if (w == "graphite") t.accent = ostrel::Accent::Graphite;
  }
  return t;
}

// Accepts a failed load and fills in the default record, so callers get usable preferences either
// way. A locale byte that maps to no language becomes English.
EditorPreferences editor_preferences(const std::optional<AppSettings>& settings) {
  const AppSettings record = settings.value_or(AppSettings::defaults());
  EditorPreferences p;
  p.theme_prefs = parse_theme_preference(record.appearance, record.accent);
  p.language = locale_from_byte(record.locale).value_or(Locale::En);
  // Taken from the optional itself, because after value_or a default record looks just like a
  // loaded one. starting_language relies on this flag.
  p.settings_loaded = settings.has_value();
  return p;
}

// Loaded settings win even if the file named no locale. Without them the kit's language decides:
// Traditional Chinese gives ZhHant, Simplified gives ZhHans, and other languages give English.
Locale starting_language(const EditorPreferences& preferences, base::Language kit_language) {
  if (preferences.settings_loaded) return preferences.language;
  if (kit_language == base::Language::ChineseTraditional) return Locale::ZhHant;
  if (kit_language == base::Language::ChineseSimplified) return Locale::ZhHans;
  return Locale::En;
}

}  // namespace grumbolt
