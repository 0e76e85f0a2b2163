/*
 * Checks the classic cross-reference table and the two ways of producing a file that ends in one.
 * PdfObjects collects objects and serializes them, after which append_xref_table adds the table
 * and trailer; PdfFileWriter sends the same bytes to a sink piece by piece. The first test reads
 * the table back by fixed positions, and the second compares both routes and then makes the sink
 * refuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
    const PdfRef catalog =
        objects.add(PdfObject::dictionary({{"Type", PdfObject::name("Catalog")}}));
    // Added in both cases, so the file has three objects and Size stays 4, counting the free entry
    // 0; only the trailer differs.
    const PdfRef info =
        objects.add(PdfObject::dictionary({{"Title", PdfObject::literal_string("x")}}));
    objects.set_trailer("Root", PdfObject::reference(catalog));
    if (c.info) objects.set_trailer("Info", PdfObject::reference(info));
    auto body = objects.write_objects("1.5");
    ASSERT_TRUE(body);
    // Taken before the body is moved from: the table starts where the body ends.
    const std::size_t xref = body->bytes.size();
    const auto bytes = append_xref_table(std::move(*body), objects.trailer());
    ASSERT_TRUE(bytes);
    const std::string out(bytes->begin(), bytes->end());

    const std::string table = out.substr(xref);
    ASSERT_EQ(table.rfind("xref\n0 4\n0000000000 65535 f \n", 0), 0u) << table;
    for (std::size_t i = 0; i < 3; ++i) {
      // "xref\n" and "0 4\n" take 9 bytes and the free entry 20, so object 1 starts at 29, object
      // 2 at 49 and object 3 at 69. Each entry is exactly 20 bytes: ten digits of offset and ten
      // fixed characters.
      const std::string entry = table.substr(29 + 20 * i, 20);
      EXPECT_EQ(entry.substr(10), " 00000 n \n");
      const std::size_t offset = std::stoul(entry.substr(0, 10));
      EXPECT_EQ(out.compare(offset, 8, std::to_string(i + 1) + " 0 obj\n"), 0) << entry;
    }
    // 29 + 3 * 20 = 89 is the end of the table. startxref must repeat the offset at which the word
    // "xref" stands.
    EXPECT_EQ(table.substr(89), c.trailer + "startxref\n" + std::to_string(xref) + "\n%%EOF\n");
  }
}

// The streamed file is byte for byte the one the object model writes, for every
// kind of value (a stream among them); a sink that refuses bytes is a failure, and
// nothing is offered to it afterwards.
TEST(PdfFileWriter, WritesTheObjectModelsBytesAndStopsAtASinkFailure) {
  const std::vector<PdfObject> values = {
      PdfObject::dictionary({{"Type", PdfObject::name("Catalog")}}),
      PdfObject::integer(-7),
      PdfObject::real(0.25f),
      PdfObject::name("Sym bol"),
      PdfObject::literal_string("a (b) \\ c"),
      PdfObject::hex_string({0x00, 0xAB}),
      PdfObject::array({PdfObject::integer(1), PdfObject::reference({1, 0}), PdfObject::name("x")}),
      PdfObject::stream({{"Kind", PdfObject::name("Test")}}, {'q', ' ', 'Q'}),
  };
  PdfObjects objects;
  for (const PdfObject& v : values) objects.add(v);
  // Objects are numbered from 1 in the order added, so the catalog must stay first in the list for
  // this reference to hold.
  objects.set_trailer("Root", PdfObject::reference({1, 0}));
  auto body = objects.write_objects("1.7");
  ASSERT_TRUE(body);
  const auto expected = append_xref_table(std::move(*body), objects.trailer());
  ASSERT_TRUE(expected);

  std::string streamed;
  PdfFileWriter writer("1.7", [&](std::string_view piece) {
    streamed += piece;
    return true;
  });
  for (const PdfObject& v : values) ASSERT_TRUE(writer.add(v));
  EXPECT_EQ(writer.count(), values.size());
  ASSERT_TRUE(writer.finish_with_xref_table(objects.trailer()));
  EXPECT_EQ(streamed, std::string(expected->begin(), expected->end()));

  int offered = 0;
  // Accepts the first piece and refuses from the second on.
  PdfFileWriter refusing("1.7", [&](std::string_view) { return ++offered > 1 ? false : true; });
  EXPECT_FALSE(refusing.add(values[0]));
  // The failure sticks: this call returns false without reaching the sink, so the count stays at
  // 2, and finishing reports the same error.
  EXPECT_FALSE(refusing.add(values[1]));
  EXPECT_EQ(offered, 2);
  const auto finished = refusing.finish_with_xref_table(objects.trailer());
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), PdfFileWriter::kWriteFailed);
  EXPECT_EQ(offered, 2);
}

}  // namespace
}  // namespace score_pdf
