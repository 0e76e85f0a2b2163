// The document's words as one table: which records read past keys they do not
// know and which refuse them, the spelling of every enumeration in value order,
// and the key order each writer keeps (documents written by one build must read
// in another).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "harmony/chord_symbol.h"
#include "ludmark/domain/chord_json.h"
#include "ludmark/domain/note_edit_json.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/target_json.h"
#include "ludmark/domain/voice_json.h"
#include "record_testing.h"

namespace {

namespace json = base::json;
using ludmark::testing::message_of;
using ludmark::testing::text_of;

// These five records stop short of their closing brace, so a test can add one more key or just the
// brace. On its own none of them is valid JSON.
constexpr std::string_view kChord =
    R"({"name":"Cm","root":"C","quality":"Minor","intervals":[0,3,7],"bass":null)";
// The key order test reads this record and expects the writer to give back the same text, so the
// order of the keys and number spellings such as 220.0 and -3.0 matter here, not only the values.
constexpr std::string_view kFrame =
    R"({"analysis_position":256,"source_position":768,"raw_pitch_hz":220.0,)"
    R"("raw_confidence":0.5,"confidence":0.5,"pitch":220.0,"level_dbfs":-3.0)";
constexpr std::string_view kScale = R"({"tonic":"C","kind":"major")";
constexpr std::string_view kEdit = R"({"id":7)";
constexpr std::string_view kSelection = R"({"range":[0,10],"parameters":{})";

// Returns the read error of the record with one extra key, or nothing when the codec accepts it.
// The open record must already hold a key, because the added text starts with a comma.
template <class C>
std::optional<std::string> with_extra_key(std::string_view open_record) {
  // The extra value is an array with an object inside, so a codec that reads past the key has to
  // skip a whole nested value and still find the closing brace after it.
  return message_of<C>(std::string(open_record) + R"(,"comment":[1,{"a":2}]})");
}

TEST(DocumentVocabulary, UnknownKeysAreReadPastOrRefusedByRecord) {
  struct Case {
    const char* record;
    std::optional<std::string> with_extra;  // the error of a record with one key too many
    bool reads;
  };
  const Case cases[] = {
      {"ChordSymbol", with_extra_key<ludmark::ChordSymbolCodec>(kChord), true},
      {"PitchFrame", with_extra_key<ludmark::PitchFrameCodec>(kFrame), true},
      {"Scale", with_extra_key<ludmark::ScaleCodec>(kScale), false},
      {"NoteEdit", with_extra_key<ludmark::NoteEditCodec>(kEdit), false},
      {"SelectionEdit", with_extra_key<ludmark::SelectionEditCodec>(kSelection), false},
      // The mix of a voice's variation, the only place the document holds one.
      {"VoiceMix",
       message_of<ludmark::VoiceSettingsCodec>(R"({"mix":{"gain":1.0,"comment":[1,{"a":2}]}})"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    if (c.reads) {
      // The streamed text is evaluated only when the expectation fails, which is when the optional
      // holds an error and may be dereferenced.
      EXPECT_FALSE(c.with_extra) << *c.with_extra;
    } else {
      // This has to be an ASSERT: the next line dereferences the optional, which is empty if the
      // record was accepted.
      ASSERT_TRUE(c.with_extra);
      EXPECT_NE(c.with_extra->find("unknown field `comment`"), std::string::npos) << *c.with_extra;
    }
  }
}

TEST(DocumentVocabulary, ScaleKindsAreSpelledInValueOrder) {
  // The position in this table is the numeric value of the enumerator, from chromatic at 0 to
  // blues at 12. A kind inserted in the middle would shift the ones after it and fail here. The
  // custom kind is absent because it is written as an object, not a word.
  constexpr std::string_view kNames[] = {
      "chromatic", "major",  "minor",      "harmonic-minor", "melodic-minor",    "dorian",
      "phrygian",  "lydian", "mixolydian", "locrian",        "major-pentatonic", "minor-pentatonic",
      "blues"};
  for (std::size_t value = 0; value < std::size(kNames); ++value) {
    SCOPED_TRACE(kNames[value]);
    const std::string text =
        std::string(R"({"tonic":"C","kind":")") + std::string(kNames[value]) + R"("})";
    auto scale = json::from_text<ludmark::ScaleCodec>(text);
    ASSERT_TRUE(scale) << scale.error().text();
    // For example, "minor" is at index 2 and must read as the kind whose value is 2. Writing that
    // scale again must give the same text, so reader and writer share one spelling.
    EXPECT_EQ(static_cast<std::size_t>(scale->kind), value);
    EXPECT_EQ(text_of<ludmark::ScaleCodec>(*scale), text);
  }
}

TEST(DocumentVocabulary, CustomScalesAndTuneTargetsAreObjects) {
  struct Case {
    const char* text;
    std::optional<std::string> error;  // nothing: reads and writes back as itself
  };
  // 12 is the first interval past the allowed range. An empty list is refused with the same text,
  // so a custom scale has at least one interval.
  const Case scales[] = {
      {R"({"tonic":"C","kind":{"custom":[0,3,7]}})", std::nullopt},
      {R"({"tonic":"C","kind":{"custom":[12]}})", "custom intervals must be in 0..=11"},
      {R"({"tonic":"C","kind":{"custom":[]}})", "custom intervals must be in 0..=11"},
  };
  for (const Case& c : scales) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_of<ludmark::ScaleCodec>(c.text), c.error);
    if (!c.error) {
      const harmony::Scale s = *json::from_text<ludmark::ScaleCodec>(c.text);
      EXPECT_EQ(s.kind, harmony::ScaleKind::Custom);
      // Each interval n sets bit n: 0, 3 and 7 give 1 + 8 + 128 = 137.
      EXPECT_EQ(s.custom_mask, 0b10001001u);
      EXPECT_EQ(text_of<ludmark::ScaleCodec>(s), c.text);
    }
  }
  // "keep" and "bypass" are bare strings, while tune carries its pitch and must be an object. The
  // bare word "tune" is a known variant in the wrong shape, so its error differs from that of the
  // unknown word "snap".
  const Case targets[] = {
      {R"({"tune":440.0})", std::nullopt},
      {R"("keep")", std::nullopt},
      {R"("bypass")", std::nullopt},
      {R"("tune")", R"(invalid type: string "tune", expected newtype variant)"},
      {R"({"tune":-1.0})", "pitch must be finite and positive"},
      {R"("snap")", "unknown variant `snap`, expected one of `keep`, `bypass`, `tune`"},
  };
  for (const Case& c : targets) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_of<ludmark::NoteTargetCodec>(c.text), c.error);
    if (!c.error) {
      EXPECT_EQ(
          text_of<ludmark::NoteTargetCodec>(*json::from_text<ludmark::NoteTargetCodec>(c.text)),
          c.text);
    }
  }
}

