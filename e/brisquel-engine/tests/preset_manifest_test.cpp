/*
 * Pins what the manifest reader accepts and the exact message it gives on refusal. The built-in
 * text is checked both as parsed values and as raw characters, since key order and indentation are
 * lost once it is parsed. Single presets go straight through their codec and whole manifests
 * through read_manifest, so a failing row shows which level changed.
 */
#include "brisquel/domain/preset_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

namespace json = base::json;

TEST(PresetManifest, TheBuiltInManifestReads) {
  auto m = read_manifest(kBuiltinManifestText);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->schemaVersion, 1u);
  EXPECT_EQ(m->defaultId, "qvx-unison-lead");
  std::vector<std::string> ids;
  for (const ManifestPreset& p : m->presets) {
    ids.push_back(p.id);
    EXPECT_EQ(p.localizedNames.size(), 9u) << p.id;
    // rfind with position 0 can match only at the start, so this is a prefix test: any other kind
    // gives npos, not 0.
    EXPECT_EQ(p.kind.rfind("modular:", 0), 0u) << p.id;
  }
  // Vector equality also fixes count and order, which the indices 0, 1 and 7 below depend on.
  EXPECT_EQ(ids, (std::vector<std::string>{"qvx-fm-bell", "qvx-analog-sub", "qvx-additive",
                                           "qvx-filter-bank", "qvx-wavetable-pad",
                                           "qvx-ladder-bass", "qvx-unison-lead", "qvx-mono-lead"}));
  const ManifestPreset& bell = m->presets[0];
  EXPECT_EQ(bell.name, "FM Bell");
  EXPECT_EQ(bell.category, "synth");
  EXPECT_EQ(bell.kind, "modular:fm-bell");
  EXPECT_EQ(bell.localizedNames.at("ja"), "FM ベル");
  EXPECT_EQ(bell.localizedNames.at("ru"), "FM-колокол");
  EXPECT_EQ(m->presets[1].localizedNames.at("zh-CN"), "模拟减法合成");
  EXPECT_EQ(m->presets[7].localizedNames.at("fr"), "Lead mono");
}

TEST(PresetManifest, TheTextIsPrettyPrintedWithKeysInItsOrder) {
  const std::string_view t = kBuiltinManifestText;
  const auto id = t.find("\n      \"id\": \"qvx-fm-bell\"");
  const auto name = t.find("\n      \"name\": \"FM Bell\"");
  const auto category = t.find("\n      \"category\": \"synth\"");
  const auto kind = t.find("\n      \"kind\": \"modular:fm-bell\"");
  const auto localized = t.find("\n      \"localizedNames\": {");
  // One npos check covers all five keys: npos is the largest value, so a missing earlier key would
  // fail its less-than below.
  ASSERT_NE(localized, std::string_view::npos);
  EXPECT_LT(id, name);
  EXPECT_LT(name, category);
  EXPECT_LT(category, kind);
  EXPECT_LT(kind, localized);
}

TEST(PresetManifest, ReadingRules) {
  // Left without braces so that a row can append more keys before closing the object.
  const std::string preset = R"("id":"a","name":"A","category":"synth","kind":"modular:init")";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  };
  // A repeated field is refused, but a repeated language tag is not. The positional form takes
  // localizedNames third, as in the expected-field list, while the built-in text writes it last.
  const Case cases[] = {
      {"no localized names", "{" + preset + "}", ""},
      {"unknown key", "{" + preset + R"(,"colour":"red"})",
       "unknown field `colour`, expected one of `id`, `name`, `localizedNames`, `category`, "
       "`kind`"},
      {"no kind", R"({"id":"a","name":"A","category":"synth"})", "missing field `kind`"},
      {"key twice", "{" + preset + R"(,"id":"b"})", "duplicate field `id`"},
      {"tag twice keeps the last", "{" + preset + R"(,"localizedNames":{"de":"X","de":"Y"}})", ""},
      {"name not a string", "{" + preset + R"(,"localizedNames":{"de":1}})",
       "invalid type: integer `1`, expected a string"},
      {"positional", R"(["a","A",{},"synth","modular:init"])", ""},
  };
  for (const Case& c : cases) {
    auto r = json::from_text<ManifestPresetCodec>(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
  }
  // The table shows only that a repeated tag reads; this shows which value survives.
  auto last = json::from_text<ManifestPresetCodec>("{" + preset +
                                                   R"(,"localizedNames":{"de":"X","de":"Y"}})");
  EXPECT_EQ(last->localizedNames.at("de"), "Y");

  const Case manifests[] = {
      {"unknown key", R"({"schemaVersion":1,"default":"a","presets":[],"x":0})",
       "unknown field `x`, expected one of `schemaVersion`, `default`, `presets`"},
      {"negative version", R"({"schemaVersion":-1,"default":"a","presets":[]})",
       "invalid value: integer `-1`, expected u32"},
      {"version beyond 32 bits", R"({"schemaVersion":4294967296,"default":"a","presets":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"trailing text", R"({"schemaVersion":1,"default":"a","presets":[]} {})",
       "trailing characters"},
  };
  // Every row here must be refused, so there is no success branch.
  for (const Case& c : manifests) {
    auto r = read_manifest(c.text);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
  // 4294967295 is 2^32 - 1, the largest version that fits, one below the refused row. It also
  // shows that an empty preset list reads, even with a default that matches no entry.
  EXPECT_TRUE(read_manifest(R"({"schemaVersion":4294967295,"default":"a","presets":[]})"));
}

}  // namespace
}  // namespace brisquel
