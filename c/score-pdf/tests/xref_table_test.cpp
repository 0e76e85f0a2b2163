#include <gtest/gtest.h>

#include <string>

#include "score_pdf/pdf_object.h"

namespace score_pdf {
namespace {

// Every in-use entry of the table gives the offset of its object's header line.
TEST(PdfXrefTable, EntriesPointAtTheirObjectsAndTheTrailerNamesRootAndInfo) {
  struct Case {
    std::uint32_t info;
    std::string trailer;
  };
  const Case cases[] = {{0, "trailer\n<< /Size 4 /Root 2 0 R >>\n"},
                        {3, "trailer\n<< /Size 4 /Root 2 0 R /Info 3 0 R >>\n"}};
  for (const Case& c : cases) {
    PdfObjects objects;
    objects.add(PdfObject::dictionary({{"Type", PdfObject::name("Pages")}}));
    objects.add(PdfObject::dictionary({{"Type", PdfObject::name("Catalog")}}));
    objects.add(PdfObject::dictionary({{"Title", PdfObject::literal_string("x")}}));
    auto body = objects.write_objects("1.5");
    ASSERT_TRUE(body);
    std::string out = body->bytes;
    const std::size_t xref = out.size();
    append_xref_table(out, body->offsets, 2, c.info);

    const std::string table = out.substr(xref);
    ASSERT_EQ(table.rfind("xref\n0 4\n0000000000 65535 f\r\n", 0), 0u) << table;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string entry = table.substr(29 + 20 * i, 20);
      EXPECT_EQ(entry.substr(10), " 00000 n\r\n");
      const std::size_t offset = std::stoul(entry.substr(0, 10));
      EXPECT_EQ(out.compare(offset, 8, std::to_string(i + 1) + " 0 obj\n"), 0) << entry;
    }
    EXPECT_EQ(table.substr(89), c.trailer + "startxref\n" + std::to_string(xref) + "\n%%EOF\n");
  }
}

}  // namespace
}  // namespace score_pdf
