// The review sheets of the translations (texts/review/<code>.md) against the tables: a
// text changed without its row being reviewed again shows here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

// Compares each translation's review sheet with the editor's text tables. The path runs from
// sheet_rows, which reads the file, through cells, which splits a line, to the test. Rows are
// matched by position, so a sheet must keep the order of the English table.
struct Row {
  std::string key, english, text, back;
};

// The cells of one table row, with "\|" read as a pipe inside a cell.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  // Starts behind the leading pipe. A cell is stored when its closing pipe is met, so anything
  // after the last pipe is dropped.
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      const auto first = cell.find_first_not_of(' ');
      const auto last = cell.find_last_not_of(' ');
      out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

std::vector<Row> sheet_rows(const std::string& code) {
  std::ifstream in(std::string(LUDMARK_TEXTS_DIR) + "/review/" + code + ".md");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only lines whose first cell opens with a backtick are rows; headings and the rule under them
    // are passed over.
    if (!line.starts_with("| `")) continue;
    const auto c = cells(line);
    if (c.size() < 4) continue;
    // Cuts the backticks off the key.
    rows.push_back({c[0].substr(1, c[0].size() - 2), c[1], c[2], c[3]});
  }
  return rows;
}

TEST(ReviewSheets, EveryRowMatchesItsTable) {
  const auto english = editor_texts_english();
  for (const auto& table : editor_text_translations()) {
    const std::string code(table.language.code());
    const auto rows = sheet_rows(code);
    // A sheet that cannot be opened gives no rows and fails here, before the loop uses one index
    // for both lists.
    ASSERT_EQ(rows.size(), english.size()) << code;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string where = code + " " + std::string(english[i].key);
      EXPECT_EQ(rows[i].key, english[i].key) << where;
      EXPECT_EQ(rows[i].english, english[i].text) << where;
      EXPECT_EQ(rows[i].text, table.entries[i].text) << where << ": reviewed text differs";
      EXPECT_FALSE(rows[i].back.empty()) << where << ": no back-translation";
    }
  }
}

}  // namespace
}  // namespace ludmark::editor
