/*
 * Pins the JSON form of scores and notes from both directions: the exact text the codecs write,
 * the looser input they read, and the exact message for input they refuse. Score tests pass
 * through score_to_json and score_from_json, while note and pitch-point tests call the codecs
 * directly. Reading gives a value or an error, so a test asserts success before it looks inside
 * the value. The expected texts and messages are compared whole, so a change in wording, key order
 * or number formatting fails here.
 */
#include "brisquel/domain/score_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace brisquel {
namespace {

namespace json = base::json;

std::expected<MidiNote, json::JsonError> note_from(std::string_view text) {
  return json::from_text<MidiNoteCodec>(text);
}

// Besides values that are exact in binary, such as 0.25 and -0.5, the notes hold 1e-7f and
// 1.0000001, which survive a round trip only if enough digits are written.
SingleTrackScore sample_score() {
  SingleTrackScore s;
  s.sourceDurationS = 12.5;
  s.tempoBpm = 120.0;
  s.notes = {MidiNote{{{0.25, -0.5f}, {0.5, 1e-7f}}, 0, 0.0, 0.75, 60, 100},
             MidiNote{{}, 1, 1.0, 1.0000001, 64, 1}};
  s.transcriptionVersion = "basic-pitch@abc";
  s.sourceFingerprint = "plugin-12.500";
  return s;
}

TEST(ScoreJson, WritesCompactTextWithKeysInOrder) {
  EXPECT_EQ(json::to_text<PitchPointCodec>(PitchPoint{0.25, -0.5f}),
            R"({"timeS":0.25,"semitones":-0.5})");
  // Key order is the codec's own and not the struct's. The initializer goes bend, id, startS,
  // endS, midiPitch, velocity, while the text starts with id and ends with bend.
  EXPECT_EQ(json::to_text<MidiNoteCodec>(MidiNote{{}, 7, 0.0, 0.5, 60, 100}),
            R"({"id":7,"midiPitch":60,"velocity":100,"startS":0.0,"endS":0.5,"bend":[]})");
  SingleTrackScore empty;
  empty.transcriptionVersion = "midi-import";
  empty.sourceFingerprint = "a\"b\\c\b\t\n\f\r\x01\x1f é";
  EXPECT_EQ(score_to_json(empty),
            "{\"sourceDurationS\":0.0,\"tempoBpm\":null,\"notes\":[],"
            "\"transcriptionVersion\":\"midi-import\","
            "\"sourceFingerprint\":\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f é\"}");
  // A 32-bit offset in its own shortest text, not the double's.
  EXPECT_EQ(json::to_text<PitchPointCodec>(PitchPoint{1.0, 0.1f}),
            R"({"timeS":1.0,"semitones":0.1})");
  // Widened to a double, 1e-7f would print as 1.0000000116860974e-7. The exponent carries no
  // padding zero.
  EXPECT_EQ(json::to_text<PitchPointCodec>(PitchPoint{0.0, 1e-7f}),
            R"({"timeS":0.0,"semitones":1e-7})");
}

TEST(ScoreJson, RoundTripsAScore) {
  const SingleTrackScore s = sample_score();
  const std::string text = score_to_json(s);
  auto back = score_from_json(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  // Writing the value read back must give the same text again, so saving a loaded score does not
  // alter it.
  EXPECT_EQ(score_to_json(*back), text);
}

TEST(ScoreJson, ReadsWhatThePartsAllow) {
  // An array stands for the object when its elements follow the written key order: id 7, pitch 60,
  // velocity 100, start, end, bend.
  auto positional = note_from("[7,60,100,0.0,0.5,[]]");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, (MidiNote{{}, 7, 0.0, 0.5, 60, 100}));

  // Only tempoBpm may be left out here; it then reads as no tempo. A note without "bend" is
  // refused in the table of the next test.
  auto minimal = score_from_json(
      R"({"sourceDurationS":3.0,"notes":[],"transcriptionVersion":"v","sourceFingerprint":"f"})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->tempoBpm.has_value());
  EXPECT_TRUE(minimal->notes.empty());

  // Unknown keys are skipped at each level: in the score, in a note and in a bend point, nested
  // values included. Whole numbers such as 0 and 1 are accepted where a double is stored.
  auto unknown = score_from_json(
      R"({"extra":{"deep":[1,2]},"sourceDurationS":3.0,"tempoBpm":null,"notes":[{"id":1,)"
      R"("midiPitch":60,"velocity":90,"startS":0,"endS":1,"bend":[{"timeS":0,"semitones":1,"x":0}],)"
      R"("more":true}],"transcriptionVersion":"v","sourceFingerprint":"f"})");
  ASSERT_TRUE(unknown) << unknown.error();
  ASSERT_EQ(unknown->notes.size(), 1u);
  EXPECT_EQ(unknown->notes[0].bend, (std::vector<PitchPoint>{{0.0, 1.0f}}));

  // In array form the tempo cannot be left out, so null holds its place between the duration and
  // the notes.
  auto positional_score = score_from_json(R"([1.5,null,[[0,61,2,0.0,1.0,[[0.5,0.25]]]],"v","f"])");
  ASSERT_TRUE(positional_score) << positional_score.error();
  EXPECT_EQ(positional_score->notes[0].bend, (std::vector<PitchPoint>{{0.5, 0.25f}}));
  EXPECT_EQ(score_from_json(R"([1.5,96.5,[],"v","f"])")->tempoBpm, std::optional<double>(96.5));

  // The id here is 2^64 - 1, the largest that fits, and 255 is the largest pitch the reader takes.
  // Pitches above 127 are therefore not refused by the reader; the score rules deal with them.
  auto widest = note_from(R"([18446744073709551615,255,255,0.0,0.5,[]])");
  ASSERT_TRUE(widest) << widest.error();
  EXPECT_EQ(widest->id, UINT64_MAX);
}

TEST(ScoreJson, RefusesWhatThePartsRefuse) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // An integer that doesn't fit the field is an invalid value, a number of another kind an invalid
  // type. An id of 2^64 falls in the second group, because the reader has already turned it into a
  // floating-point number.
  const Case notes[] = {
      {"pitch 300", R"({"id":1,"midiPitch":300,"velocity":100,"startS":0.0,"endS":0.5,"bend":[]})",
       "invalid value: integer `300`, expected u8"},
      {"velocity -1", R"({"id":1,"midiPitch":60,"velocity":-1,"startS":0.0,"endS":0.5,"bend":[]})",
       "invalid value: integer `-1`, expected u8"},
      {"id 1.5", R"({"id":1.5,"midiPitch":60,"velocity":100,"startS":0.0,"endS":0.5,"bend":[]})",
       "invalid type: floating point `1.5`, expected u64"},
      {"no bend", R"({"id":1,"midiPitch":60,"velocity":100,"startS":0.0,"endS":0.5})",
       "missing field `bend`"},
      {"key twice",
       R"({"id":1,"id":2,"midiPitch":60,"velocity":100,"startS":0.0,"endS":0.5,"bend":[]})",
       "duplicate field `id`"},
      {"null end", R"({"id":1,"midiPitch":60,"velocity":100,"startS":0.0,"endS":null,"bend":[]})",
       "invalid type: null, expected f64"},
      {"short array", "[7,60,100,0.0,0.5]",
       "invalid length 5, expected struct MidiNote with 6 elements"},
      {"id beyond 64 bits", "[18446744073709551616,60,100,0.0,0.5,[]]",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
  };
  // Each text is a single line, so the line must be 1, and the column must lie past the opening
  // bracket.
  for (const Case& c : notes) {
    auto r = note_from(c.text);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_EQ(r.error().line, 1u) << c.name;  // the reader's place comes with the reason
    EXPECT_GT(r.error().column, 1u) << c.name;
  }
}

// JSON has no NaN or infinity, so both are written as null. What null means then depends on the
// field: endS is required and the score no longer reads, while tempoBpm is optional and just
// becomes empty.
TEST(ScoreJson, ANonFiniteEndWritesNullAndNoLongerReads) {
  SingleTrackScore s = sample_score();
  s.notes[0].endS = std::numeric_limits<double>::quiet_NaN();
  const std::string text = score_to_json(s);
  EXPECT_NE(text.find(R"("endS":null)"), std::string::npos) << text;
  EXPECT_FALSE(score_from_json(text));

  // Starts from a fresh sample, since the NaN end left in s would make the read fail whatever the
  // tempo.
  s = sample_score();
  s.tempoBpm = std::numeric_limits<double>::infinity();
  auto back = score_from_json(score_to_json(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_FALSE(back->tempoBpm.has_value());  // null is no tempo
}

TEST(ScoreJson, SemitonesNarrowToThirtyTwoBits) {
  const float kMax = std::numeric_limits<float>::max();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float expected;
  };
  // Overflow gives a signed infinity and underflow gives zero; neither is an error. 1e300 still
  // fits a double, so it is the narrowing to float that overflows.
  const Case cases[] = {
      {"0.1", 0.1f},
      {"-0.5", -0.5f},
      {"1e39", kInf},
      {"-1e39", -kInf},
      {"1e300", kInf},
      {"3.4028235e38", kMax},           // the largest float itself
      {"3.4028235677973362e38", kMax},  // just below the halfway point
      {"3.4028235677973366e38", kInf},  // the halfway point rounds to even: infinity
      {"1e-50", 0.0f},
  };
  for (const Case& c : cases) {
    auto p = json::from_text<PitchPointCodec>(std::string("[0.0,") + c.text + "]");
    ASSERT_TRUE(p) << c.text << ": " << p.error();
    EXPECT_EQ(p->semitones, c.expected) << c.text;
  }
}

TEST(ScoreJson, NestingDeeperThan128Fails) {
  // The object counts as one level and the brackets supply depth - 1 more, so nested(128) holds
  // 127 arrays. The depth must be at least 1, or the cast would wrap to a huge length.
  auto nested = [](int depth) {
    // The score object is level 1, "notes" level 2, each note level 3, "bend" 4;
    // the unknown key's value carries the rest.
    std::string extra(static_cast<std::size_t>(depth - 1), '[');
    extra += std::string(static_cast<std::size_t>(depth - 1), ']');
    return R"({"sourceDurationS":1.0,"notes":[],"transcriptionVersion":"v","sourceFingerprint":"f","x":)" +
           extra + "}";
  };
  EXPECT_TRUE(score_from_json(nested(128)));
  // One more bracket fails although it sits under an unknown key: skipped values count towards the
  // limit as well.
  auto deep = score_from_json(nested(129));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
}

TEST(ScoreJson, OnlyWhiteSpaceMayFollowTheDocument) {
  const std::string text = score_to_json(sample_score());
  EXPECT_TRUE(score_from_json(text + " \n\t"));
  auto trailing = score_from_json(text + " x");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().message, "trailing characters");
}

}  // namespace
}  // namespace brisquel
