// The translated tables through the spelling checker: every word it does not know is
// fixed or listed in texts/spelling.txt as meant.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "nattle/components/copy.h"

namespace nattle::components {
namespace {

// Code -> the words listed for it ("all" merged in by the caller).
std::map<std::string, std::set<std::string>> listed_words() {
  std::ifstream in(std::string(NATTLE_TEXTS_DIR) + "/spelling.txt");
  std::map<std::string, std::set<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    auto& set = out[line.substr(0, colon)];
    for (std::string w; words >> w;) set.insert(w);
  }
  return out;
}

// The words hunspell -l reports for `text` with `dictionary`.
std::set<std::string> unknown_words(const std::string& text, const std::string& dictionary) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("nattle-spelling-" + dictionary + ".txt");
  std::ofstream(file, std::ios::binary) << text;
  const std::string command = "hunspell -i UTF-8 -d " + dictionary + " -l '" + file.string() + "'";
  std::set<std::string> out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::string w = buffer;
      while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
      if (!w.empty()) out.insert(w);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  std::filesystem::remove(file);
  return out;
}

TEST(NattleSpelling, EveryUnknownWordIsListedAsMeant) {
  const auto listed = listed_words();
  ASSERT_TRUE(listed.contains("all"));
  const struct {
    ostrel::Language language;
    const char* code;
    const char* dictionary;
  } languages[] = {{ostrel::Language::German, "de", "de_DE"},
                   {ostrel::Language::French, "fr", "fr_FR"},
                   {ostrel::Language::Spanish, "es", "es_ES"},
                   {ostrel::Language::Portuguese, "pt", "pt_BR"},
                   {ostrel::Language::Russian, "ru", "ru_RU"}};
  for (const auto& l : languages) {
    std::string text;
    for (const auto& t : nattle_text_translations())
      if (t.language == l.language)
        for (const auto& e : t.entries) (text += e.text) += '\n';
    ASSERT_GT(text.size(), 300u) << l.code;
    std::set<std::string> allowed = listed.at("all");
    if (listed.contains(l.code)) allowed.insert(listed.at(l.code).begin(), listed.at(l.code).end());
    for (const std::string& w : unknown_words(text, l.dictionary))
      EXPECT_TRUE(allowed.contains(w)) << l.code << ": \"" << w << "\" is misspelt or unlisted";
  }
  // The checker finds a misspelling at all.
  EXPECT_EQ(unknown_words("Schwelle Schwlele\n", "de_DE"), std::set<std::string>{"Schwlele"});
}

}  // namespace
}  // namespace nattle::components
