// The preferences file: its strict reading (a fault anywhere makes the whole file
// unusable), the theme words, the language of the first frame and the file's place.

#include "views/shell/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

using ostrel::Accent;
using ostrel::ThemeMode;

TEST(GrumboltPreferences, TinyFilesParseOrAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    bool parses;
    // The locale's number, compared only when the bytes parse. Cases that store no locale expect
    // 0, the default.
    std::uint8_t locale = 0;
  };
  // Names are matched by exact case, and an enum may also be written as an object with one key
  // whose value is null. Unknown keys are skipped with whatever they hold, but a repeated known
  // key refuses the file. 4294967296 is one more than a 32-bit unsigned number can hold, while 99
  // fits and is accepted. In the array form values go by position: version, appearance, locale, so
  // "Ja" in third place gives 3. Such an array may stop early but not run on.
  const Case cases[] = {
      {"empty object", "{}", true},
      {"French", R"({"locale": "Fr"})", true, 7},
      {"Spanish", R"({"locale": "Es"})", true, 6},
      {"one-key enum object", R"({"locale": {"De": null}, "chordDisplay": {"degree": null}})", true,
       5},
      {"lower-case locale", R"({"locale": "de"})", false},
      {"unknown chord display", R"({"chordDisplay": "roman"})", false},
      {"string for a boolean", R"({"followPlayhead": "x"})", false},
      {"null for a boolean", R"({"auditionOnEdit": null})", false},
      {"fractional version", R"({"schemaVersion": 1.0})", false},
      {"negative version", R"({"schemaVersion": -1})", false},
      {"version too large", R"({"schemaVersion": 4294967296})", false},
      {"later version", R"({"schemaVersion": 99})", true},
      {"unknown key", R"({"windowSize": [1, {"a": null}], "locale": "Ru"})", true, 9},
      {"duplicate key", R"({"locale": "En", "locale": "De"})", false},
      {"duplicate appearance key", R"({"appearance": {"accent": "blue", "accent": "teal"}})",
       false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"second value", "{} {}", false},
      {"trailing white space", "{}\r\n\t ", true},
      {"array form", R"([1, {"appearance": "light"}, "Ja"])", true, 3},
      {"appearance array", R"({"appearance": ["light", "amber"]})", true},
      {"extra array value", R"([1, null, "En", "absolute", true, true, true, [], 0])", false},
      {"extra appearance value", R"({"appearance": ["light", "amber", "x"]})", false},
      {"recent files", R"({"recentFiles": ["/a.wav", "/b.grumbo"]})", true},
      {"recent file not a string", R"({"recentFiles": [1]})", false},
      {"not an object", R"("En")", false},
      {"malformed", R"({"locale": )", false},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_app_settings(c.bytes);
    EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
    if (parsed) {
      EXPECT_EQ(parsed->locale, c.locale) << c.name;
    }
  }
}

TEST(GrumboltPreferences, RecordKeepsEveryValueItReads) {
  // The record holds what was written, before any interpretation: "Orange" stays as it is and
  // becomes an accent only in parse_theme_preference, and version 7 is not replaced by a current
  // one. A null appearance reads as absent.
  const auto s = parse_app_settings(
      R"({"schemaVersion": 7, "appearance": {"appearance": null, "accent": "Orange"},
          "chordDisplay": "degree", "followPlayhead": false, "auditionOnEdit": false,
          "autoSeparateBass": false, "recentFiles": ["/x.wav"]})");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->schemaVersion, 7u);
  EXPECT_FALSE(s->appearance.has_value());
  EXPECT_EQ(s->accent, "Orange");
  EXPECT_EQ(s->chordDisplay, ChordDisplay::Degree);
  EXPECT_FALSE(s->followPlayhead);
  EXPECT_FALSE(s->auditionOnEdit);
  EXPECT_FALSE(s->autoSeparateBass);
  EXPECT_EQ(s->recentFiles, std::vector<std::string>{"/x.wav"});
  // Missing keys take their defaults.
  EXPECT_EQ(parse_app_settings("{}").value(), AppSettings::defaults());
}

