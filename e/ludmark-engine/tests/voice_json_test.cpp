// JSON forms of harmony voices: the document text, round trips of every mode,
// the bodies' and settings' reading rules.

#include "ludmark/domain/voice_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pitch::VoiceMode;
using pitch::VoiceSpec;

// Tonic 0 is written as "C" in the expected document text. The trailing 0 has no key of its own
// there.
harmony::Scale c_major() {
  return harmony::Scale{0, harmony::ScaleKind::Major, 0};
}

// One chord region over the given span. {0, 4, 7} are the major triad's semitones counted from C.
harmony::ChordRegion c_major_chord(pitch::SampleSpan span) {
  return harmony::ChordRegion{
      span, harmony::ChordSymbol{
                "C", {0, 4, 7}, 0, harmony::kNoPitchClass, harmony::SymbolQuality::Major}};
}

// The whole text is compared, so key order and number style are pinned as well as the values.
TEST(VoiceJson, VoicesRoundTripInTheDocumentForm) {
  namespace json = base::json;
  // The two 64-bit halves print as hex from the highest digit down: the first gives
  // 01234567-89ab-cdef, the second fedc-ba9876543210.
  VoiceSpec spec{42,
                 base::Uuid{0x0123456789abcdefull, 0xfedcba9876543210ull},
                 VoiceMode{VoiceMode::Contrary{c_major(), 62}},
                 {}};
  // -5.5 and the pan of 0.25 are exact in binary, so the text comparison and the round trip need
  // no tolerance.
  spec.settings.fine_cents = -5.5f;
  spec.settings.offset_frames = -480;
  spec.settings.seed = 7;
  spec.settings.mix.pan = 0.25f;
  // Settings left at their defaults are still written out, and whole floats keep their ".0".
  const std::string text = json::to_text<ludmark::VoiceSpecCodec>(spec);
  EXPECT_EQ(text, R"({"id":42,"asset":"01234567-89ab-cdef-fedc-ba9876543210",)"
                  R"("mode":{"contrary":{"scale":{"tonic":"C","kind":"major"},"pivot":62}},)"
                  R"("settings":{"fine_cents":-5.5,"offset_frames":-480,"pitch_jitter_cents":0.0,)"
                  R"("timing_jitter_frames":0,"seed":7,"formant_semitones":0.0,)"
                  R"("mix":{"gain":1.0,"pan":0.25,"mute":false,"solo":false}}})");
  EXPECT_EQ(*ludmark::VoiceSpecCodec::read(*json::parse(text)), spec);

  // The modes other than contrary go through the mode codec by themselves. The list is kept by
  // hand, so a new mode is covered once it is added here.
  for (const VoiceMode& mode :
       {VoiceMode{VoiceMode::Fixed{-12}}, VoiceMode{VoiceMode::Diatonic{c_major(), 3}},
        VoiceMode{VoiceMode::Chord{{c_major_chord({0, 48000})}, 4}},
        VoiceMode{VoiceMode::Midi{{{{10, 20}, 64}}}}, VoiceMode{VoiceMode::DoubleTrack{}}}) {
    EXPECT_EQ(
        *json::from_text<ludmark::VoiceModeCodec>(json::to_text<ludmark::VoiceModeCodec>(mode)),
        mode);
  }
}

TEST(VoiceJson, ModesAndSettingsReadAsTheDocumentWritesThem) {
  namespace json = base::json;
  struct Case {
    const char* text;
    const char* message;  // nullptr: reads
  };
  // A body may be an object or a positional array, and an extra key such as "comment" is passed
  // over. The columns point at the offending spot: in {"fixed":{"semitones":200}} the 2 of 200 is
  // character 23.
  const Case modes[] = {
      {R"("double-track")", nullptr},
      {R"({"double-track":null})", nullptr},
      {R"({"fixed":{"semitones":7,"comment":"x"}})", nullptr},
      {R"({"fixed":[7]})", nullptr},
      {R"({"diatonic":{"scale":{"tonic":"D","kind":"dorian"},"degrees":-2}})", nullptr},
      {R"("fixed")",
       "invalid type: string \"fixed\", expected struct variant of VoiceMode at line 1 column 1"},
      {R"({"fixed":{}})", "missing field `semitones` at line 1 column 11"},
      {R"({"fixed":{"semitones":200}})",
       "invalid value: integer `200`, expected i8 at line 1 column 23"},
      {R"({"contrary":{"scale":{"tonic":"C","kind":"major"},"pivot":128}})",
       "MIDI note must be in 0..=127 at line 1 column 59"},
      {R"({"harmonize":{}})",
       "unknown variant `harmonize`, expected one of `fixed`, `diatonic`, `chord`, `midi`, "
       "`contrary`, "
       "`double-track` at line 1 column 2"},
  };
  for (const Case& c : modes) {
    // Each text is well-formed JSON, so a failure comes from the codec's own rules.
    auto mode = ludmark::VoiceModeCodec::read(*json::parse(c.text));
    if (c.message == nullptr) {
      EXPECT_TRUE(mode) << c.text << ": " << mode.error().text();
    } else {
      ASSERT_FALSE(mode) << c.text;
      EXPECT_EQ(mode.error().text(), c.message);
    }
  }
  EXPECT_EQ(*ludmark::VoiceModeCodec::read(*json::parse(R"("double-track")")),
            *ludmark::VoiceModeCodec::read(*json::parse(R"({"double-track":null})")));

  // No settings key is required: an empty object reads as default-constructed settings.
  auto defaults = ludmark::VoiceSettingsCodec::read(*json::parse("{}"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(*defaults, pitch::VoiceSettings{});
  EXPECT_EQ(
      json::to_text<ludmark::VoiceSettingsCodec>(*defaults),
      R"({"fine_cents":0.0,"offset_frames":0,"pitch_jitter_cents":0.0,"timing_jitter_frames":0,)"
      R"("seed":0,"formant_semitones":0.0,"mix":{"gain":1.0,"pan":0.0,"mute":false,"solo":false}})");
  // Settings reject a key they don't know, unlike the mode bodies above. The message member
  // carries no line and column.
  auto unknown = ludmark::VoiceSettingsCodec::read(*json::parse(R"({"detune":3})"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message,
            "unknown field `detune`, expected one of `fine_cents`, `offset_frames`, "
            "`pitch_jitter_cents`, "
            "`timing_jitter_frames`, `seed`, `formant_semitones`, `mix`");
  // rfind from position 0 matches at the start alone, so the UUID parser's detail after the prefix
  // may vary.
  auto bad_asset = ludmark::VoiceSpecCodec::read(
      *json::parse(R"({"id":1,"asset":"nope","mode":"double-track","settings":{}})"));
  ASSERT_FALSE(bad_asset);
  EXPECT_EQ(bad_asset.error().message.rfind("UUID parsing failed: ", 0), 0u);
}

}  // namespace
