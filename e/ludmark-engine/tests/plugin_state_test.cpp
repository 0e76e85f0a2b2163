// The plug-in state record: skipped keys, required keys, the packed preset code
// and the value rules of writing and restoring.

#include "ludmark/domain/plugin_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "record_testing.h"

namespace {

namespace json = base::json;
using ludmark::PluginStateWire;
using ludmark::PluginStateWireCodec;
using ludmark::testing::text_of;

// Left open on purpose: each test appends its own keys and the closing brace. Key order and number
// format must match the writer's, because written text is compared with this string plus a tail.
const std::string kBase =
    R"({"compareOriginal":false,"bypass":true,"outputGain":0.5,"originBeats":2.0,)"
    R"("lockedTempoBpm":null,"title":"take","sourceWav":null,"project":null,"analysis":null)";

std::expected<PluginStateWire, json::JsonError> from(const std::string& text) {
  return json::from_text<PluginStateWireCodec>(text);
}

TEST(PluginStateJson, SkipsUnknownKeysAndRefusesMissingOnes) {
  auto plain = from(kBase + "}");
  ASSERT_TRUE(plain) << plain.error().text();
  auto extra = from(kBase + R"(,"later":{"a":[1,{"b":null}],"c":"d"}})");
  ASSERT_TRUE(extra) << extra.error().text();
  EXPECT_EQ(text_of<PluginStateWireCodec>(*extra), text_of<PluginStateWireCodec>(*plain));
  // The writer always adds quilletEnabled, even when it was not read, but leaves out quilletPreset
  // when there is none.
  EXPECT_EQ(text_of<PluginStateWireCodec>(*plain), kBase + R"(,"quilletEnabled":false})");

  struct Case {
    std::string text;
    std::optional<std::string> message;  // nullopt: reads
  };
  // Cuts one key and its value out of the base text. The value ends at the next comma or brace, so
  // this works only for plain values without either; "title" removes `"title":"take",` with its
  // comma.
  const auto without = [&](std::string_view key) {
    std::string t = kBase + "}";
    const auto at = t.find("\"" + std::string(key) + "\"");
    const auto end = t.find_first_of(",}", t.find(':', at));
    t.erase(at, end - at + (t[end] == ',' ? 1 : 0));
    // Removing the last key leaves a comma in front of the closing brace, which would be invalid
    // JSON, so it goes too.
    if (t[t.size() - 2] == ',') t.erase(t.size() - 2, 1);
    return t;
  };
  // The record may also be an array in field order. Nine elements are enough because the two
  // quillet fields may be absent, yet the message for eight still names all 11.
  const Case cases[] = {
      {without("title"), "missing field `title`"},
      {without("compareOriginal"), "missing field `compareOriginal`"},
      {without("outputGain"), "missing field `outputGain`"},
      {without("project"), std::nullopt},
      {kBase + "}  \n\t ", std::nullopt},
      {kBase + "} x", "trailing characters"},
      {R"([false,true,1.0,0.0,null,"t",null,null,null])", std::nullopt},
      {R"([false,true,1.0,0.0,null,"t",null,null])",
       "invalid length 8, expected struct PluginStateWire with 11 elements"},
  };
  for (const Case& c : cases) {
    auto read = from(c.text);
    if (c.message) {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error().message, *c.message) << c.text;
    } else {
      EXPECT_TRUE(read) << c.text << ": " << read.error().text();
    }
  }
}

TEST(PluginStateJson, PresetCodeRoundTrips) {
  struct Case {
    std::string keys;
    std::uint32_t code;
    std::string written;
  };
  // The code is (preset + 1) * 2, plus 1 when on: 16 on gives 35, and 0 off gives 2, which keeps
  // preset 0 apart from no preset. An enabled switch without a valid preset gives 0.
  const Case cases[] = {
      {R"(,"quilletEnabled":true,"quilletPreset":16)", 35,
       R"(,"quilletEnabled":true,"quilletPreset":16})"},
      {R"(,"quilletEnabled":false,"quilletPreset":0)", 2,
       R"(,"quilletEnabled":false,"quilletPreset":0})"},
      {R"(,"quilletEnabled":true,"quilletPreset":17)", 0, R"(,"quilletEnabled":false})"},
      {R"(,"quilletEnabled":true)", 0, R"(,"quilletEnabled":false})"},
  };
  for (const Case& c : cases) {
    auto read = from(kBase + c.keys + "}");
    ASSERT_TRUE(read) << c.keys;
    const std::uint32_t code = read->quillet_code();
    EXPECT_EQ(code, c.code) << c.keys;
    PluginStateWire out = *read;
    // The copy still holds the keys as read, so code 0 has to clear both the switch and a stale
    // preset such as 17.
    out.set_quillet_code(code);
    EXPECT_EQ(text_of<PluginStateWireCodec>(out), kBase + c.written) << c.keys;
  }
}

