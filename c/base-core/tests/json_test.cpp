/*
 * Exercises the JSON layer in both directions. Values built in memory, or pushed through a
 * streaming writer, become text or a digest; text becomes a stream of tokens or a tree of values,
 * from which typed reads take numbers, arrays, variants and records. Parsed values remember where
 * they stood, so a type error found long after parsing still names a line and column. Most tests
 * are tables that compare whole messages, which makes wording and positions part of the contract.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "base/sha256.h"
#include "testing/allocation_counter.h"

namespace {

namespace json = base::json;

// Gives the one-line layout for values that are expected to be writable.
std::string compact(const json::Value& v) {
  return json::write(v).value();
}

TEST(JsonWriter, LaysOutFloatsInShortestRoundTripForm) {
  struct Case {
    double value;
    const char* f64;
    const char* f32;
  };
  // The point where an exponent appears depends on the width. As doubles, 1e-5 and 1e15 are still
  // written out while 1.5e-6 and 1e16 are not; as floats, 1e-6 and 1e12 are written out while 1e-7
  // and 1e13 are not.
  const Case cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {120.0, "120.0", "120.0"},
      {0.78, "0.78", "0.78"},
      {0.1, "0.1", "0.1"},
      {1e-7, "1e-7", "1e-7"},
      {1e-5, "0.00001", "0.00001"},
      {1.5e-6, "1.5e-6", "0.0000015"},
      {1e-6, "1e-6", "0.000001"},
      {123456.75, "123456.75", "123456.75"},
      {1e15, "1000000000000000.0", "1e15"},
      {1e16, "1e16", "1e16"},
      {1e13, "10000000000000.0", "1e13"},
      {1e12, "1000000000000.0", "1000000000000.0"},
      {1.5e300, "1.5e300", "null"},  // beyond the float range: infinite as f32
      {-2.5, "-2.5", "-2.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::format_float(c.value), c.f64) << c.value;
    const auto f = static_cast<float>(c.value);
    EXPECT_EQ(json::format_float(f), c.f32) << c.value;
    // Infinity is written as null, which std::stof cannot read, so the round trip applies to
    // finite values.
    if (std::isfinite(f)) {
      EXPECT_EQ(std::stof(json::format_float(f)), f) << c.value;  // round trip at 32 bits
    }
  }
  // The digits are the fewest that identify the value at its own width. The float sum is the float
  // nearest 0.3, but the double sum is a neighbour of the double nearest 0.3 and needs 17 digits
  // to be told apart.
  EXPECT_EQ(json::format_float(0.1f + 0.2f), "0.3");
  EXPECT_EQ(json::format_float(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(json::format_float(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(json::format_float(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, KeepsMemberOrderAndEscapesStrings) {
  json::Value v = json::Value::object();
  v.set("zeta", 1).set("alpha", json::Value::array().push(true).push(nullptr).push(-3));
  v.set("text", "q\"\\\n\x01\xc3\xa9");
  v.set("nan", std::numeric_limits<double>::quiet_NaN());
  v.set("zeta", 2u);  // replaced where it stands
  EXPECT_EQ(compact(v), R"({"zeta":2,"alpha":[true,null,-3],"text":"q\"\\\n\u0001é","nan":null})");
  EXPECT_EQ(json::write(v, {.pretty = true}).value(),
            "{\n  \"zeta\": 2,\n  \"alpha\": [\n    true,\n    null,\n    -3\n  ],\n"
            "  \"text\": \"q\\\"\\\\\\n\\u0001é\",\n  \"nan\": null\n}");
  // Empty containers stay closed up, even in the pretty layout, with no line break between the
  // brackets.
  EXPECT_EQ(compact(json::Value::object()), "{}");
  EXPECT_EQ(json::write(json::Value::array(), {.pretty = true}).value(), "[]");
}

TEST(JsonWriter, FloatsReadBackToTheSameBits) {
  struct Case {
    double value;
    bool f32;
    const char* text;
  };
  const Case cases[] = {
      {440.0, false, "440.0"}, {0.1, true, "0.1"},
      {1e-7, false, "1e-7"},   {1e16, false, "1e16"},
      {-0.0, false, "-0.0"},   {-0.0, true, "-0.0"},
      {1e-7, true, "1e-7"},    {3.4028235e38, true, "3.4028235e38"},
  };
  for (const Case& c : cases) {
    std::string out;
    json::Writer w(out);
    if (c.f32) {
      w.f32(static_cast<float>(c.value));
    } else {
      w.f64(c.value);
    }
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(out, c.text);
    const json::Value back = json::parse(out).value();
    if (c.f32) {
      // Bits are compared because -0.0 == 0.0 holds, so an ordinary comparison would miss a lost
      // sign.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(json::read<float>(back).value()),
                std::bit_cast<std::uint32_t>(static_cast<float>(c.value)))
          << c.text;
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(json::read<double>(back).value()),
                std::bit_cast<std::uint64_t>(c.value))
          << c.text;
    }
  }
  std::string nan;
  json::Writer w(nan);
  // The array lets two non-finite numbers share one document; both turn into null and the writer
  // still finishes without an error.
  w.begin_array();
  w.f64(std::numeric_limits<double>::quiet_NaN());
  w.f32(std::numeric_limits<float>::infinity());
  w.end_array();
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(nan, "[null,null]");
}

TEST(JsonWriter, StringsAndDigestsComeFromTheSameBytes) {
  json::Value doc = json::Value::array();
  // 2000 items make a text of more than 40960 bytes, so the streamed output is checked on a long
  // document and not only on one that fits a small buffer.
  for (int i = 0; i < 2000; ++i) {
    json::Value item = json::Value::object();
    item.set("text", "tab\tquote\"\x01\u00e9").set("n", i).set("x", 0.5f * static_cast<float>(i));
    doc.push(std::move(item));
  }
  const std::string text = json::write(doc).value();
  ASSERT_GT(text.size(), 10u * 4096u);
  const std::string head = R"([{"text":"tab\tquote\"\u0001é","n":0,)";
  EXPECT_EQ(text.substr(0, head.size()), head);
  base::Sha256 digest;
  {
    // The writer accepts a digest as its sink in place of a string. The hash must equal that of
    // the finished text, so both sinks have to receive the same bytes in the same order.
    json::Writer w(digest);
    w.value(doc);
    ASSERT_TRUE(w.finish());
  }
  EXPECT_EQ(digest.finish(), base::sha256(std::as_bytes(std::span(text.data(), text.size()))));
  const json::Value back = json::parse(text).value();
  // The last item is read back to show that the far end of the long text is intact too.
  EXPECT_EQ(back.as_array()[1999].find("text")->as_string(), "tab\tquote\"\x01\u00e9");
}

TEST(JsonReader, PullsTokensInOrderAndStopsAtTheFirstError) {
  json::PullReader r(R"({"a": [1, -2, 2.5, "s", true, null], "b": {}} x)");
  using T = json::Token;
  const T expected[] = {T::BeginObject, T::Key,         T::BeginArray, T::Unsigned, T::Signed,
                        T::Float,       T::String,      T::Bool,       T::Null,     T::EndArray,
                        T::Key,         T::BeginObject, T::EndObject,  T::EndObject};
  for (T t : expected) {
    auto next = r.next();
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(*next, t);
    // The number is asked for while its token is the current one, before the next call moves the
    // reader on.
    if (t == T::Signed) {
      EXPECT_EQ(r.signed_value(), -2);
    }
    if (t == T::Float) {
      EXPECT_EQ(r.float_value(), 2.5);
    }
  }
  // The position is that of the last character consumed: the outer closing brace is column 45, and
  // the stray x stands at column 47.
  EXPECT_EQ(r.position(), (json::Position{1, 45}));
  auto trailing = r.next();
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().text(), "trailing characters at line 1 column 47");
  // An error sticks: calling next again repeats it and does not resume after the bad character.
  EXPECT_EQ(r.next().error().text(), "trailing characters at line 1 column 47");

  json::PullReader done("[]");
  EXPECT_EQ(*done.next(), T::BeginArray);
  EXPECT_EQ(*done.next(), T::EndArray);
  EXPECT_EQ(*done.next(), T::End);
  // End may be asked for repeatedly, so a caller's loop can look once too often without getting an
  // error.
  EXPECT_EQ(*done.next(), T::End);
}

TEST(JsonWriter, RefusesInvalidUtf8) {
  // The byte 0xff cannot occur in UTF-8. The value accepts it and the writer refuses it, and since
  // this value was not parsed from text the message carries no position.
  auto r = json::write(json::Value(std::string("a\xff")));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "string is not valid UTF-8");
}

TEST(JsonReader, ReadsValuesAndKeepsOrder) {
  auto v = json::parse(
      " {\"b\": [1, -2, 3.5, 1e2, \"\\u00e9\\ud83d\\ude00\"], \"a\": {\"x\": null,"
      " \"y\": false}}\r\n\t");
  ASSERT_TRUE(v.has_value()) << v.error();
  ASSERT_TRUE(v->is_object());
  EXPECT_EQ(v->as_object()[0].key, "b");
  EXPECT_EQ(v->as_object()[1].key, "a");
  const json::Array& b = v->find("b")->as_array();
  // The spelling picks the kind: a plain integer is unsigned, a minus sign makes it signed, and a
  // fraction or an exponent makes it a float. That is why 1e2 is written back as 100.0 below.
  EXPECT_EQ(b[0].number_kind(), json::NumberKind::Unsigned);
  EXPECT_EQ(b[1].number_kind(), json::NumberKind::Signed);
  EXPECT_EQ(b[2].number_kind(), json::NumberKind::Float64);
  EXPECT_EQ(b[3].as_double(), 100.0);
  EXPECT_EQ(b[4].as_string(), "é\xf0\x9f\x98\x80");
  EXPECT_EQ(compact(*v), R"({"b":[1,-2,3.5,100.0,"é😀"],"a":{"x":null,"y":false}})");
  // Integers beyond 64 bits are floats; tiny numbers underflow to zero.
  EXPECT_EQ(json::parse("18446744073709551616")->number_kind(), json::NumberKind::Float64);
  // The lowest signed 64-bit value must still come out as an exact integer, although its magnitude
  // does not fit a positive signed number.
  EXPECT_EQ(json::parse("-9223372036854775808")->as_signed(), INT64_MIN);
  EXPECT_EQ(json::parse("1e-400")->as_double(), 0.0);
}

TEST(JsonReader, ReportsSyntaxErrorsWithLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Lines and columns count from 1. Text that ends too early is reported one past its last
  // character, so `[1, 2` with five characters gives column 6. A lone surrogate is reported just
  // after its escape, and a number out of range at its first digit.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\n  \"a\": 1,\n  \"b\" 2}", "expected `:` at line 3 column 7"},
      {"[1, 2", "EOF while parsing a list at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 8"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 4"},
      {"tru e", "expected ident at line 1 column 4"},
      {"@", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto r = json::parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
}

// A parsed document costs at most eight times its text (and the reader's few
// kilobytes): values are 16-byte nodes, members 32, short strings sit in their
// node, and every array and object gets a block of exactly its size. Each shape is
// about 1 MiB of one kind of item; the densest, a digit every two bytes, is 8.0.
TEST(JsonReader, ParsesADocumentInAtMostEightTimesItsSize) {
  // Repeats the item, separated by commas, until the text reaches 1 MiB, then closes it. The check
  // on i keeps a comma from appearing before the first item.
  const auto repeated = [](std::string_view open, std::string_view item, std::string_view close) {
    std::string text(open);
    for (std::size_t i = 0; text.size() < (1u << 20); ++i) {
      if (i) text += ',';
      text += item;
    }
    return text + std::string(close);
  };
  // Members are built by hand because each key has to differ: k0, k1 and so on, with a single
  // digit as the value.
  std::string members = "{";
  for (int i = 0; members.size() < (1u << 20); ++i)
    members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i % 10);
  members += "}";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"single digits", repeated("[", "7", "]")},
      {"floats", repeated("[", "0.25", "]")},
      {"empty arrays", repeated("[", "[]", "]")},
      {"empty objects", repeated("[", "{}", "]")},
      {"empty strings", repeated("[", R"("")", "]")},
      {"short strings", repeated("[", R"("abcdefg")", "]")},
      {"strings of eight bytes", repeated("[", R"("abcdefgh")", "]")},
      {"escaped strings", repeated("[", R"("a\n\u00e9b\"c")", "]")},
      {"members", members},
      {"records", repeated("[", R"({"offsetMs":120,"min":-0.5,"max":0.5,"rms":0.25})", "]")},
      {"records with lists",
       repeated("[", R"({"timestamp":1.5,"chordName":"Am","alternatives":[{"chordName":"C",)"
                     R"("confidence":0.5}]})", "]")},
  };
  for (const Case& c : cases) {
    // The counter has to exist before the parse to see its allocations, and the peak is read right
    // after it so that the checks below cannot add to the figure.
    testing_support::AllocationCounter counter;
    auto v = json::parse(c.text);
    const std::size_t peak = counter.peak_bytes();
    ASSERT_TRUE(v.has_value()) << c.name;
    EXPECT_LE(peak, 8 * c.text.size() + 16384)
        << c.name << ": " << static_cast<double>(peak) / static_cast<double>(c.text.size())
        << " times the text";
  }
}

TEST(JsonReader, LimitsNestingDepth) {
  // 127 nested arrays are accepted. The 128th opening bracket is refused where it stands, hence
  // column 128 below.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(json::parse(ok).has_value());
  auto r = json::parse(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "recursion limit exceeded");
  EXPECT_EQ(r.error().column, 128u);
  EXPECT_FALSE(json::parse(std::string(100000, '[')).has_value());  // no stack overflow
}

TEST(JsonRead, ConvertsTypesAndNamesWhatWasFound) {
  auto doc = json::parse("[1.5, -1, 256, \"s\", true, null, {}, [], 1e39, 5]").value();
  const json::Array& a = doc.as_array();
  // A wrong kind is an invalid type, as with 1.5 for an integer; the right kind outside the
  // target's range is an invalid value, as with -1 for u64 or 256 for u8. text() adds the position
  // to what message holds.
  EXPECT_EQ(json::read<std::uint64_t>(a[0]).error().text(),
            "invalid type: floating point `1.5`, expected u64 at line 1 column 2");
  EXPECT_EQ(json::read<std::uint64_t>(a[1]).error().message,
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(json::read<std::uint8_t>(a[2]).error().message,
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(json::read<std::int16_t>(a[2]).value(), 256);
  EXPECT_EQ(json::read<std::int8_t>(a[1]).value(), -1);
  EXPECT_EQ(json::read<float>(a[3]).error().message, "invalid type: string \"s\", expected f32");
  EXPECT_EQ(json::read<std::string>(a[4]).error().message,
            "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(json::read<bool>(a[5]).error().message, "invalid type: null, expected a boolean");
  EXPECT_EQ(json::read<double>(a[6]).error().message, "invalid type: map, expected f64");
  EXPECT_EQ(json::read<std::int32_t>(a[7]).error().message, "invalid type: sequence, expected i32");
  EXPECT_EQ(json::read<float>(a[8]).error().message,
            "invalid value: floating point `1e39`, expected f32");
  EXPECT_EQ(json::read<float>(a[9]).value(), 5.0f);  // an integer reads as a float
}

// A float field holds what a 32-bit float holds: a number that would round to
// infinity (written back as null, which no float field reads) is refused with
// the field's message; the largest float reads and saves back unchanged.
TEST(JsonRecord, FloatFieldsRefuseNumbersBeyondTheFloatRange) {
  struct Gain {
    float gain = 0.0f;
  };
  static constexpr json::Field<Gain> kFields[] = {json::field<&Gain::gain>("gain")};
  static constexpr json::RecordTable<Gain> kTable{"Gain", kFields};
  using GainCodec = json::RecordCodec<Gain, kTable>;
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  };
  // The largest float is about 3.40282347e38, and numbers below roughly 3.402823568e38 still round
  // down to it. The refused texts lie beyond that point, the accepted ones under it.
  const Case cases[] = {
      {R"({"gain":3.4028236e38})",
       "invalid value: floating point `3.4028236e38`, expected f32 at line 1 column 9"},
      {R"({"gain":1e39})", "invalid value: floating point `1e39`, expected f32 at line 1 column 9"},
      {R"({"gain":-1e39})",
       "invalid value: floating point `-1e39`, expected f32 at line 1 column 9"},
      {R"({"gain":3.4028234e38})", nullptr},
      {R"({"gain":3.40282356e38})", nullptr},  // under FLT_MAX + half an ulp
      {R"({"gain":-3.4028235e38})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::from_text<GainCodec>(c.text);
    if (c.error != nullptr) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error();
    // Each accepted text rounds to the largest float of its sign, so one comparison of the
    // magnitude serves them all.
    EXPECT_EQ(std::fabs(read->gain), std::numeric_limits<float>::max());
    // Saving and reading again must change neither the value nor the text; otherwise a file would
    // drift each time it was saved.
    const std::string saved = json::to_text<GainCodec>(*read);
    auto again = json::from_text<GainCodec>(saved);
    ASSERT_TRUE(again.has_value()) << saved;
    EXPECT_EQ(again->gain, read->gain);
    EXPECT_EQ(json::to_text<GainCodec>(*again), saved);
  }
}

// Where a record's own validity check refuses an infinite float after reading,
// a number beyond the float range reads as infinity of its sign; rounding below
// the overflow point still gives the largest float.
TEST(JsonRead, FloatOrInfinityRoundsBeyondTheRangeToInfinity) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"1e39", kInf},           {"-1e39", -kInf}, {"3.4028236e38", kInf}, {"3.40282356e38", kMax},
      {"-3.4028235e38", -kMax}, {"1", 1.0f},      {"0.1", 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = json::parse(c.text).value();
    auto read = json::read_f32_or_infinity(v);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
  // Only the range is relaxed here. A value of another kind is refused as before, and so is null,
  // although null is what the writer puts out for an infinity.
  EXPECT_EQ(json::read_f32_or_infinity(json::parse("\"s\"").value()).error().message,
            "invalid type: string \"s\", expected f32");
  EXPECT_EQ(json::read_f32_or_infinity(json::Value()).error().message,
            "invalid type: null, expected f32");
  // One digit more than the 3.40282356e38 in the table crosses the rounding limit, so the two
  // cases enclose it closely.
  EXPECT_EQ(json::read_f32_or_infinity(json::parse("3.40282357e38").value()).value(), kInf);
  // This number exceeds even the range of a double, so the parser refuses it before any typed read
  // takes place.
  EXPECT_EQ(json::parse("1e400").error().message, "number out of range");
}

TEST(JsonRead, ChecksArraysAndVariants) {
  auto doc = json::parse(R"({"a":[1,2],"b":[1],"c":[1,2,3],"d":"x","e":"B","f":"b"})").value();
  EXPECT_EQ(json::read_fixed_array(*doc.find("a"), 2)->get().size(), 2u);
  // A short array is reported at its closing bracket, column 18, and a long one at its first
  // surplus element, column 29, with the message for trailing characters.
  EXPECT_EQ(json::read_fixed_array(*doc.find("b"), 2).error().text(),
            "invalid length 1, expected an array of length 2 at line 1 column 18");
  EXPECT_EQ(json::read_fixed_array(*doc.find("c"), 2).error().text(),
            "trailing characters at line 1 column 29");
  EXPECT_EQ(json::read_fixed_array(*doc.find("d"), 2).error().message,
            "invalid type: string \"x\", expected an array of length 2");
  EXPECT_EQ(json::read_array(*doc.find("d")).error().message,
            "invalid type: string \"x\", expected a sequence");
  static constexpr std::string_view kNames[] = {"A", "B"};
  // The result is the index into kNames, so the order of the names matters to callers. Matching is
  // case-sensitive: `b` is not `B`.
  EXPECT_EQ(json::read_variant(*doc.find("e"), kNames).value(), 1u);
  EXPECT_EQ(json::read_variant(*doc.find("f"), kNames).error().message,
            "unknown variant `b`, expected `A` or `B`");
}

TEST(JsonRead, ReadsUnitVariantsAsStringOrSingleKeyObject) {
  static constexpr std::string_view kNames[] = {"A", "B"};
  auto doc = json::parse(R"([{"B":null},"A",{},{"A":null,"B":null},{"B":1},{"c":null},3])").value();
  const json::Array& a = doc.as_array();
  EXPECT_EQ(json::read_unit_variant(a[0], kNames).value(), 1u);
  EXPECT_EQ(json::read_unit_variant(a[1], kNames).value(), 0u);
  EXPECT_EQ(json::read_unit_variant(a[2], kNames).error().message,
            "expected map with a single key");
  EXPECT_EQ(json::read_unit_variant(a[3], kNames).error().message,
            "expected map with a single key");
  // In the object form a unit variant has to carry null; any other payload is a type error even
  // though the name is known.
  EXPECT_EQ(json::read_unit_variant(a[4], kNames).error().message,
            "invalid type: integer `1`, expected unit variant");
  // An unknown name is reported at its key, column 49, and not at the value behind it.
  EXPECT_EQ(json::read_unit_variant(a[5], kNames).error().text(),
            "unknown variant `c`, expected `A` or `B` at line 1 column 49");
  EXPECT_EQ(json::read_unit_variant(a[6], kNames).error().message,
            "invalid type: integer `3`, expected variant identifier");
  // The same shapes with data: the payload is handed out, a bare name has none.
  auto b = json::read_tagged_variant(a[4], kNames);
  // This element was refused above as a unit variant because it carries 1; here that 1 is the
  // payload.
  ASSERT_TRUE(b);
  EXPECT_EQ(b->index, 1u);
  ASSERT_NE(b->payload, nullptr);
  EXPECT_EQ(*b->payload, json::Value(1));
  EXPECT_EQ(json::read_tagged_variant(a[1], kNames)->payload, nullptr);
  EXPECT_EQ(json::read_tagged_variant(a[3], kNames).error().message,
            "expected map with a single key");
  EXPECT_TRUE(json::is_valid_utf8("k\xc3\xa9"));
  // 0xc3 opens a two-byte sequence, and `(` is not a continuation byte.
  EXPECT_FALSE(json::is_valid_utf8("\xc3("));
}

TEST(JsonRecord, ChecksFieldsAgainstTheShape) {
  static constexpr std::string_view kFields[] = {"name", "gain", "mute"};
  const json::RecordShape skip{"Strip", kFields};
  // This shape refuses unknown fields and also takes a record written as an array. The cases show
  // the 2 at work as the least number of elements: `["a", 1.5]` opens without the third field,
  // while `["a"]` is too short.
  const json::RecordShape strict{"Strip", kFields, json::UnknownFields::Refuse, true, 2};
  struct Case {
    const char* text;
    bool strict;
    const char* error;  // nullptr: opens
  };
  const Case cases[] = {
      {R"({"name":"a","extra":[1,{}],"gain":1})", false, nullptr},
      {R"({"name":"a","extra":1})", true,
       "unknown field `extra`, expected one of `name`, `gain`, `mute` at line 1 column 13"},
      {R"({"name":"a",
"name":"b"})",
       false, "duplicate field `name` at line 2 column 1"},
      {R"({"x":1,"x":2})", false, nullptr},  // skipped keys are not counted
      {R"(["a", 1.5])", true, nullptr},
      {R"(["a"])", true,
       "invalid length 1, expected struct Strip with 3 elements at line 1 column 5"},
      {R"(["a", 1, true, 4])", true, "trailing characters at line 1 column 16"},
      {R"(["a", 1])", false, "invalid type: sequence, expected struct Strip at line 1 column 1"},
      {R"("a")", false, "invalid type: string \"a\", expected struct Strip at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto doc = json::parse(c.text).value();
    // Opening checks the outline of the record, not its completeness: `{"x":1,"x":2}` opens with
    // none of the three fields present. A declared name that appears twice is refused even by the
    // shape that skips unknown ones.
    auto r = json::RecordReader::open(doc, c.strict ? strict : skip);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
  }
}

TEST(JsonRecord, HandsOutRequiredAndOptionalFields) {
  static constexpr std::string_view kFields[] = {"name", "gain", "mute"};
  auto doc = json::parse("{\"gain\": null,\n \"mute\": 3}").value();
  auto r = json::RecordReader::open(doc, {"Strip", kFields}).value();
  EXPECT_EQ(r.get<std::string>("name").error().text(), "missing field `name` at line 2 column 11");
  // A null counts as absent for get_optional and get_or, but get treats the same null as a value
  // of the wrong type.
  EXPECT_EQ(r.get_optional<float>("gain").value(), std::nullopt);
  EXPECT_EQ(r.get_or<float>("gain", 0.5f).value(), 0.5f);
  EXPECT_EQ(r.get<float>("gain").error().message, "invalid type: null, expected f32");
  // Optional does not mean lenient: a field that is present with the wrong type is an error, not
  // an empty result.
  EXPECT_EQ(r.get_optional<bool>("mute").error().text(),
            "invalid type: integer `3`, expected a boolean at line 2 column 10");
  // Only absence takes the default of get_present_or; a null is a value of the
  // wrong type.
  EXPECT_EQ(r.get_present_or<std::string>("name", "unnamed").value(), "unnamed");
  EXPECT_EQ(r.get_present_or<float>("gain", 0.5f).error().message,
            "invalid type: null, expected f32");
}

}  // namespace
