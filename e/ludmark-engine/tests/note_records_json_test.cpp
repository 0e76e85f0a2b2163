// JSON forms of analysed notes and of the user's note edits: exact text, the
// digest's stability, each record's unknown-key policy, defaults and refusals.

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "base/sha256.h"
#include "ludmark/domain/note_edit_json.h"
#include "ludmark/domain/note_json.h"
#include "record_testing.h"

namespace {

namespace json = base::json;
using ludmark::testing::message_of;
using ludmark::testing::parsed;

// The value must be finite and above zero. Otherwise from_hz returns nothing and the dereference
// is undefined.
pitch::PitchHz hz(float v) {
  return *pitch::PitchHz::from_hz(v);
}

// One note has vibrato without glide and the other glide without vibrato, so the text below shows
// both optionals as an object and as null.
pitch::NoteSequence two_notes() {
  // The second curve point has no pitch, which covers an unvoiced gap inside a note.
  pitch::Note a{{1}, {0, 4}, hz(220.0f), 0.9f, {{0, hz(219.5f)}, {2, std::nullopt}}, {}};
  a.expression.vibrato = pitch::Vibrato{1, 5.5f, 30.0f};
  pitch::Note b{{2}, {4, 8}, hz(330.0f), 0.75f, {}, {1.5f, 4.0f, std::nullopt, {}}};
  b.expression.glide = pitch::Glide{hz(300.0f), hz(330.0f)};
  // The next id is one past the highest id in use. The source is 10 frames long while the last
  // note ends at 8, so the notes need not reach the end.
  return pitch::NoteSequence{44100, 10, {a, b}, 3};
}

TEST(NoteJson, SequencesWriteStableBytesAndReadBack) {
  const pitch::NoteSequence s = two_notes();
  const std::string text = json::to_text<ludmark::NoteSequenceCodec>(s);
  // The text is compared byte for byte, so key order, missing whitespace, ranges as two-element
  // arrays and whole floats written as 220.0 are all fixed here.
  EXPECT_EQ(text,
            R"({"rate":44100,"source_frames":10,"notes":[{"id":1,"range":[0,4],"center":220.0,)"
            R"("confidence":0.9,"source_curve":[{"position":0,"pitch":219.5},{"position":2,)"
            R"("pitch":null}],"expression":{"drift_cents":0.0,"modulation_rms_cents":0.0,)"
            R"("vibrato":{"onset":1,"rate_hz":5.5,"depth_cents":30.0},"glide":null}},)"
            R"({"id":2,"range":[4,8],"center":330.0,"confidence":0.75,"source_curve":[],)"
            R"("expression":{"drift_cents":1.5,"modulation_rms_cents":4.0,"vibrato":null,)"
            R"("glide":{"from":300.0,"to":330.0}}}],"next_id":3})");
  EXPECT_EQ(json::to_text<ludmark::NoteSequenceCodec>(s), text);
  // The digest is the SHA-256 of exactly these text bytes, without a terminating zero. A change in
  // key order or number format would therefore change the digest of unchanged notes.
  EXPECT_EQ(json::to_digest<ludmark::NoteSequenceCodec>(s),
            base::sha256(std::as_bytes(std::span(text.data(), text.size()))));
  EXPECT_EQ(*json::from_text<ludmark::NoteSequenceCodec>(text), s);

  // Here the text itself is not fixed, only that reading it back gives an equal value.
  const ludmark::AnalysisResult result{ludmark::AssetId{base::Uuid{1, 2}},
                                       {10, std::string(64, 'a')},
                                       {pitch::PitchDetector::Yin, 44100, 16000, 10, 256, {}},
                                       s};
  auto back = json::from_text<ludmark::AnalysisResultCodec>(
      json::to_text<ludmark::AnalysisResultCodec>(result));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, result);
}