TEST(PluginStateJson, EveryFieldSurvivesARoundTripWithValuesOffItsDefault) {
  // A field the reader drops comes back as its default; every value here differs from
  // it, and each field read back is compared with the one written.
  PluginStateWire s;
  s.compare_original = true;
  s.bypass = true;
  s.output_gain = 0.5f;
  s.origin_beats = 2.5;
  s.locked_tempo_bpm = 96.0;
  s.title = "take";
  s.source_wav = "/takes/lead.wav";
  s.project = ludmark::Project::create("ballad", 44100).value();
  // Built through its own codec; its rate of 44100 and its 10 source frames agree with the
  // analysis below.
  auto notes = json::from_text<ludmark::NoteSequenceCodec>(
      R"({"rate":44100,"source_frames":10,"notes":[],"next_id":4})");
  ASSERT_TRUE(notes) << notes.error().text();
  s.analysis = ludmark::AnalysisResult{ludmark::AssetId{base::Uuid{1, 2}},
                                       {10, std::string(64, 'a')},
                                       {pitch::PitchDetector::Yin, 44100, 16000, 10, 256, {}},
                                       *notes};
  s.set_quillet_code(35);  // on, preset 16
  // Checks the decoding first, 35 = (16 + 1) * 2 + 1, so a fault there is not mistaken for a lost
  // field.
  ASSERT_TRUE(s.quillet_enabled);
  ASSERT_EQ(s.quillet_preset, 16u);

  auto back = from(text_of<PluginStateWireCodec>(s));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->compare_original, s.compare_original);
  EXPECT_EQ(back->bypass, s.bypass);
  EXPECT_EQ(back->output_gain, s.output_gain);
  EXPECT_EQ(back->origin_beats, s.origin_beats);
  EXPECT_EQ(back->locked_tempo_bpm, s.locked_tempo_bpm);
  EXPECT_EQ(back->title, s.title);
  EXPECT_EQ(back->source_wav, s.source_wav);
  // Has to stop the test when the project is missing, since the next lines dereference it. The
  // project is compared by id and name only.
  ASSERT_TRUE(back->project);
  EXPECT_EQ(back->project->id, s.project->id);
  EXPECT_EQ(back->project->name, s.project->name);
  EXPECT_EQ(back->analysis, s.analysis);
  EXPECT_EQ(back->quillet_enabled, s.quillet_enabled);
  EXPECT_EQ(back->quillet_preset, s.quillet_preset);
}

TEST(PluginStateJson, ValuesAreBroughtIntoRange) {
  const float inf = std::numeric_limits<float>::infinity();
  struct GainCase {
    float in, out;
  };
  // Finite gains are clamped to 0..2, but infinity and NaN fall back to the neutral 1.0, so
  // infinity does not end at the upper limit.
  for (const GainCase& c :
       {GainCase{5.0f, 2.0f}, {-1.0f, 0.0f}, {0.7f, 0.7f}, {inf, 1.0f}, {std::nanf(""), 1.0f}})
    EXPECT_EQ(ludmark::sanitized_output_gain(c.in), c.out) << c.in;
  struct TempoCase {
    std::optional<double> in, out;
  };
  // Unlike the gain, a tempo out of range is dropped and not moved to the nearest limit: 320.5
  // becomes no tempo, while both limits themselves are kept.
  for (const TempoCase& c : {TempoCase{19.5, std::nullopt},
                             {320.5, std::nullopt},
                             {20.0, 20.0},
                             {320.0, 320.0},
                             {std::nan(""), std::nullopt},
                             {std::nullopt, std::nullopt}})
    EXPECT_EQ(ludmark::sanitized_locked_tempo(c.in), c.out) << c.in.value_or(-1);
  EXPECT_EQ(ludmark::sanitized_origin_beats(-4.0), 0.0);
  EXPECT_EQ(ludmark::sanitized_origin_beats(std::nan("")), 0.0);
  EXPECT_EQ(ludmark::sanitized_origin_beats(3.5), 3.5);

  auto read = from(R"({"compareOriginal":true,"bypass":false,"outputGain":5,"originBeats":-4,)"
                   R"("lockedTempoBpm":320.5,"title":"t"})");
  ASSERT_TRUE(read) << read.error().text();
  // Applies the three rules together: gain 5 becomes 2.0, origin -4 becomes 0.0 and tempo 320.5
  // becomes null. The optional keys missing from the input are written out as null.
  read->sanitize();
  EXPECT_EQ(text_of<PluginStateWireCodec>(*read),
            R"({"compareOriginal":true,"bypass":false,"outputGain":2.0,"originBeats":0.0,)"
            R"("lockedTempoBpm":null,"title":"t","sourceWav":null,"project":null,"analysis":null,)"
            R"("quilletEnabled":false})");
}

}  // namespace
