// Every translated text has its reviewed row: a text changed in a table without its
// row in the language's review sheet (English, text, back-translation) fails here
// until the row has been reviewed again.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "views/catalog.h"

namespace brisquel {
namespace {

struct SheetRow {
  std::string key, english, text, back_translation;
};

// The table rows of a review sheet: "| `key` | English | text | back-translation | remark |".
std::vector<SheetRow> read_sheet(const std::string& path) {
  std::vector<SheetRow> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::size_t at = 2;
    for (std::size_t bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 3)
      cells.push_back(line.substr(at, bar - at));
    if (cells.size() < 4) continue;
    rows.push_back({cells[0].substr(1, cells[0].size() - 2), cells[1], cells[2], cells[3]});
  }
  return rows;
}

TEST(BrisquelReviewSheets, EverySheetHoldsTheTablesAsBuilt) {
  const auto english = brisquel_words_english();
  for (const auto& table : brisquel_word_translations()) {
    const std::string code(table.language.code());
    const auto rows = read_sheet(std::string(BRISQUEL_TEXTS_DIR) + "/review/" + code + ".md");
    ASSERT_EQ(rows.size(), english.size()) << code;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].key, english[i].key) << code << " row " << i;
      EXPECT_EQ(rows[i].english, english[i].text) << code << " " << rows[i].key;
      EXPECT_EQ(rows[i].text, table.entries[i].text) << code << " " << rows[i].key;
      EXPECT_FALSE(rows[i].back_translation.empty()) << code << " " << rows[i].key;
    }
  }
}

}  // namespace
}  // namespace brisquel
