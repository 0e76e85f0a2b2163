/*
 * Runs a table of JSON texts through the span reader and, for accepted ones, back through the
 * writer. A case holds either the expected span or the exact error text, never both.
 */
#include "pcm/sample_span_json.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace json = base::json;

TEST(SampleSpanJson, ReadsTwoOrderedFrames) {
  struct Case {
    const char* text;
    std::optional<pcm::SampleSpan> span;
    const char* message;
  };
  // Equal ends are a valid, empty span. The order check reports the start of the array, column 1,
  // while a bad element is reported at its own column.
  const Case cases[] = {
      {"[0,0]", pcm::SampleSpan{0, 0}, nullptr},
      {"[3,5]", pcm::SampleSpan{3, 5}, nullptr},
      {"[5,3]", std::nullopt, "sample span is reversed at line 1 column 1"},
      {"[1]", std::nullopt, "invalid length 1, expected an array of length 2 at line 1 column 3"},
      {"[]", std::nullopt, "invalid length 0, expected an array of length 2 at line 1 column 2"},
      {"[1,2,3]", std::nullopt, "trailing characters at line 1 column 6"},
      {"[-1,2]", std::nullopt, "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"[1.5,2]", std::nullopt,
       "invalid type: floating point `1.5`, expected u64 at line 1 column 2"},
      {"{}", std::nullopt, "invalid type: map, expected an array of length 2 at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto span = pcm::sample_span_from_json(*json::parse(c.text));
    if (c.span) {
      ASSERT_TRUE(span) << c.text << ": " << span.error().text();
      EXPECT_EQ(*span, *c.span);
      // Writing must reproduce the input exactly, so accepted texts in the table have to be in
      // compact form, without spaces.
      EXPECT_EQ(*json::write(pcm::sample_span_to_json(*span)), c.text);
    } else {
      ASSERT_FALSE(span) << c.text;
      EXPECT_EQ(span.error().text(), c.message);
    }
  }
}

}  // namespace
