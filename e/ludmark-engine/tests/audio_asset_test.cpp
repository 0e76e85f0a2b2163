// Audio assets: the document form, the validity rules and the paths that cannot
// be written.

#include "ludmark/domain/audio_asset.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ludmark/domain/plugin_state.h"
#include "ludmark/domain/reference_json.h"
#include "record_testing.h"

namespace {

namespace json = base::json;
using ludmark::AssetFingerprint;
using ludmark::AudioAsset;
using ludmark::testing::error_of;
using ludmark::testing::parsed;

// Checks how an audio asset is written to and read from JSON, and which assets count as valid. The
// tests start from one valid asset and alter a copy, or read hand-written text, so a failure
// points at the altered part. Reading and validity are kept apart: the codec refuses wrong shapes,
// number ranges and paths holding a NUL, while validate judges identity, path and sample geometry
// of an asset already read. Messages are compared word for word, so rewording one breaks these
// tests.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Passes validate as it stands: absolute path, non-nil id, non-empty file, and a rate, channel
// count and frame count inside the allowed ranges.
AudioAsset take() {
  return AudioAsset{ludmark::AssetId{base::Uuid{0x0123456789abcdefull, 0xfedcba9876543210ull}},
                    "/home/ana/takes/lead.wav",
                    AssetFingerprint{1234, kDigest},
                    48000,
                    2,
                    96000};
}

TEST(AudioAsset, WritesEveryKeyAndReadsBothForms) {
  // The comparison pins the key names, their order and the absence of spaces, not just the values.
  const std::string text = json::to_text<ludmark::AudioAssetCodec>(take());
  EXPECT_EQ(text,
            R"({"id":"01234567-89ab-cdef-fedc-ba9876543210","path":"/home/ana/takes/lead.wav",)"
            R"("fingerprint":{"encodedBytes":1234,"sha256":")" +
                kDigest + R"("},"sampleRate":48000,"channels":2,"sourceFrames":96000})");
  EXPECT_EQ(*json::from_text<ludmark::AudioAssetCodec>(text), take());

  struct Case {
    const char* text;
    const char* message;  // nullptr: reads
  };
  // A fingerprint reads either as an object or as an array of its two fields in order; unknown,
  // missing and negative fields are refused.
  const Case fingerprints[] = {
      {R"([3,"ab"])", nullptr},
      {R"([3])", "invalid length 1, expected struct AssetFingerprint with 2 elements"},
      {R"({"encodedBytes":3,"sha256":"ab","md5":"x"})",
       "unknown field `md5`, expected `encodedBytes` or `sha256`"},
      {R"({"encodedBytes":3})", "missing field `sha256`"},
      {R"({"encodedBytes":-3,"sha256":"ab"})", "invalid value: integer `-3`, expected u64"},
  };
  for (const Case& c : fingerprints) {
    auto e = error_of<ludmark::AssetFingerprintCodec>(parsed(c.text));
    if (c.message == nullptr) {
      EXPECT_FALSE(e) << c.text << ": " << e->text();
    } else {
      ASSERT_TRUE(e) << c.text;
      EXPECT_EQ(e->message, c.message) << c.text;
    }
  }
  std::string many_channels = text;
  // 12 is the length of "channels":2 with its quotes. The new value 256 is one more than a u8
  // holds, so it must be refused and not wrapped to 0.
  many_channels.replace(many_channels.find("\"channels\":2"), 12, "\"channels\":256");
  auto e = error_of<ludmark::AudioAssetCodec>(parsed(many_channels));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "invalid value: integer `256`, expected u8");
}

