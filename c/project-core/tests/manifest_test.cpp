/*
 * Checks the JSON form of the bundle manifest in both directions. Encoding is compared with the
 * exact text, and the result is decoded again and must equal the manifest it came from. The
 * decoder is then fed hand-written JSON, where refusals are compared down to the line and column.
 * It judges only the shape and number types of the records, leaving such things as the version and
 * digest format to later checks.
 */
#include "project/bundle/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace project::bundle;

// The digests are filler of the right length, the second in upper case so that the round trip
// covers such text too. The versions are not set here, so the 1s in the expected text come from
// the defaults of BundleManifest.
BundleManifest two_assets() {
  BundleManifest m;
  m.product = "nattle";
  m.document = {"project.json", 812, std::string(64, 'a')};
  m.assets = {{"audio/source.f32", "source.f32", "audio/x-interleaved-stereo-f32le", 800,
               std::string(64, 'b')},
              {"audio/reference.f32", "reference.f32", "audio/x-interleaved-stereo-f32le", 16,
               std::string(64, 'C')}};
  return m;
}

TEST(BundleManifest, WritesPrettyInMemberOrderAndReadsBack) {
  BundleManifest m = two_assets();
  // Keeps the first asset, so that the literal below stays short; the round trip with both assets
  // follows it.
  m.assets.resize(1);
  const std::string text = encode_bundle_manifest(m).value();
  EXPECT_EQ(text,
            "{\n"
            "  \"bundleVersion\": 1,\n"
            "  \"product\": \"nattle\",\n"
            "  \"documentSchemaVersion\": 1,\n"
            "  \"document\": {\n"
            "    \"entry\": \"project.json\",\n"
            "    \"sizeBytes\": 812,\n"
            "    \"sha256\": \"" +
                std::string(64, 'a') +
                "\"\n"
                "  },\n"
                "  \"assets\": [\n"
                "    {\n"
                "      \"entry\": \"audio/source.f32\",\n"
                "      \"originalName\": \"source.f32\",\n"
                "      \"mediaType\": \"audio/x-interleaved-stereo-f32le\",\n"
                "      \"sizeBytes\": 800,\n"
                "      \"sha256\": \"" +
                std::string(64, 'b') +
                "\"\n"
                "    }\n"
                "  ]\n"
                "}");
  EXPECT_EQ(decode_bundle_manifest(text).value(), m);
  const BundleManifest both = two_assets();
  EXPECT_EQ(decode_bundle_manifest(encode_bundle_manifest(both).value()).value(), both);

  BundleManifest none = two_assets();
  none.assets.clear();
  const std::string empty = encode_bundle_manifest(none).value();
  // An empty list is written as [] on one line, with no line break between the brackets.
  EXPECT_NE(empty.find("\"assets\": []\n}"), std::string::npos) << empty;
  EXPECT_EQ(decode_bundle_manifest(empty).value(), none);
}

TEST(BundleManifest, ReadsArraysAndRefusesWhatTheRecordsDoNotHold) {
  const std::string doc = R"({"entry":"project.json","sizeBytes":1,"sha256":"x"})";
  const std::string asset =
      R"({"entry":"a","originalName":"a","mediaType":"t","sizeBytes":0,"sha256":"x"})";
  // Splices a version and an asset list into an otherwise fixed manifest. Both go in as raw JSON,
  // so a case can pass a value of the wrong type. Changing the fixed text shifts the columns
  // expected below.
  auto with = [&](const std::string& version, const std::string& assets) {
    return R"({"bundleVersion":)" + version +
           R"(,"product":"nattle","documentSchemaVersion":1,"document":)" + doc + R"(,"assets":)" +
           assets + "}";
  };
  struct Case {
    std::string text;
    const char* error;  // nullptr: reads
  };
  // A record may be an object or an array of its values in member order, but an array must be
  // complete. Columns count from 1: 17 characters precede the version, so a bad number is reported
  // at 18, and the shortest full manifest has 139, so a trailing "x" is at 140. The substr(1)
  // drops the opening brace to let another member go first.
  const Case cases[] = {
      {with("1", "[]"), nullptr},
      {with("2", "[" + asset + "]"), nullptr},  // refused later, by the reader's checks
      {R"([1,"nattle",1,["project.json",1,"x"],[["a","a","t",0,"x"]]])", nullptr},
      {R"({"bundleVersion":1,"product":"nattle","documentSchemaVersion":1,"document":)" + doc + "}",
       "missing field `assets` at line 1 column 127"},
      {R"({"comment":"",)" + with("1", "[]").substr(1),
       "unknown field `comment`, expected one of `bundleVersion`, `product`, "
       "`documentSchemaVersion`, `document`, `assets` at line 1 column 2"},
      {with("-1", "[]"), "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {with("1.5", "[]"), "invalid type: floating point `1.5`, expected u32 at line 1 column 18"},
      {with(
           "1",
           R"([{"entry":"a","originalName":"a","mediaType":"t","sizeBytes":0,"sha256":"x","comment":1}])"),
       "unknown field `comment`, expected one of `entry`, `originalName`, `mediaType`, "
       "`sizeBytes`, `sha256` at line 1 column 213"},
      {with("1", "{}"), "invalid type: map, expected a sequence at line 1 column 137"},
      {R"([1,"nattle",1])",
       "invalid length 3, expected struct BundleManifest with 5 elements at line 1 column 14"},
      {R"([1,"nattle",1,["project.json",1],[]])",
       "invalid length 2, expected struct DocumentManifest with 3 elements at line 1 column 32"},
      {with("1", "[]") + "x", "trailing characters at line 1 column 140"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = decode_bundle_manifest(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

}  // namespace
