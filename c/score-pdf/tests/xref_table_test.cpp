#include <gtest/gtest.h>

#include <string>

#include "score_pdf/pdf_object.h"

namespace score_pdf {
namespace {

// Every in-use entry of the table gives the offset of its object's header line, and
// the trailer names Info only when the file has one.
TEST(PdfXrefTable, EntriesPointAtTheirObjectsAndTheTrailerNamesRootAndInfo) {
  struct Case {
    bool info;
    std::string trailer;
  };
  const Case cases[] = {{false, "trailer\n<</Size 4/Root 2 0 R>>\n"},
                        {true, "trailer\n<</Size 4/Root 2 0 R/Info 3 0 R>>\n"}};
  for (const Case& c : cases) {
    PdfObjects objects;
    objects.add(PdfObject::dictionary({{"Type", PdfObject::name("Pages")}}));
    const PdfRef catalog = objects.add(PdfObject::dictionary({{"Type", PdfObject::name("Catalog")}}));
    const PdfRef info = objects.add(PdfObject::dictionary({{"Title", PdfObject::literal_string("x")}}));
    objects.set_trailer("Root", PdfObject::reference(catalog));
    if (c.info) objects.set_trailer("Info", PdfObject::reference(info));
    auto body = objects.write_objects("1.5");
    ASSERT_TRUE(body);
    const std::size_t xref = body->bytes.size();
    const auto bytes = append_xref_table(std::move(*body), objects.trailer());
    ASSERT_TRUE(bytes);
    const std::string out(bytes->begin(), bytes->end());

    const std::string table = out.substr(xref);
    ASSERT_EQ(table.rfind("xref\n0 4\n0000000000 65535 f \n", 0), 0u) << table;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string entry = table.substr(29 + 20 * i, 20);
      EXPECT_EQ(entry.substr(10), " 00000 n \n");
      const std::size_t offset = std::stoul(entry.substr(0, 10));
      EXPECT_EQ(out.compare(offset, 8, std::to_string(i + 1) + " 0 obj\n"), 0) << entry;
    }
    EXPECT_EQ(table.substr(89), c.trailer + "startxref\n" + std::to_string(xref) + "\n%%EOF\n");
  }
}

}  // namespace
}  // namespace score_pdf
