/*
 * Checks how the interface language is chosen, stored and read back. The locale variables become
 * an ordered list of preferences, which is resolved together with a saved choice into one
 * language, and installing that makes it the active one. The active language is kept as a byte and
 * the user's choice as a text tag, under separate keys of the context's state. Tests that read the
 * environment replace it for their own duration, since it is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "ostrel/i18n/window.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ui/harness.h"

namespace ostrel {
namespace {

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
 public:
  // Clears all four variables before setting any, so the machine's own locale can't leak into a
  // test. Values are copied before unsetenv, which may invalidate the pointer. Pass only names
  // listed in kNames: others would be set but never restored.
  explicit LocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      if (const char* v = std::getenv(name)) saved_[name] = v;
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~LocaleEnvironment() {
    for (const char* name : kNames) {
      auto it = saved_.find(name);
      // A variable that was absent before is removed again rather than left empty.
      it != saved_.end() ? ::setenv(name, it->second.c_str(), 1) : ::unsetenv(name);
    }
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> saved_;
};

TEST(LanguageWindow, ActiveLanguageIsEnglishUntilOneIsStored) {
  ui::Harness h;
  EXPECT_EQ(active_language(h.ctx()), Language::English);
  // The none byte and 200, which names no language, both have to read as English.
  state::write<std::uint8_t>(h.ctx(), key_fixed(keys::kLanguageActive), Language::kNoneByte);
  EXPECT_EQ(active_language(h.ctx()), Language::English);
  state::write<std::uint8_t>(h.ctx(), key_fixed(keys::kLanguageActive), 200);
  EXPECT_EQ(active_language(h.ctx()), Language::English);

  h.step([](ui::Ui&) {});
  h.step([](ui::Ui& ui) { store_language(ui.ctx(), Language::ChineseTraditional); });
  EXPECT_EQ(h.output().platform.repaint_after, 0.0) << "choosing a language repaints";
  EXPECT_EQ(active_language(h.ctx()), Language::ChineseTraditional);
  EXPECT_EQ(state::read<std::string>(h.ctx(), key_fixed(keys::kLanguageSelection)), "zh-Hant");
  EXPECT_EQ(dialog_texts(h.ctx()).close, "關閉");  // the dialogs follow it
}

TEST(LanguageWindow, ResolvesTheSavedChoiceThenTheSystemThenEnglish) {
  struct Case {
    std::optional<std::string_view> selection;
    std::vector<std::string> preferred;
    Language expected;
  };
  // The first entry that names a language wins. "klingon" and "xx" match nothing, so "fr_FR.UTF-8"
  // is taken and "de" is never reached; "C.UTF-8" does match, which ends the search before "de".
  const Case cases[] = {
      {"ja", {"de_DE.UTF-8"}, Language::Japanese},
      {"klingon", {"xx", "fr_FR.UTF-8", "de"}, Language::French},
      {std::nullopt, {"pt_BR.UTF-8"}, Language::Portuguese},
      {std::nullopt, {"C.UTF-8", "de"}, Language::English},  // C names English
      {std::nullopt, {"eng", "xx"}, Language::English},
      {std::nullopt, {}, Language::English},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve_language(c.selection, c.preferred), c.expected) << c.selection.value_or("-");
}

TEST(LanguageWindow, SystemLanguagesComeFromTheLocaleVariablesInOrder) {
  // LANGUAGE is a list split at colons. The empty entry in "xx::fr_FR" and the empty LC_ALL are
  // dropped, while unknown names such as "xx" stay in until the list is resolved.
  LocaleEnvironment env({{"LANGUAGE", "xx::fr_FR"},
                         {"LC_ALL", ""},
                         {"LC_MESSAGES", "ko_KR"},
                         {"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(system_ui_languages(),
            (std::vector<std::string>{"xx", "fr_FR", "ko_KR", "de_DE.UTF-8"}));
}

TEST(LanguageWindow, InitialLanguageFollowsChoiceElseSystem) {
  LocaleEnvironment env({{"LANGUAGE", "xx:fr_FR"}, {"LANG", "de_DE.UTF-8"}});
  {
    ui::Harness h;
    install_initial_language(h.ctx());
    EXPECT_EQ(active_language(h.ctx()), Language::French);
    // A language taken from the system is not recorded as the user's choice.
    EXPECT_FALSE(state::read<std::string>(h.ctx(), key_fixed(keys::kLanguageSelection)));
  }
  {
    ui::Harness h;
    // The saved tag outranks the French that the environment would give.
    state::write<std::string>(h.ctx(), key_fixed(keys::kLanguageSelection), "ru");
    install_initial_language(h.ctx());
    EXPECT_EQ(active_language(h.ctx()), Language::Russian);
  }
  {
    ui::Harness h;  // a saved choice that names no language gives way to the system
    state::write<std::string>(h.ctx(), key_fixed(keys::kLanguageSelection), "xx");
    install_initial_language(h.ctx());
    EXPECT_EQ(active_language(h.ctx()), Language::French);
  }
}

}  // namespace
}  // namespace ostrel
