/*
 * Checks that settings survive the trip through JSON text and that bad text is refused with an
 * exact message. Most tests parse a string with from_json, compare members, then look for
 * fragments in the output of to_json. The reader accepts several spellings and shapes for one
 * value, while the writer has one form, so reading and writing are checked separately. The last
 * test covers the stem labels and language codes that go with the settings.
 */
#include "tamblin/app_settings.h"

#include <gtest/gtest.h>

namespace {

using tamblin::AppSettings;
using tamblin::Language;

TEST(AppSettings, EmptyObjectReadsAsDefaultsAndWritesPretty) {
  auto s = AppSettings::from_json("{}");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, AppSettings{});
  // Compares the whole text, so member order, two-space indentation and the missing final newline
  // are all fixed. The null appearance members are written out, but the two unset layouts have no
  // key at all.
  EXPECT_EQ(s->to_json(),
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"appearance\": {\n"
            "    \"appearance\": null,\n"
            "    \"accent\": null\n"
            "  },\n"
            "  \"locale\": \"en\",\n"
            "  \"chordDisplay\": \"absolute\",\n"
            "  \"followPlayhead\": true,\n"
            "  \"recentFiles\": []\n"
            "}");
}

TEST(AppSettings, RoundTripsEveryMember) {
  AppSettings s = AppSettings::with_locale(Language::Japanese);
  // The members set from here on differ from their defaults, so one that is lost in writing or
  // reading makes the final comparison fail.
  s.schemaVersion = 7;
  s.appearance = {"light", "amber"};
  s.chordDisplay = tamblin::ChordDisplay::Degree;
  s.followPlayhead = false;
  s.recentFiles = {"/music/a \"b\".mp3", "/music/曲.flac"};
  s.desktopLayout = tamblin::LayoutSettings{650, 220, false};
  // A layout holding default values is still a set layout and must not come back as unset.
  s.pluginLayout = tamblin::LayoutSettings{};
  const std::string text = s.to_json();
  EXPECT_NE(text.find("\"/music/曲.flac\""), std::string::npos);  // UTF-8 unescaped
  EXPECT_NE(text.find(R"("/music/a \"b\".mp3")"), std::string::npos);
  auto back = AppSettings::from_json(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);

  // Text that is not UTF-8 is saved with each invalid part replaced, never refused.
  s.recentFiles = {
      "/music/a\xFF"
      "b.wav"};
  // The byte FF becomes U+FFFD, which is EF BF BD in UTF-8, and the text around it stays. The
  // literals are split before the b because a hex escape would otherwise take it in as another
  // digit.
  EXPECT_NE(s.to_json().find("\"/music/a\xEF\xBF\xBD"
                             "b.wav\""),
            std::string::npos);
}

TEST(AppSettings, ReadsLocaleSpellingsAndWritesTheCode) {
  struct Case {
    const char* json;
    Language language;
    const char* written;
  };
  // The object form with a null value names a variant just as the plain string does. Whatever the
  // spelling read, one code per language is written: zh-TW comes back as zh-Hant.
  const Case cases[] = {
      {R"("zh-TW")", Language::ChineseTraditional, "zh-Hant"},
      {R"("zh")", Language::ChineseSimplified, "zh-CN"},
      {R"("ZhHans")", Language::ChineseSimplified, "zh-CN"},
      {R"("Ru")", Language::Russian, "ru"},
      {R"({"Fr": null})", Language::French, "fr"},
  };
  for (const Case& c : cases) {
    // The case text brings its own quotes or braces, so it is spliced in as raw JSON.
    auto s = AppSettings::from_json(std::string(R"({"locale":)") + c.json + "}");
    ASSERT_TRUE(s) << c.json << ": " << s.error();
    EXPECT_EQ(s->locale, c.language) << c.json;
    EXPECT_NE(s->to_json().find(std::string("\"locale\": \"") + c.written + "\""),
              std::string::npos);
  }
}

TEST(AppSettings, RefusesTheWholeFileOnBadMembers) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The column is that of the first character of the offending value, or of the repeated key: in
  // the first case the quote before EN is character 11. A null error means that only the refusal
  // is checked, not its wording.
  const Case cases[] = {
      {R"({"locale":"EN"})",
       "unknown variant `EN`, expected one of `En`, `en`, `Zh`, `ZhHans`, `zh`, `zh-CN`, "
       "`zh-Hans`, `ZhHant`, `zh-Hant`, `zh-TW`, `Ja`, `ja`, `Ko`, `ko`, `De`, `de`, `Fr`, "
       "`fr`, `Es`, `es`, `Pt`, `pt`, `Ru`, `ru` at line 1 column 11"},
      {R"({"locale":"de-DE"})", nullptr},
      {R"({"chordDisplay":"roman"})",
       "unknown variant `roman`, expected `absolute` or `degree` at line 1 column 17"},
      {R"({"desktopLayout":{"timelinePerMille":70000}})",
       "invalid value: integer `70000`, expected u16 at line 1 column 38"},
      {R"({"followPlayhead":true,"followPlayhead":false})",
       "duplicate field `followPlayhead` at line 1 column 24"},
      {R"({"recentFiles":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 17"},
      {R"({"recentFiles":["/m/a.flac","/m/small.flac\u0000/x.wav"]})",
       "invalid value: string \"/m/small.flac\\u0000/x.wav\", expected a path without NUL "
       "characters at line 1 column 29"},
      {R"({"schemaVersion":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {"", "EOF while parsing a value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto s = AppSettings::from_json(c.json);
    ASSERT_FALSE(s) << c.json;
    if (c.error) {
      EXPECT_EQ(s.error().text(), c.error) << c.json;
    }
  }
}

TEST(AppSettings, ReadsLayoutsUnknownKeysAndTheArrayForm) {
  // An empty layout object is read as a set layout with 0, 0 and true, whereas null leaves the
  // layout unset. Unknown keys are skipped at both levels, however deeply their values nest.
  auto s = AppSettings::from_json(
      R"({"desktopLayout":{},"pluginLayout":null,"mystery":{"deep":[1,2,{"x":null}]},)"
      R"("appearance":{"accent":"teal","other":1},"chordDisplay":{"degree":null},"schemaVersion":7})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->desktopLayout, (tamblin::LayoutSettings{0, 0, true}));
  EXPECT_FALSE(s->pluginLayout);
  EXPECT_EQ(s->appearance.accent, "teal");
  EXPECT_EQ(s->chordDisplay, tamblin::ChordDisplay::Degree);
  EXPECT_EQ(s->schemaVersion, 7u);
  const std::string text = s->to_json();
  // Unknown keys are not carried along, so saving drops them from the text.
  EXPECT_EQ(text.find("mystery"), std::string::npos);
  EXPECT_EQ(text.find("pluginLayout"), std::string::npos);

  // In the array form members go by position: schema version, appearance, locale. The ones after
  // the end of the array take their defaults, here followPlayhead.
  auto array = AppSettings::from_json(R"([3, ["dark"], "ko"])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->schemaVersion, 3u);
  EXPECT_EQ(array->appearance.appearance, "dark");
  EXPECT_EQ(array->locale, Language::Korean);
  EXPECT_TRUE(array->followPlayhead);
}

TEST(AppSettings, LabelsStemsPerLanguage) {
  using tamblin::StemKind;
  // The Korean word for guitar also means "other", so the Other stem needs a longer label to stay
  // distinct.
  EXPECT_EQ(tamblin::stem_kind_localized_label(Language::Korean, StemKind::Other), "기타 악기");
  EXPECT_EQ(tamblin::stem_kind_localized_label(Language::Korean, StemKind::Guitar), "기타");
  EXPECT_EQ(tamblin::stem_kind_localized_label(Language::ChineseSimplified, StemKind::Guitar),
            tamblin::stem_kind_localized_label(Language::ChineseTraditional, StemKind::Guitar));
  EXPECT_EQ(tamblin::stem_kind_localized_label(Language::Spanish, StemKind::Drums), "Batería");
  EXPECT_EQ(tamblin::stem_kind_localized_label(Language::English, StemKind::Keyboard), "Keyboard");
  EXPECT_EQ(Language(Language::ChineseTraditional).code(), "zh-Hant");
  EXPECT_EQ(tamblin::language_from_code("Pt").value(), Language::Portuguese);
}

}  // namespace
