/*
 * Runs a table of JSON texts through the span codec. A row with a span must parse to it and be
 * written back as the same text; a row without one must fail with exactly the listed message,
 * position included. The table covers order, array length, number type and broken syntax.
 */
#include "ludmark/domain/sample_span_json.h"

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
  // Equal ends make a valid empty span, and the end may reach the largest 64-bit value. Accepted
  // texts hold no spaces, because the loop also compares them with the writer's output byte for
  // byte.
  const Case cases[] = {
      {"[0,0]", pcm::SampleSpan{0, 0}, nullptr},
      {"[3,5]", pcm::SampleSpan{3, 5}, nullptr},
      {"[5,3]", std::nullopt, "sample span is reversed at line 1 column 5"},
      {"[1]", std::nullopt, "invalid length 1, expected an array of length 2 at line 1 column 3"},
      {"[]", std::nullopt, "invalid length 0, expected an array of length 2 at line 1 column 2"},
      {"[1,2,3]", std::nullopt, "trailing characters at line 1 column 6"},
      {"[1,2,]", std::nullopt, "trailing comma at line 1 column 6"},
      {"[1,\n 2", std::nullopt, "EOF while parsing a list at line 2 column 3"},
      {"[-1,2]", std::nullopt, "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"[1.5,2]", std::nullopt,
       "invalid type: floating point `1.5`, expected u64 at line 1 column 2"},
      {"{}", std::nullopt, "invalid type: map, expected an array of length 2 at line 1 column 1"},
      {R"({"start":0,"end":1})", std::nullopt,
       "invalid type: map, expected an array of length 2 at line 1 column 1"},
      {"[0,18446744073709551615]", pcm::SampleSpan{0, UINT64_MAX}, nullptr},
  };
  for (const Case& c : cases) {
    auto span = json::from_text<ludmark::SampleSpanCodec>(c.text);
    if (c.span) {
      ASSERT_TRUE(span) << c.text << ": " << span.error().text();
      EXPECT_EQ(*span, *c.span);
      EXPECT_EQ(json::to_text<ludmark::SampleSpanCodec>(*span), c.text);
    } else {
      ASSERT_FALSE(span) << c.text;
      EXPECT_EQ(span.error().text(), c.message);
    }
  }
}

}  // namespace
