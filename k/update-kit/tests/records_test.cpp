/*
 * Checks how the JSON records are read and written: the stored settings, the service's reply and
 * the download inside it. Tables pair an input text with either the record it must give or the
 * complete error text, position included. Reading covers structure and types only; whether the
 * contents make sense is left to a later step.
 */
#include "update/records.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace update {
namespace {

using Expected = std::variant<Prefs, std::string>;  // the record, or the error text

TEST(PrefsRecord, ReadsObjectsAndArraysAndRefusesBadInput) {
  struct Case {
    const char* text;
    Expected expected;
  };
  // Columns count from 1. A wrong value is reported where it starts:
  // {"automatic":true,"last_check": is 31 characters long, so the value is at 32. A missing field
  // is reported at the closing brace, and a repeated one at its second key. 18446744073709551615
  // is the largest u64; one more no longer fits and is treated as a floating point number. An
  // array may leave out its third element, pending, but not its second.
  const Case cases[] = {
      {R"({"automatic":false,"last_check":5})", Prefs{false, 5, std::nullopt}},
      {R"({"pending":"0.2.4","last_check":1,"extra":[1,{"a":[]}],"automatic":true})",
       Prefs{true, 1, "0.2.4"}},
      {R"({"automatic":true,"last_check":1,"pending":null})", Prefs{true, 1, std::nullopt}},
      {" \n{\"automatic\":true,\"last_check\":18446744073709551615}\t\r\n",
       Prefs{true, 18446744073709551615u, std::nullopt}},
      {"[true, 7]", Prefs{true, 7, std::nullopt}},
      {R"([false, 0, "1.0.0"])", Prefs{false, 0, "1.0.0"}},
      {R"({"automatic":true})", "missing field `last_check` at line 1 column 18"},
      {"{\n  \"last_check\": 3\n}", "missing field `automatic` at line 3 column 1"},
      {R"({"automatic":true,"automatic":false,"last_check":1})",
       "duplicate field `automatic` at line 1 column 19"},
      {"[true]", "invalid length 1, expected struct Prefs with 3 elements at line 1 column 6"},
      {"[true, 7, null, 1]", "trailing characters at line 1 column 17"},
      {R"({"automatic":true,"last_check":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 32"},
      {R"({"automatic":true,"last_check":1.5})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 32"},
      {R"({"automatic":true,"last_check":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 32"},
      {R"({"automatic":"yes","last_check":1})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 14"},
      {R"({"automatic":true,"last_check":1} x)", "trailing characters at line 1 column 35"},
      {R"("automatic")",
       "invalid type: string \"automatic\", expected struct Prefs at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = read_prefs(c.text);
    if (const auto* prefs = std::get_if<Prefs>(&c.expected)) {
      ASSERT_TRUE(read.has_value()) << read.error().text();
      EXPECT_EQ(*read, *prefs);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().text(), std::get<std::string>(c.expected));
    }
  }
}

TEST(PrefsRecord, WritesCompactKeysInOrderAndReadsBack) {
  const auto defaults = write_prefs(Prefs{});
  ASSERT_TRUE(defaults.has_value());
  // An unset pending entry is written as null rather than left out, although the reader accepts
  // both.
  EXPECT_EQ(*defaults, R"({"automatic":true,"last_check":0,"pending":null})");
  EXPECT_EQ(defaults->size(), 48u);

  const Prefs changed{false, 1'700'000'000, "1.4.0-rc.1"};
  const auto text = write_prefs(changed);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"automatic":false,"last_check":1700000000,"pending":"1.4.0-rc.1"})");
  EXPECT_EQ(read_prefs(*text).value(), changed);
}

// "ABC" is no SHA-256 digest and the address is a bare stub. Both must still read, because this
// layer does not judge contents.
constexpr const char* kDownloadJson =
    R"({"version":"1.4.0","fileName":"tamblin-1.4.0-linux-x64.AppImage","size":42,)"
    R"("sha256":"ABC","url":"https://d/x","platform":"linux-x64","arch":"x86_64","kind":"appimage"})";

TEST(ReplyRecord, ReadsTheOfferedDownloadWithoutCheckingContent) {
  const std::string text = std::string(R"({"product":"tamblin","currentVersion":"1.0.0",)") +
                           R"("latestVersion":"1.4.0","channel":"stable","updateAvailable":true,)" +
                           R"("unknown":{"nested":[null]},"download":)" + kDownloadJson + "}";
  const auto reply = read_reply(text);
  ASSERT_TRUE(reply.has_value()) << reply.error().text();
  EXPECT_EQ(reply->product, "tamblin");
  EXPECT_TRUE(reply->updateAvailable);
  ASSERT_TRUE(reply->download.has_value());
  const Download expected{"1.4.0",
                          "tamblin-1.4.0-linux-x64.AppImage",
                          42,
                          "ABC",
                          "https://d/x",
                          "linux-x64",
                          "x86_64",
                          "appimage"};
  EXPECT_EQ(*reply->download, expected);
  EXPECT_EQ(read_download(kDownloadJson).value(), expected);
}

TEST(ReplyRecord, DownloadNullOrAbsentAndStructuralFaults) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads, with no download
  };
  const std::string head =
      R"("product":"p","currentVersion":"1.0.0","latestVersion":"1.0.0","channel":"stable",)"
      R"("updateAvailable":false)";
  // Positions count from the start of the whole text, not of the nested record. For the short
  // download array: one brace, 105 characters of head, 12 for ,"download": and 27 for the array
  // make 145, its closing bracket. An object may leave download out, but an array needs all six
  // elements, with null standing for no download. When several fields are missing, the first in
  // the record's order is named.
  const Case cases[] = {
      {"{" + head + "}", ""},
      {"{" + head + R"(,"download":null})", ""},
      {R"(["p","1.0.0","1.0.0","stable",false,null])", ""},
      {R"(["p","1.0.0","1.0.0","stable",false])",
       "invalid length 5, expected struct Reply with 6 elements at line 1 column 36"},
      {"{" + head + R"(,"download":{"version":"1","fileName":"f","size":1,"sha256":"s",)" +
           R"("url":"u","platform":"p","arch":"a"}})",
       "missing field `kind` at line 1 column 206"},
      {"{" + head + R"(,"download":["1","f",1,"s","u","p","a"]})",
       "invalid length 7, expected struct Download with 8 elements at line 1 column 145"},
      {"{" + head + R"(,"download":{"version":"1","fileName":"f","size":"1","sha256":"s",)" +
           R"("url":"u","platform":"p","arch":"a","kind":"k"}})",
       "invalid type: string \"1\", expected u64 at line 1 column 156"},
      {R"({"product":"p"})", "missing field `currentVersion` at line 1 column 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto reply = read_reply(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(reply.has_value()) << reply.error().text();
      EXPECT_FALSE(reply->download.has_value());
    } else {
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error().text(), c.error);
    }
  }
}

TEST(PlatformTable, HoldsTheFixedTextsInOrder) {
  EXPECT_EQ(platform_texts(Platform::LinuxX64).suffix, "linux-x64.AppImage");
  EXPECT_EQ(platform_texts(Platform::WindowsX64).kind, "nsis");
  EXPECT_EQ(platform_texts(Platform::MacosUniversal).arch, "universal");
  // The expected platform is fixed, so this check fails in a build where program_platform() gives
  // another one.
  EXPECT_EQ(program_platform(), Platform::LinuxX64);
}

}  // namespace
}  // namespace update
