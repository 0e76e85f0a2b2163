// A review sheet is only worth reading while it shows the texts as they are built: every
// sheet in the repository lists each key of its table once, in order, with the English
// and the translated text exactly as the catalog holds them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "views/shell/catalog.h"

namespace grumbolt {
namespace {

// "| `key` | English | text | back-translation | remark |" split at unescaped bars.
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      cells.push_back(cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

TEST(GrumboltReviewSheets, ShowTheTextsAsTheyAreBuilt) {
  const std::filesystem::path dir = std::filesystem::path(GRUMBOLT_TEXTS_DIR) / "review";
  std::size_t sheets = 0;
  for (const auto& table : grumbolt_word_translations()) {
    const std::filesystem::path sheet = dir / (std::string(table.language.code()) + ".md");
    if (!std::filesystem::exists(sheet)) continue;
    ++sheets;
    std::ifstream in(sheet);
    std::string line;
    std::size_t row = 0;
    while (std::getline(in, line)) {
      if (!line.starts_with("| `")) continue;
      const std::vector<std::string> cells = cells_of(line);
      ASSERT_GE(cells.size(), 4u) << sheet << ": " << line;
      ASSERT_LT(row, table.entries.size()) << sheet;
      EXPECT_EQ(cells[0], "`" + std::string(table.entries[row].key) + "`") << sheet;
      EXPECT_EQ(cells[1], grumbolt_words_english()[row].text) << sheet << " " << cells[0];
      EXPECT_EQ(cells[2], table.entries[row].text) << sheet << " " << cells[0];
      ++row;
    }
    EXPECT_EQ(row, table.entries.size()) << sheet;
  }
  // A sheet named for no language would never be checked.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files += entry.path().extension() == ".md";
  EXPECT_GE(sheets, 1u);
  EXPECT_EQ(sheets, files);
}

}  // namespace
}  // namespace grumbolt