TEST(AudioAsset, ValidityNamesIdentityPathAndGeometry) {
  struct Case {
    const char* name;
    std::function<void(AudioAsset&)> change;
    bool valid;
  };
  // Each case changes one thing, apart from the 8000 Hz mono one, and the rates sit on both sides
  // of each limit: 8000 and 192000 pass, 7999 and 192001 do not.
  const Case cases[] = {
      {"as imported", [](AudioAsset&) {}, true},
      {"8000 Hz mono", [](AudioAsset& a) { a.sample_rate = 8000, a.channels = 1; }, true},
      {"192000 Hz", [](AudioAsset& a) { a.sample_rate = 192000; }, true},
      {"7999 Hz", [](AudioAsset& a) { a.sample_rate = 7999; }, false},
      {"192001 Hz", [](AudioAsset& a) { a.sample_rate = 192001; }, false},
      {"3 channels", [](AudioAsset& a) { a.channels = 3; }, false},
      {"0 channels", [](AudioAsset& a) { a.channels = 0; }, false},
      {"0 frames", [](AudioAsset& a) { a.source_frames = 0; }, false},
      {"relative path", [](AudioAsset& a) { a.path = "take.wav"; }, false},
      {"nil id", [](AudioAsset& a) { a.id = {}; }, false},
      {"empty file", [](AudioAsset& a) { a.fingerprint.encoded_bytes = 0; }, false},
      {"upper-case digest",
       [](AudioAsset& a) {
         // Digits stay as they are and only the letters change, so the digest keeps its value but
         // not the required lower-case form.
         for (char& c : a.fingerprint.sha256) c = static_cast<char>(std::toupper(c));
       },
       false},
      {"short digest", [](AudioAsset& a) { a.fingerprint.sha256.pop_back(); }, false},
  };
  for (const Case& c : cases) {
    AudioAsset a = take();
    c.change(a);
    // Every asset here reads back as written: the checks are not the reader's.
    auto back =
        json::from_text<ludmark::AudioAssetCodec>(json::to_text<ludmark::AudioAssetCodec>(a));
    ASSERT_TRUE(back) << c.name << ": " << back.error().text();
    auto valid = back->validate();
    EXPECT_EQ(valid.has_value(), c.valid) << c.name;
    if (!valid) {
      // Every refusal gives the same text, so the case name is what tells them apart.
      EXPECT_EQ(valid.error().text(),
                "invalid project: invalid audio asset identity, path or sample geometry");
    }
  }
}

TEST(AudioAsset, APathThatIsNotUnicodeCannotBeWritten) {
  AudioAsset a = take();
  // The byte E9 announces a longer UTF-8 sequence, but a plain "l" follows it, so the path is not
  // valid UTF-8.
  a.path = "/home/ana/t\xe9l\xe9.wav";  // a Latin-1 file name
  // The fallible writer is used because a path is raw bytes on disk while JSON text has to be
  // Unicode.
  auto text = json::try_to_text<ludmark::AudioAssetCodec>(a);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "path contains invalid UTF-8 characters");
  // The same name in UTF-8, where each accented letter takes the two bytes C3 A9, is written
  // without trouble.
  a.path = "/home/ana/t\xc3\xa9l\xc3\xa9.wav";
  EXPECT_TRUE(json::try_to_text<ludmark::AudioAssetCodec>(a));
}

// A NUL would cut the path short where the file is opened, while the document
// kept the whole text: every record that names a file refuses it.
TEST(AudioAsset, EveryRecordNamingAFileRefusesAPathHoldingANul) {
  const std::string nul_path = R"("/home/ana/small.flac\u0000/x.wav")";
  // The message shows the NUL escaped again, so the text itself holds no NUL and can be compared
  // whole.
  const std::string refused =
      R"(invalid value: string "/home/ana/small.flac\u0000/x.wav", expected a path without NUL )"
      "characters";
  struct Case {
    const char* record;
    std::optional<json::JsonError> error;
  };
  // The errors are computed while the table is built, one for each codec that reads a path; the
  // loop only compares them with the shared message.
  const Case cases[] = {
      {"audio asset",
       error_of<ludmark::AudioAssetCodec>(
           parsed(R"({"id":"01234567-89ab-cdef-fedc-ba9876543210","path":)" + nul_path +
                  R"(,"fingerprint":[1,"ab"],"sampleRate":48000,"channels":2,"sourceFrames":1})"))},
      {"MIDI reference",
       error_of<ludmark::ReferenceSourceCodec>(
           parsed(R"({"kind":"midi","path":)" + nul_path + R"(,"fingerprint":[1,"a"]})"))},
      {"plug-in state",
       error_of<ludmark::PluginStateWireCodec>(
           parsed(R"({"compareOriginal":false,"bypass":true,"outputGain":0.5,"originBeats":2.0,)"
                  R"("lockedTempoBpm":null,"title":"take","sourceWav":)" +
                  nul_path + R"(,"project":null,"analysis":null})"))},
  };
  for (const Case& c : cases) {
    // Stops before the dereference below if a record accepted the path.
    ASSERT_TRUE(c.error) << c.record;
    EXPECT_EQ(c.error->message, refused) << c.record;
  }
}

}  // namespace
