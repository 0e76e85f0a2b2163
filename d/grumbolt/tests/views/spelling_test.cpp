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

#include "views/shell/catalog.h"

namespace grumbolt {
namespace {

// Code -> the words listed for it ("all" merged into each).
std::map<std::string, std::set<std::string>> listed_words() {
  // Reads lines of the form "code: words", skipping empty lines, "#" lines and lines without a
  // colon. The words under "all" stay under that key here; the test merges them into each
  // language's set. A file that cannot be opened gives an empty map, which the test's check for
  // "all" catches.
  std::ifstream in(std::string(GRUMBOLT_TEXTS_DIR) + "/spelling.txt");
  std::map<std::string, std::set<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    // Several lines with the same code add up. A code with no words after the colon gets no entry,
    // so callers must check before using at().
    for (std::string w; words >> w;) out[line.substr(0, colon)].insert(w);
  }
  return out;
}

// The table's texts, one a line, with "{placeholder}" replaced by a space.
std::string table_text(ostrel::Language language) {
  std::string out;
  for (const auto& t : grumbolt_word_translations()) {
    if (t.language != language) continue;
    for (const auto& e : t.entries) {
      std::string_view s = e.text;
      while (!s.empty()) {
        const std::size_t open = s.find('{');
        // Without an opening brace, or with one that is never closed, `close` ends up as npos and
        // the rest of the text is taken whole.
        const std::size_t close = open == std::string_view::npos ? open : s.find('}', open);
        if (close == std::string_view::npos) {
          out += s;
          break;
        }
        out += s.substr(0, open);
        // The space keeps the words on either side apart: "a{n}b" becomes "a b", not "ab", which
        // the checker would report as a word of its own.
        out += ' ';
        s.remove_prefix(close + 1);
      }
      out += '\n';
    }
  }
  return out;
}

// The words hunspell -l reports for `text` with the dictionary `dictionary`.
std::set<std::string> unknown_words(const std::string& text, const std::string& dictionary) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("grumbolt-spelling-" + dictionary + ".txt");
  // The temporary stream is closed at the end of this statement, so the whole text is written
  // before hunspell opens the file.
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
    // popen succeeds even when the shell cannot find hunspell or the dictionary is missing.
    // Without this check the empty output would pass for a text with no unknown words.
    EXPECT_EQ(pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  std::filesystem::remove(file);
  return out;
}

TEST(TranslationSpelling, EveryUnknownWordIsListedAsMeant) {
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
    const std::string text = table_text(l.language);
    // A missing or nearly empty table would give the checker nothing to report and let the test
    // pass for no reason.
    ASSERT_GT(text.size(), 1000u) << l.code;
    std::set<std::string> allowed = listed.at("all");
    if (listed.contains(l.code)) allowed.insert(listed.at(l.code).begin(), listed.at(l.code).end());
    for (const std::string& w : unknown_words(text, l.dictionary))
      EXPECT_TRUE(allowed.contains(w)) << l.code << ": \"" << w << "\" is misspelt or unlisted";
  }
  // The checker finds a misspelling at all.
  EXPECT_EQ(unknown_words("Schließen Sclhießen\n", "de_DE"), std::set<std::string>{"Sclhießen"});
}

}  // namespace
}  // namespace grumbolt
