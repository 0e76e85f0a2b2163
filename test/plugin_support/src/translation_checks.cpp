// The review-sheet and spelling checks of a product's translated catalog.

#include "testing/plugin/translation_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace plugin_testing {
namespace {

// "| `key` | English | text | back-translation | remark |" split at unescaped bars.
std::vector<std::string> cells_of(const std::string& line) {
  // The scan starts at index 1 because the line's first character is the opening bar. A cell is
  // stored when its closing bar is met, so text after the last bar is dropped.
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    // An escaped bar belongs to the cell and loses its backslash; a backslash before anything else
    // is kept as text.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      // One character of padding goes from each side, so "| `k` | a\|b |" gives "`k`" and "a|b". A
      // cell under two characters has no such pair and is kept whole.
      cells.push_back(cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// Code -> the words listed for it.
std::map<std::string, std::set<std::string>> listed_words(const std::filesystem::path& list) {
  std::ifstream in(list);
  std::map<std::string, std::set<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    // The entry is made by the first word inserted, so a code with nothing after its colon stays
    // out of the map. Several lines for one code add up.
    for (std::string w; words >> w;) out[line.substr(0, colon)].insert(w);
  }
  return out;
}

// The table's texts, one a line, with "{placeholder}" replaced by a space.
std::string table_text(std::span<const ostrel::CatalogTranslation> tables,
                       ostrel::Language language) {
  std::string out;
  for (const auto& t : tables) {
    if (t.language != language) continue;
    for (const auto& e : t.entries) {
      std::string_view s = e.text;
      while (!s.empty()) {
        const std::size_t open = s.find('{');
        // With no "{" the search for "}" is skipped and close is npos too, so a text without
        // placeholders and one with an unclosed brace both take the branch that copies the rest.
        const std::size_t close = open == std::string_view::npos ? open : s.find('}', open);
        if (close == std::string_view::npos) {
          out += s;
          break;
        }
        out += s.substr(0, open);
        // The space keeps the words around a placeholder apart: "a{n}b" becomes "a b", not the
        // unknown word "ab".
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
  // The dictionary and the process id in the name keep test processes running side by side from
  // overwriting each other's text.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("catalog-spelling-" + dictionary + "-" + std::to_string(getpid()) + ".txt");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before hunspell opens it.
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
    // popen succeeds once the shell starts, so a missing hunspell shows up only here, as a nonzero
    // exit status. Without this check its empty output would read as perfect spelling.
    EXPECT_EQ(pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  std::filesystem::remove(file);
  return out;
}

}  // namespace

// Rows are matched by position: the sheet's n-th key row is held against entry n of the table and
// of the English catalog, so one row out of order fails from there on.
void expect_review_sheets_match(const std::filesystem::path& review_dir,
                                std::span<const ostrel::CatalogEntry> english,
                                std::span<const ostrel::CatalogTranslation> tables,
                                ReviewSheetRules rules) {
  std::size_t sheets = 0;
  for (const auto& table : tables) {
    const std::filesystem::path sheet = review_dir / (std::string(table.language.code()) + ".md");
    if (!std::filesystem::exists(sheet)) {
      EXPECT_FALSE(rules.every_language) << sheet << " is missing";
      continue;
    }
    ++sheets;
    std::ifstream in(sheet);
    std::string line;
    std::size_t row = 0;
    while (std::getline(in, line)) {
      if (!line.starts_with("| `")) continue;
      const std::vector<std::string> cells = cells_of(line);
      // The indexing below needs four cells. A failed ASSERT leaves the whole function, so later
      // sheets and the file count go unchecked in that run.
      ASSERT_GE(cells.size(), 4u) << sheet << ": " << line;
      ASSERT_LT(row, table.entries.size()) << sheet;
      ASSERT_LT(row, english.size()) << sheet;
      EXPECT_EQ(cells[0], "`" + std::string(table.entries[row].key) + "`") << sheet;
      EXPECT_EQ(cells[1], english[row].text) << sheet << " " << cells[0];
      EXPECT_EQ(cells[2], table.entries[row].text) << sheet << " " << cells[0];
      if (rules.back_translations) {
        EXPECT_FALSE(cells[3].empty()) << sheet << " " << cells[0];
      }
      ++row;
    }
    // Surplus rows stop at the assertions in the loop; this finds a sheet that ends too early.
    EXPECT_EQ(row, table.entries.size()) << sheet;
  }
  // A sheet named for no language would never be checked.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(review_dir))
    files += entry.path().extension() == ".md";
  // When missing sheets are allowed, an empty folder would otherwise pass with 0 sheets equal to 0
  // files.
  EXPECT_GE(sheets, 1u);
  EXPECT_EQ(sheets, files);
}

void expect_spelling_listed(const std::filesystem::path& spelling_list,
                            std::span<const ostrel::CatalogTranslation> tables,
                            std::size_t least_text_bytes) {
  const auto listed = listed_words(spelling_list);
  // listed.at("all") below would throw without this entry, so the list needs at least one word
  // under "all".
  ASSERT_TRUE(listed.contains("all")) << spelling_list;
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
    const std::string text = table_text(tables, l.language);
    // A language with no table gives an empty text, in which no word can be misspelt; the lower
    // bound keeps that from passing.
    ASSERT_GT(text.size(), least_text_bytes) << l.code;
    std::set<std::string> allowed = listed.at("all");
    if (listed.contains(l.code)) allowed.insert(listed.at(l.code).begin(), listed.at(l.code).end());
    for (const std::string& w : unknown_words(text, l.dictionary))
      EXPECT_TRUE(allowed.contains(w)) << l.code << ": \"" << w << "\" is misspelt or unlisted";
  }
  // The checker finds a misspelling at all.
  EXPECT_EQ(unknown_words("Schließen Sclhießen\n", "de_DE"), std::set<std::string>{"Sclhießen"});
}

}  // namespace plugin_testing
