// The render and export settings records: defaults on reading, exact text,
// refusals and the two validation checks.

#include "ludmark/domain/export_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "record_testing.h"

namespace {

using ludmark::ExportSettings;
using ludmark::ExportSettingsCodec;
using ludmark::RenderSettingsCodec;
using ludmark::testing::message_of;
using ludmark::testing::parsed;
using ludmark::testing::text_of;

// Feeds JSON texts to the settings codecs and compares the outcome with exact strings. A text is
// parsed, then read into a record; a good read is written back, so one comparison covers defaults,
// field order and values, while a failed read is compared by its message. The range and dither
// rules are kept out of reading, in validate(), which runs on a record already read. An empty
// optional means a failed read in the first table but a valid record in the second.
TEST(ExportSettingsJson, ReadsWritesAndRefuses) {
  struct Case {
    const char* text;
    std::optional<std::string> written;  // nullopt: the read fails with `message`
    std::string message;
  };
  // The accepted rows show what the reader tolerates: keys in another order, a missing dither,
  // which becomes "none", and arrays in place of objects, read by position. An array may stop
  // before dither but not before format, so [48000] fails on its length.
  const Case cases[] = {
      {R"({"sampleRate":48000,"format":{"format":"midi"}})",
       R"({"sampleRate":48000,"format":{"format":"midi"},"dither":"none"})", ""},
      {R"({"dither":{"tpdf":{"seed":7}},"format":{"encoding":"flac24","format":"audio"},"sampleRate":44100})",
       R"({"sampleRate":44100,"format":{"format":"audio","encoding":"flac24"},"dither":{"tpdf":{"seed":7}}})",
       ""},
      {R"([96000,["audio","wav16"]])",
       R"({"sampleRate":96000,"format":{"format":"audio","encoding":"wav16"},"dither":"none"})",
       ""},
      {R"({"sampleRate":48000,"format":{"format":"audio"}})", std::nullopt,
       "missing field `encoding`"},
      {R"({"sampleRate":48000,"format":{"format":"audio","encoding":"wav16","bits":16}})",
       std::nullopt, "unknown field `bits`, expected `encoding`"},
      {R"({"sampleRate":48000,"format":{"format":"ogg"}})", std::nullopt,
       "unknown variant `ogg`, expected `audio` or `midi`"},
      {R"({"sampleRate":48000,"format":"midi"})", std::nullopt,
       "invalid type: string \"midi\", expected internally tagged enum ExportFormat"},
      {R"({"sampleRate":0,"format":{"format":"midi"}})", std::nullopt,
       "invalid value: integer `0`, expected a nonzero u32"},
      {R"({"sampleRate":48000})", std::nullopt, "missing field `format`"},
      {R"({"sampleRate":48000,"format":{"format":"midi"},"gain":1})", std::nullopt,
       "unknown field `gain`, expected one of `sampleRate`, `format`, `dither`"},
      {R"([48000])", std::nullopt,
       "invalid length 1, expected struct ExportSettings with 3 elements"},
  };
  for (const Case& c : cases) {
    auto read = ExportSettingsCodec::read(parsed(c.text));
    if (c.written) {
      // ASSERT leaves the test at once, because the next line dereferences the result. The text
      // after << is built just when the check fails, so error() is not touched on a good read.
      ASSERT_TRUE(read) << c.text << ": " << read.error().text();
      EXPECT_EQ(text_of<ExportSettingsCodec>(*read), *c.written) << c.text;
    } else {
      EXPECT_EQ(message_of<ExportSettingsCodec>(c.text), c.message) << c.text;
    }
  }
}

TEST(ExportSettingsJson, ValidationChecksRateThenDither) {
  struct Case {
    const char* text;
    std::optional<std::string> message;  // nullopt: valid
  };
  // 7999 and 192001 lie one step outside the allowed rates, and 8000 is the lowest allowed one.
  // The codec reads all three, unlike 0, which it refuses by itself. Dither passes with flac16 and
  // is refused with wav-float and midi.
  const Case cases[] = {
      {R"({"sampleRate":7999,"format":{"format":"midi"}})",
       "invalid project: project sample rate must be between 8000 and 192000 Hz"},
      {R"({"sampleRate":192001,"format":{"format":"midi"}})",
       "invalid project: project sample rate must be between 8000 and 192000 Hz"},
      {R"({"sampleRate":8000,"format":{"format":"midi"}})", std::nullopt},
      {R"({"sampleRate":48000,"format":{"format":"audio","encoding":"flac16"},"dither":{"tpdf":{"seed":1}}})",
       std::nullopt},
      {R"({"sampleRate":48000,"format":{"format":"audio","encoding":"wav-float"},"dither":{"tpdf":{"seed":1}}})",
       "invalid project: dither applies to integer PCM exports"},
      {R"({"sampleRate":48000,"format":{"format":"midi"},"dither":{"tpdf":{"seed":1}}})",
       "invalid project: dither applies to integer PCM exports"},
  };
  for (const Case& c : cases) {
    auto read = ExportSettingsCodec::read(parsed(c.text));
    ASSERT_TRUE(read) << c.text;
    auto valid = read->validate();
    if (c.message) {
      ASSERT_FALSE(valid) << c.text;
      EXPECT_EQ(valid.error().text(), *c.message);
    } else {
      EXPECT_TRUE(valid) << c.text << ": " << valid.error().text();
    }
  }
}

TEST(RenderSettingsJson, EngineDefaultsToNaturalAndNamesAreExact) {
  auto read = RenderSettingsCodec::read(parsed(R"({"sampleRate":44100,"quality":"final"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(text_of<RenderSettingsCodec>(*read),
            R"({"sampleRate":44100,"quality":"final","engine":"natural"})");
  // All three fields are present, in writing order and without spaces, so the same string serves
  // as input and as expected output.
  const char* classic = R"({"sampleRate":44100,"quality":"preview","engine":"classic"})";
  auto back = RenderSettingsCodec::read(parsed(classic));
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of<RenderSettingsCodec>(*back), classic);
  EXPECT_EQ(message_of<RenderSettingsCodec>(
                R"({"sampleRate":44100,"quality":"final","engine":"Natural"})"),
            "unknown variant `Natural`, expected `natural` or `classic`");
}

}  // namespace
