// JSON forms of the correction target records: defaults, what each refuses, and
// the writer's choice of keys.

#include "ludmark/domain/target_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "record_testing.h"

namespace ludmark {
namespace {

namespace json = base::json;
using testing::error_of;
using testing::parsed;
using testing::text_of;

// Reads JSON text through the codecs for target rules, regions, correction parameters, patches and
// formant settings, then compares either the text written back or the exact error. The records are
// accepted as objects or as arrays in field order, and absent fields take defaults unless the
// record requires them. Tables pair an input with `written`, or with null and a `message` when
// reading must fail. This constant is the full text of an untouched rules record; the rules and
// region tests both compare with it, so a changed default or key order has to be changed here too.
constexpr const char* kDefaultRules =
    R"({"scale":{"tonic":"C","kind":"chromatic"},"range":[0,127],"notes":["inherit","inherit",)"
    R"("inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit",)"
    R"("inherit"],"max_shift_semitones":3.0})";

TEST(TargetJson, RulesReadTheirDefaultsAndWriteEveryKey) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: the reading fails with `message`
    const char* message;
  };
  // A named string, because the table keeps only its c_str() pointer. The error falls on the
  // closing bracket: 10 characters of opening, 11 words of 7 and 10 commas make 97, so the bracket
  // is column 98.
  const std::string eleven = R"({"notes":["allow","allow","allow","allow","allow","allow","allow",)"
                             R"("allow","allow","allow","allow"]})";
  // The accepted rows show what reading normalizes: the integer 1 is written as 1.0, the repeated
  // 7 in a custom scale is dropped, {"allow":null} becomes plain "allow", and a three-element
  // array leaves max_shift_semitones at 3.0. A range of one note, [60,60], is allowed.
  const Case cases[] = {
      {"{}", kDefaultRules, nullptr},
      {"[]", kDefaultRules, nullptr},
      {R"({"range":[60,60],"max_shift_semitones":1})",
       R"({"scale":{"tonic":"C","kind":"chromatic"},"range":[60,60],"notes":["inherit","inherit",)"
       R"("inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit",)"
       R"("inherit","inherit"],"max_shift_semitones":1.0})",
       nullptr},
      {R"([{"tonic":"Cs","kind":{"custom":[0,4,7,7]}},[0,127],[{"allow":null},"forbid","bypass",)"
       R"("inherit","inherit","inherit","inherit","inherit","inherit","inherit","inherit",)"
       R"("inherit"]])",
       R"({"scale":{"tonic":"Cs","kind":{"custom":[0,4,7]}},"range":[0,127],"notes":["allow",)"
       R"("forbid","bypass","inherit","inherit","inherit","inherit","inherit","inherit","inherit",)"
       R"("inherit","inherit"],"max_shift_semitones":3.0})",
       nullptr},
      {R"({"range":[61,60]})", nullptr, "pitch range must be ordered at line 1 column 10"},
      {R"({"range":[0,128]})", nullptr,
       "invalid pitch: MIDI note must be in 0..=127 at line 1 column 10"},
      {R"({"range":[0,256]})", nullptr,
       "invalid value: integer `256`, expected u8 at line 1 column 13"},
      {R"({"scale":{"tonic":"C#","kind":"major"}})", nullptr,
       "unknown variant `C#`, expected one of `C`, `Cs`, `D`, `Ds`, `E`, `F`, `Fs`, `G`, `Gs`, "
       "`A`, `As`, `B` at line 1 column 19"},
      {R"({"scale":{"tonic":"Db","kind":"major"}})", nullptr,
       "unknown variant `Db`, expected one of `C`, `Cs`, `D`, `Ds`, `E`, `F`, `Fs`, `G`, `Gs`, "
       "`A`, `As`, `B` at line 1 column 19"},
      {eleven.c_str(), nullptr,
       "invalid length 11, expected an array of length 12 at line 1 column 98"},
      {R"({"max_shift":3})", nullptr,
       "unknown field `max_shift`, expected one of `scale`, `range`, `notes`, "
       "`max_shift_semitones` at line 1 column 2"},
      {R"({"scale":null})", nullptr,
       "invalid type: null, expected struct Scale at line 1 column 10"},
      {"7", nullptr, "invalid type: integer `7`, expected struct TargetRules at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto rules = TargetRulesCodec::read(parsed(c.text));
    if (c.written) {
      ASSERT_TRUE(rules) << c.text << ": " << rules.error().text();
      EXPECT_EQ(text_of<TargetRulesCodec>(*rules), c.written) << c.text;
    } else {
      ASSERT_FALSE(rules) << c.text;
      // Columns are compared too, and they tell which check refused. 256 does not fit a u8 and is
      // reported at the number, column 13; 128 fits and fails only the MIDI check, reported at the
      // start of the range, column 10.
      EXPECT_EQ(rules.error().text(), c.message) << c.text;
    }
  }
  // Compares values and not text, so a reader and a writer that were wrong in the same way would
  // still be noticed.
  EXPECT_EQ(*TargetRulesCodec::read(parsed("{}")), harmony::TargetRules::defaults());
}

TEST(TargetJson, RegionsNeedEveryKeyAndLeaveTheirSpanToTheResolver) {
  // Start equal to end is an empty span, yet the codec reads it and writes it back unchanged.
  auto empty = TargetRegionCodec::read(parsed(R"({"start":5,"end":5,"rules":{}})"));
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(text_of<TargetRegionCodec>(*empty),
            std::string(R"({"start":5,"end":5,"rules":)") + kDefaultRules + "}");
  // A missing key is known only once the object ends, so the column is that of the closing brace,
  // 20.
  const auto missing = error_of<TargetRegionCodec>(parsed(R"({"start":0,"end":10})"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->text(), "missing field `rules` at line 1 column 20");
  auto positional = TargetRegionCodec::read(parsed("[0,10,{}]"));
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->end, 10u);
}

TEST(TargetJson, ParametersTakeDefaultsAndPatchesWriteOnlyWhatIsSet) {
  auto params = CorrectionParamsCodec::read(parsed("{}"));
  ASSERT_TRUE(params);
  EXPECT_EQ(*params, pitch::CorrectionParams{});
  EXPECT_EQ(text_of<CorrectionParamsCodec>(*params),
            R"({"center":0.0,"modulation":1.0,"drift":0.0,"shift_semitones":0.0,"fine_cents":0.0,)"
            R"("retune_ms":0.0,"humanize":0.0,"flex_cents":0.0,"vibrato_depth_cents":0.0,)"
            R"("vibrato_rate_hz":0.0,"vibrato_preserve":1.0,"vibrato_onset_ms":0.0,)"
            R"("transition_ms":0.0,"tilt_cents":0.0,"offset_cents":0.0,"scale":1.0,)"
            R"("limit_cents":2400.0,"leveling":0.0})");
  // Two elements fill center and modulation, the first two fields; the tail keeps its defaults,
  // such as the 2400 cents of limit_cents.
  auto positional = CorrectionParamsCodec::read(parsed("[0.5,2]"));
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->modulation, 2.0f);
  EXPECT_EQ(positional->limit_cents, 2400.0f);

