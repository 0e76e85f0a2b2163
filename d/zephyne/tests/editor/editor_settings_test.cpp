/*
 * Checks the editor's settings in three steps: parsing a text, loading a file and finding the
 * file's path. Parsed results are compared as whole structs, so an unexpected change in any
 * compared field fails a case; from_file tells settings that were really read from plain defaults.
 */
#include "state/editor/editor_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace zephyne::editor {
namespace {

TEST(EditorSettings, KnownKeysAreReadAndAnythingMalformedGivesEveryDefault) {
  EditorSettings full;
  full.appearance = Appearance::Light;
  full.accent = Accent::Graphite;
  full.locale = base::Language::ChineseTraditional;
  full.auto_scroll = false;
  full.show_confidence = false;
  full.paper = PaperStyle::StudioIvory;
  full.recent_files = {"/a.wav"};
  full.from_file = true;
  // What an empty object gives: each value at its default, but marked as read.
  EditorSettings only_file;
  only_file.from_file = true;
  // The matching text also holds an unknown key, which must be ignored without spoiling the known
  // one.
  EditorSettings teal = only_file;
  teal.accent = Accent::Teal;

  struct Case {
    const char* text;
    EditorSettings want;
  };
  // In the cases that expect {}, one bad value discards the whole text, so from_file is false
  // there too.
  const Case cases[] = {
      {R"({"theme":"light","accent":"graphite","locale":"zh-hant","autoScroll":false,)"
       R"("showConfidence":false,"paperStyle":"studio_ivory","recentFiles":["/a.wav"]})",
       full},
      {"{}", only_file},
      {R"({"accent":"teal","other":1})", teal},
      {R"({"accent":"purple"})", {}},
      {R"({"locale":"zh-CN"})", {}},
      {R"({"autoScroll":"yes"})", {}},
      {R"({"recentFiles":[1]})", {}},
      {"[]", {}},
      {"{", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_editor_settings(c.text), c.want) << c.text;
}

TEST(EditorSettings, TheFileIsReadFromTheProductFolderOrDefaultsWhenMissing) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "settings.json";
  EXPECT_EQ(load_editor_settings(path), EditorSettings{});
  {
    std::ofstream out(path);
    // The three leading bytes are the UTF-8 byte order mark, which some editors write; the loader
    // has to get past it to the JSON.
    out << "\xEF\xBB\xBF{\"theme\":\"system\"}";
  }
  const EditorSettings read = load_editor_settings(path);
  EXPECT_TRUE(read.from_file);
  EXPECT_EQ(read.appearance, Appearance::System);

  // Copied into a string because setenv may invalidate the pointer from getenv. An empty optional
  // records that the variable was not set, so it can be unset again.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(editor_settings_path(),
            std::filesystem::path("/cfg/orvath-software/zephyne/settings.json"));
  if (kept) {
    ::setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace zephyne::editor
