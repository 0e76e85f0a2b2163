/*
 * Checks which project documents read_document_header accepts and which error comes first when
 * several could apply. The text is parsed, must be an object, must name the spec's product and
 * must then carry a supported version. Strict reading takes the current version alone, while the
 * other mode takes the range from the spec's minimum up to it.
 */
#include "project/bundle/document_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace project::bundle;

TEST(DocumentHeader, ChecksShapeProductAndVersionInOrder) {
  BundleSpec spec = BundleSpec::make("nattle", "ntlproject", 2);
  // make sets the minimum to the version it is given, so it is lowered to open the range 1 through
  // 2. Version 1 then passes without strict and fails with it.
  spec.min_schema_version = 1;
  struct Case {
    const char* text;
    bool strict;
    const char* error;  // nullptr: read as version `version`
    // Compared only for accepted texts, so the refused cases leave it at 0.
    std::uint32_t version = 0;
  };
  // The version 18446744073709551615 is the largest 64-bit unsigned value and must appear uncut in
  // the message. In the last case the object takes 20 characters and a space follows, so the stray
  // x stands at column 22, counted from 1.
  const Case cases[] = {
      {R"({"product":"nattle","schemaVersion":2,"other":[]})", true, nullptr, 2},
      {R"({"schemaVersion":1,"product":"nattle"})", false, nullptr, 1},
      {R"({"product":"nattle","schemaVersion":1})", true,
       "project schema version 1 is unsupported; expected 2 through 2"},
      {R"({"product":"nattle","schemaVersion":3})", false,
       "project schema version 3 is unsupported; expected 1 through 2"},
      {R"({"product":"nattle","schemaVersion":18446744073709551615})", false,
       "project schema version 18446744073709551615 is unsupported; expected 1 through 2"},
      {R"([{"product":"nattle"}])", false,
       "invalid project document: top-level JSON value must be an object"},
      {R"({"product":7,"schemaVersion":1})", false,
       "invalid project document: missing string field 'product'"},
      {R"({"schemaVersion":1})", false, "invalid project document: missing string field 'product'"},
      // The product is checked before the version is looked at.
      {R"({"product":"other","schemaVersion":-1})", false,
       "project belongs to 'other', expected 'nattle'"},
      {R"({"product":"Nattle","schemaVersion":1})", false,
       "project belongs to 'Nattle', expected 'nattle'"},
      {R"({"product":"nattle","schemaVersion":-1})", false,
       "invalid project document: missing unsigned integer field 'schemaVersion'"},
      {R"({"product":"nattle","schemaVersion":1.5})", false,
       "invalid project document: missing unsigned integer field 'schemaVersion'"},
      {R"({"product":"nattle","schemaVersion":"1"})", false,
       "invalid project document: missing unsigned integer field 'schemaVersion'"},
      {R"({"product":"nattle"})", false,
       "invalid project document: missing unsigned integer field 'schemaVersion'"},
      {R"({"product":"nattle"} x)", false,
       "JSON error while reading the project document header: trailing characters at line 1 "
       "column 22"},
  };
  for (const Case& c : cases) {
    // The JSON text itself labels the case, since the table has no names.
    SCOPED_TRACE(c.text);
    auto r = read_document_header(spec, c.text, c.strict);
    if (c.error == nullptr) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r->product, "nattle");
      EXPECT_EQ(r->schema_version, c.version);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(DocumentHeader, VersionTwoAgainstOneThroughOneNamesTheRange) {
  const BundleSpec spec = BundleSpec::make("nattle", "ntlproject", 1);
  auto r = read_document_header(spec, R"({"product":"nattle","schemaVersion":2})", false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), BundleErrorKind::UnsupportedSchema);
  // The numbers are also available without parsing the message. std::get throws if the detail
  // holds another error type, which fails the test.
  const auto& e = std::get<errors::UnsupportedSchema>(r.error().detail);
  EXPECT_EQ(e.found, 2u);
  EXPECT_EQ(e.low, 1u);
  EXPECT_EQ(e.high, 1u);
  EXPECT_EQ(r.error().message(), "project schema version 2 is unsupported; expected 1 through 1");
}

TEST(DocumentHeader, NestsOneHundredTwentyEightLevels) {
  const BundleSpec spec = BundleSpec::make("nattle", "ntlproject", 1);
  // For 128 levels this writes 127 opening and 127 closing brackets inside the object.
  auto nested = [](int levels) {
    // The outer object is level 1; "x" holds the other levels as arrays.
    return R"({"product":"nattle","schemaVersion":1,"x":)" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  // Together with the refusal of 129 this fixes the exact limit. The nesting sits in "x", which is
  // not a header field, so the depth of skipped values counts too.
  EXPECT_TRUE(read_document_header(spec, nested(128), false).has_value());
  auto deep = read_document_header(spec, nested(129), false);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind(), BundleErrorKind::Json);
  // Looks for the phrase alone, so the rest of the message may change without breaking the test.
  EXPECT_NE(deep.error().message().find("recursion limit exceeded"), std::string::npos)
      << deep.error();
}

}  // namespace
