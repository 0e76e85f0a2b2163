#include "cff_reorder.h"

#include <gtest/gtest.h>

#include "pdf_test_support.h"
#include "score_pdf/pdf_font.h"

namespace score_pdf {
namespace {

// The glyph order itself is checked through the font loader (outlines and CIDs of the
// subsets); here the refusals, and no reading past the end of a damaged table.
TEST(CffReorder, RefusesBadOrdersAndDamagedTables) {
  const auto cjk = testing::cjk_font();
  ASSERT_FALSE(cjk.empty()) << "no NotoSansCJKsc-Regular.otf: run scripts/setup";
  const auto font = PdfFont::load(cjk, 0, required_characters("", {}));
  ASSERT_TRUE(font);
  const std::vector<std::uint8_t>& table = font->program;
  const std::vector<std::uint32_t> identity = {0, 1, 2, 3};
  ASSERT_TRUE(reorder_cff_glyphs(table, identity));
  const std::vector<std::uint32_t> bad[] = {{}, {1, 0}, {0, 1, 1}, {0, 100000}};
  for (const auto& order : bad) EXPECT_FALSE(reorder_cff_glyphs(table, order));
  for (std::size_t cut = 0; cut < table.size(); cut += 1 + cut / 16) {
    const std::span<const std::uint8_t> prefix(table.data(), cut);
    if (const auto out = reorder_cff_glyphs(prefix, identity)) { EXPECT_GT(out->size(), cut); }
  }
  std::vector<std::uint8_t> flipped = table;
  for (std::size_t at = 4; at < std::min<std::size_t>(flipped.size(), 200); ++at) {
    flipped[at] ^= 0xFF;
    (void)reorder_cff_glyphs(flipped, identity);  // must not crash or read out of bounds
    flipped[at] ^= 0xFF;
  }
}

}  // namespace
}  // namespace score_pdf