TEST(DocumentVocabulary, WritersKeepTheKeyOrder) {
  harmony::ChordSymbol chord;
  chord.name = "G7";
  // The root is a semitone count above C, so 7 is written as "G". The bass is left unset and must
  // appear as null, not be dropped.
  chord.root = 7;
  chord.quality = harmony::SymbolQuality::Dominant7;
  chord.intervals = {0, 4, 7, 10};
  EXPECT_EQ(text_of<ludmark::ChordSymbolCodec>(chord),
            R"({"name":"G7","root":"G","quality":"Dominant7","intervals":[0,4,7,10],"bass":null})");

  const pitch::PitchFrame frame =
      *json::from_text<ludmark::PitchFrameCodec>(std::string(kFrame) + "}");
  EXPECT_EQ(text_of<ludmark::PitchFrameCodec>(frame), std::string(kFrame) + "}");

  // A voice's mix is always written whole, even when it holds the defaults.
  const std::string settings = text_of<ludmark::VoiceSettingsCodec>(pitch::VoiceSettings{});
  EXPECT_NE(settings.find(R"("mix":{"gain":1.0,"pan":0.0,"mute":false,"solo":false})"),
            std::string::npos)
      << settings;

  // The round trip alone would still pass if reader and writer changed a name together, so the two
  // fixed spellings below are checked as well.
  for (pitch::PitchDetector d : {pitch::PitchDetector::SwiftF0, pitch::PitchDetector::Yin})
    EXPECT_EQ(
        *json::from_text<ludmark::PitchDetectorCodec>(text_of<ludmark::PitchDetectorCodec>(d)), d);
  EXPECT_EQ(text_of<ludmark::PitchDetectorCodec>(pitch::PitchDetector::SwiftF0),
            R"("swift-f0-v030")");
  EXPECT_EQ(text_of<ludmark::PitchDetectorCodec>(pitch::PitchDetector::Yin), R"("yin")");
}

}  // namespace