  struct Case {
    const char* text;
    const char* written;  // nullptr: refused with `message`
    const char* message;
  };
  // In a patch null means not set, so {"retune_ms":null} is written back as {}. Keys come out in
  // field order, not input order: center before leveling.
  const Case patches[] = {
      {R"({"retune_ms":20})", R"({"retune_ms":20.0})", nullptr},
      {R"({"retune_ms":null})", "{}", nullptr},
      {R"({"leveling":0.25,"center":1})", R"({"center":1.0,"leveling":0.25})", nullptr},
      {R"({"retune":20})", nullptr,
       "unknown field `retune`, expected one of `center`, `modulation`, `drift`, "
       "`shift_semitones`, `fine_cents`, `retune_ms`, `humanize`, `flex_cents`, "
       "`vibrato_depth_cents`, `vibrato_rate_hz`, `vibrato_preserve`, `vibrato_onset_ms`, "
       "`transition_ms`, `tilt_cents`, `offset_cents`, `scale`, `limit_cents`, `leveling` at "
       "line 1 column 2"},
      {R"({"center":"x"})", nullptr,
       "invalid type: string \"x\", expected f32 at line 1 column 11"},
  };
  for (const Case& c : patches) {
    auto patch = ParameterPatchCodec::read(parsed(c.text));
    if (c.written) {
      ASSERT_TRUE(patch) << c.text << ": " << patch.error().text();
      EXPECT_EQ(text_of<ParameterPatchCodec>(*patch), c.written);
    } else {
      ASSERT_FALSE(patch) << c.text;
      EXPECT_EQ(patch.error().text(), c.message);
    }
  }
  auto retune = ParameterPatchCodec::read(parsed(R"({"retune_ms":20})"));
  // Equality with a patch that has one field set proves that the other fields stay unset and are
  // not filled with defaults.
  pitch::ParameterPatch only_retune;
  only_retune.retune_ms = 20.0f;
  EXPECT_EQ(*retune, only_retune);
  // A required float written as null (a NaN in memory) does not read back.
  const auto nan = error_of<CorrectionParamsCodec>(parsed(R"({"drift":null})"));
  ASSERT_TRUE(nan);
  // The same null that a patch takes as unset is refused here, because a full parameter record has
  // no unset state.
  EXPECT_EQ(nan->text(), "invalid type: null, expected f32 at line 1 column 10");
}

TEST(TargetJson, FormantSettingsDefaultToFullPreservation) {
  auto settings = FormantSettingsCodec::read(parsed("{}"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(text_of<FormantSettingsCodec>(*settings),
            R"({"shift_semitones":0.0,"preserve":1.0,"pitch_envelope_shift_semitones":0.0})");
  // A one-element array sets the shift alone, and preserve stays at its default of 1.0.
  auto shifted = FormantSettingsCodec::read(parsed("[2.5]"));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->shift_semitones, 2.5f);
  EXPECT_EQ(shifted->preserve, 1.0f);
  // A boolean is neither object nor array, so the refusal names the whole record at column 1.
  const auto bad = error_of<FormantSettingsCodec>(parsed("true"));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->text(),
            "invalid type: boolean `true`, expected struct FormantSettings at line 1 column 1");
}

}  // namespace
}  // namespace ludmark