TEST(GrumboltPreferences, ThemeWordsAreTrimmedAndCaseBlind) {
  struct Case {
    std::optional<std::string_view> appearance, accent;
    ThemeMode mode;
    Accent color;
  };
  // The two words are judged separately, and an unknown one falls back to Dark or Teal instead of
  // failing. "Lights" is no match for "light", so the mode is Dark, while "graphite " beside it is
  // trimmed and still gives Graphite. "Orange" is accepted as Amber, and a no-break space is
  // trimmed like any other white space. Absent and empty words act alike.
  const Case cases[] = {
      {std::nullopt, std::nullopt, ThemeMode::Dark, Accent::Teal},
      {" LIGHT ", "Orange", ThemeMode::Light, Accent::Amber},
      {"\u00A0system\t", "AMBER", ThemeMode::System, Accent::Amber},
      {"dark", "blue", ThemeMode::Dark, Accent::Blue},
      {"", "", ThemeMode::Dark, Accent::Teal},
      {"sepia", "purple", ThemeMode::Dark, Accent::Teal},
      {"Lights", "graphite ", ThemeMode::Dark, Accent::Graphite},
      {"dark", "teal", ThemeMode::Dark, Accent::Teal},
  };
  for (const Case& c : cases) {
    const ostrel::ThemeSettings t = parse_theme_preference(c.appearance, c.accent);
    EXPECT_EQ(t.mode, c.mode) << c.appearance.value_or("(absent)");
    EXPECT_EQ(t.accent, c.color) << c.accent.value_or("(absent)");
    // The words have no say in these two: the density and motion settings come out the same for
    // every case.
    EXPECT_TRUE(t.comfortable);
    EXPECT_FALSE(t.reduced_motion);
  }
}

TEST(GrumboltPreferences, FirstLanguageFollowsTheFileElseTheKit) {
  using base::Language;
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no usable file
    Language kit;
    Locale expected;
    bool loaded;
  };
  // A usable file decides the language even when it names none: "{}" on a Chinese kit starts in
  // English, the record's default. The kit is asked only when no file could be used, and a German
  // kit then still gives English.
  const Case cases[] = {
      {"no file, Chinese kit", std::nullopt, Language::ChineseSimplified, Locale::ZhHans, false},
      {"no file, Traditional", std::nullopt, Language::ChineseTraditional, Locale::ZhHant, false},
      {"no file, German kit", std::nullopt, Language::German, Locale::En, false},
      {"empty object on a Chinese system", "{}", Language::ChineseSimplified, Locale::En, true},
      {"stored French", R"({"locale": "Fr"})", Language::English, Locale::Fr, true},
      {"unusable file", R"({"locale": "de"})", Language::ChineseTraditional, Locale::ZhHant, false},
  };
  for (const Case& c : cases) {
    std::optional<AppSettings> settings;
    if (c.file) {
      auto parsed = parse_app_settings(*c.file);
      // A refused file leaves `settings` empty, so from here on it is handled exactly like a file
      // that does not exist.
      if (parsed) settings = *parsed;
    }
    const EditorPreferences p = editor_preferences(settings);
    EXPECT_EQ(p.settings_loaded, c.loaded) << c.name;
    EXPECT_EQ(starting_language(p, c.kit), c.expected) << c.name;
    EXPECT_EQ(p.theme_prefs.mode, ThemeMode::Dark) << c.name;
    EXPECT_EQ(p.theme_prefs.accent, Accent::Teal) << c.name;
  }
}

// Points the configuration folder at a temporary one for the test's life.
class ConfigFolder {
 public:
  ConfigFolder() {
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not stay valid once the variable changes.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  ~ConfigFolder() {
    // A variable that was not set before has to be removed again; setting it to an empty string
    // would leave a different environment for later tests.
    if (old_)
      setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::filesystem::path file() const {
    return dir_.path() / "orvath-software" / "grumbolt" / "settings.json";
  }
  void write(const std::string& bytes) const {
    std::filesystem::create_directories(file().parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the test reads them. Binary mode keeps them exactly as given.
    std::ofstream(file(), std::ios::binary) << bytes;
  }

 private:
  // Declared first so that the folder exists when the constructor body points the variable at it.
  // The destructor body restores the variable before this member is destroyed.
  testing_support::TempDir dir_;
  std::optional<std::string> old_;
};

TEST(GrumboltPreferences, FileIsReadFromTheConfigurationFolder) {
  // Has to exist before the first call that looks up the settings path, which would otherwise lead
  // to the user's own configuration.
  const ConfigFolder config;
  EXPECT_EQ(settings_file_path(), config.file());
  EXPECT_FALSE(load_editor_settings().has_value());  // no folder yet
  config.write(R"({"appearance": {"appearance": " LIGHT ", "accent": "Orange"}, "locale": "Es"})");
  const EditorPreferences p = editor_preferences(load_editor_settings());
  EXPECT_TRUE(p.settings_loaded);
  EXPECT_EQ(p.language, Locale::Es);
  EXPECT_EQ(p.theme_prefs.mode, ThemeMode::Light);
  EXPECT_EQ(p.theme_prefs.accent, Accent::Amber);
  // This replaces the valid file. A file that is there but refused gives the same empty result as
  // the missing one above.
  config.write("\xEF\xBB\xBF{}");
  EXPECT_FALSE(load_editor_settings().has_value());
  // A folder where the file should be cannot be read.
  std::filesystem::remove(config.file());
  std::filesystem::create_directory(config.file());
  EXPECT_FALSE(load_editor_settings().has_value());
}

}  // namespace
}  // namespace grumbolt