TEST(NoteJson, EachRecordKeepsItsReadingRules) {
  using ludmark::AnalysisResultCodec;
  using ludmark::GlideCodec;
  using ludmark::NoteCodec;
  using ludmark::NoteExpressionCodec;
  using ludmark::NoteFormantCodec;
  using ludmark::NoteSequenceCodec;
  // Leaves out vibrato and glide, which are optional, and writes the float fields as integers,
  // which the reader accepts.
  const char* expression = R"({"drift_cents":0,"modulation_rms_cents":0})";
  // The closing brace is left off on purpose, so that a case can append another key or just close
  // the object. It begins with {"id":1, seven characters, so substr(7) lets a case put a different
  // id in front.
  const std::string note =
      std::string(R"({"id":1,"range":[100,100],"center":220,"confidence":1,"source_curve":[],)") +
      R"("expression":)" + expression;
  struct Case {
    const char* what;
    // No message means that the text was read without an error.
    std::optional<std::string> message;
    std::optional<std::string> expected;
  };
  // Records are read from an object or from an array in field order. Notes and sequences ignore
  // unknown keys, while formants and analysis results refuse them. The range [100,100] is empty
  // and accepted, but [200,100] is reversed and refused. A third range value is reported as
  // trailing characters, not as a wrong length. A note id of 0 is refused, yet next_id 0 is read
  // without complaint.
  const Case cases[] = {
      {"empty span and unknown key in a note", message_of<NoteCodec>(note + R"(,"tag":[1]})"),
       std::nullopt},
      {"note without expression",
       message_of<NoteCodec>(
           R"({"id":1,"range":[0,1],"center":1,"confidence":1,"source_curve":[]})"),
       "missing field `expression`"},
      {"note id 0", message_of<NoteCodec>(std::string(R"({"id":0)") + note.substr(7) + "}"),
       "invalid value: integer `0`, expected a nonzero u64"},
      {"reversed range",
       message_of<NoteCodec>(R"({"id":1,"range":[200,100],"center":1,"confidence":1,)"
                             R"("source_curve":[],"expression":[0,0]})"),
       "sample span is reversed"},
      {"three-value range", message_of<NoteCodec>(R"([1,[1,2,3],1,1,[],[0,0]])"),
       "trailing characters"},
      {"centre 0", message_of<NoteCodec>(R"([1,[1,2],0,1,[],[0,0]])"),
       "pitch must be finite and positive"},
      {"short note", message_of<NoteCodec>(R"([1,[1,2],1,1,[]])"),
       "invalid length 5, expected struct Note with 6 elements"},
      {"expression without vibrato and glide", message_of<NoteExpressionCodec>(expression),
       std::nullopt},
      {"short expression", message_of<NoteExpressionCodec>("[0]"),
       "invalid length 1, expected struct NoteExpression with 4 elements"},
      {"negative glide end", message_of<GlideCodec>(R"({"from":200,"to":-1})"),
       "pitch must be finite and positive"},
      {"empty sequence with next id 0",
       message_of<NoteSequenceCodec>(
           R"({"rate":1,"source_frames":0,"notes":[],"next_id":0,"x":1})"),
       std::nullopt},
      {"rate 0", message_of<NoteSequenceCodec>(R"([0,0,[],1])"),
       "invalid value: integer `0`, expected a nonzero u32"},
      {"formant", message_of<NoteFormantCodec>(R"({"note":3,"settings":{"shift_semitones":2}})"),
       std::nullopt},
      {"formant with an unknown key",
       message_of<NoteFormantCodec>(R"({"note":3,"settings":{},"gain":1})"),
       "unknown field `gain`, expected `note` or `settings`"},
      {"formant note 0", message_of<NoteFormantCodec>(R"([0,{}])"),
       "invalid value: integer `0`, expected a nonzero u64"},
      {"analysis with an unknown key", message_of<AnalysisResultCodec>(R"({"version":1})"),
       "unknown field `version`, expected one of `asset`, `fingerprint`, `pitch`, `notes`"},
      {"analysis without fingerprint",
       message_of<AnalysisResultCodec>(
           R"({"asset":"00000000-0000-0001-0000-000000000002","pitch":{"detector":"yin",)"
           R"("source_rate":1,"analysis_rate":1,"source_frames":0,"analysis_hop":1,"frames":[]},)"
           R"("notes":[1,0,[],1]})"),
       "missing field `fingerprint`"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the label tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected) << c.what;

  // Absent optionals are written back as null.
  EXPECT_EQ(json::to_text<NoteExpressionCodec>(*json::from_text<NoteExpressionCodec>(expression)),
            R"({"drift_cents":0.0,"modulation_rms_cents":0.0,"vibrato":null,"glide":null})");
}

TEST(NoteEditJson, EditsTakeTheirDefaultsAndTargetsTheirThreeForms) {
  using ludmark::NoteEditCodec;
  auto bare = json::from_text<NoteEditCodec>(R"({"id":7})");
  ASSERT_TRUE(bare);
  // The reader's defaults must equal those of the struct itself, otherwise a short record would
  // load as a different edit.
  EXPECT_EQ(*bare, pitch::NoteEdit{pitch::NoteId{7}});
  EXPECT_EQ(
      json::to_text<NoteEditCodec>(*bare),
      R"({"id":7,"target":null,"parameters":{},"manual_cents":0.0,"gain_db":0.0,"curve":[]})");
  // The array form may stop after the id, and the missing tail takes its defaults. An empty array
  // is refused below because the id has none.
  EXPECT_EQ(*json::from_text<NoteEditCodec>("[7]"), *bare);
  // A null target means the same as an absent one, which matters because the writer puts out null.
  EXPECT_EQ(*json::from_text<NoteEditCodec>(R"({"id":7,"target":null})"), *bare);

  pitch::NoteEdit full{
      pitch::NoteId{3},         pitch::NoteTarget::tune(hz(440.0f)), {}, -25.0f, 3.0f,
      {{10, 5.0f}, {20, -5.0f}}};
  // One parameter is moved off its default, so the round trip also shows that the nested
  // parameters are carried.
  full.parameters.retune_ms = 20.0f;
  const std::string text = json::to_text<NoteEditCodec>(full);
  // Searches for the target alone. The other fields are covered by the round trip that follows.
  EXPECT_NE(text.find(R"("target":{"tune":440.0})"), std::string::npos) << text;
  EXPECT_EQ(*json::from_text<NoteEditCodec>(text), full);

  using ludmark::NoteTargetCodec;
  EXPECT_EQ(*json::from_text<NoteTargetCodec>(R"({"tune":440})"), pitch::NoteTarget::tune(hz(440)));
  // A target without a value can be read as an object holding null or, like bypass below, as a
  // bare string.
  EXPECT_EQ(*json::from_text<NoteTargetCodec>(R"({"keep":null})"), pitch::NoteTarget::keep());
  EXPECT_EQ(*json::from_text<NoteTargetCodec>(R"("bypass")"), pitch::NoteTarget::bypass());
  // Written as the bare string, the shorter of the two readable forms.
  EXPECT_EQ(json::to_text<NoteTargetCodec>(pitch::NoteTarget::bypass()), R"("bypass")");

  struct Case {
    const char* what;
    std::optional<std::string> message;
    std::optional<std::string> expected;
  };
  // Tune needs its pitch, so the bare string fails, while keep refuses a value other than null.
  // Edits and selections refuse unknown keys, but drawn points ignore them. A selection needs both
  // fields: an empty parameters object is enough, but leaving it out is an error in object and
  // array form alike.
  const Case cases[] = {
      {"tune as a string", message_of<NoteTargetCodec>(R"("tune")"),
       "invalid type: string \"tune\", expected newtype variant"},
      {"tune at 0 Hz", message_of<NoteTargetCodec>(R"({"tune":0})"),
       "pitch must be finite and positive"},
      {"keep with a value", message_of<NoteTargetCodec>(R"({"keep":1})"),
       "invalid type: integer `1`, expected unit variant"},
      {"another target", message_of<NoteTargetCodec>(R"("snap")"),
       "unknown variant `snap`, expected one of `keep`, `bypass`, `tune`"},
      {"edit id 0", message_of<NoteEditCodec>(R"({"id":0})"),
       "invalid value: integer `0`, expected a nonzero u64"},
      {"edit without id", message_of<NoteEditCodec>(R"({"gain_db":1})"), "missing field `id`"},
      {"edit with an unknown key", message_of<NoteEditCodec>(R"({"id":7,"note":7})"),
       "unknown field `note`, expected one of `id`, `target`, `parameters`, `manual_cents`, "
       "`gain_db`, `curve`"},
      {"empty positional edit", message_of<NoteEditCodec>("[]"),
       "invalid length 0, expected struct NoteEdit with 6 elements"},
      {"drawn point with an unknown key",
       message_of<ludmark::DrawnPointCodec>(R"({"position":1,"offset_cents":2,"pen":3})"),
       std::nullopt},
      {"drawn point without offset", message_of<ludmark::DrawnPointCodec>(R"({"position":1})"),
       "missing field `offset_cents`"},
      {"selection", message_of<ludmark::SelectionEditCodec>(R"({"range":[1,2],"parameters":{}})"),
       std::nullopt},
      {"selection without parameters",
       message_of<ludmark::SelectionEditCodec>(R"({"range":[1,2]})"), "missing field `parameters`"},
      {"selection with an unknown key",
       message_of<ludmark::SelectionEditCodec>(R"({"range":[1,2],"parameters":{},"id":1})"),
       "unknown field `id`, expected `range` or `parameters`"},
      {"short selection", message_of<ludmark::SelectionEditCodec>(R"([[1,2]])"),
       "invalid length 1, expected struct SelectionEdit with 2 elements"},
  };
  // Both sides are optional strings, so an accepted text that should fail is reported just like a
  // wrong message.
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected) << c.what;
}

}  // namespace
