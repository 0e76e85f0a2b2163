/*
 * Pins the JSON form of the plugin state: what the writer emits byte for byte, which variations
 * the reader accepts and which faults make it refuse a document. A full state is written, read and
 * written again, while the other reader tests build their text by hand from a small valid document
 * and change one part. The last test covers the separate helpers for technique words and note
 * length.
 */
#include "grumbolt/domain/session/plugin_state_wire.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "note_helpers.h"

namespace grumbolt {
namespace {

using test::note;

// A name that does not parse, such as N, leaves the region without a chord but keeps its times.
ChordRegion region(std::string_view name, std::uint64_t start, std::uint64_t end) {
  ChordRegion r;
  if (auto chord = harmony::parse_chord_symbol(name)) r.chord = std::move(*chord);
  r.startMs = start;
  r.endMs = end;
  r.confidence = 0.5f;
  return r;
}

// The values are chosen to show formatting. The title holds quotes that need escaping, one chord
// has a slash bass, one a degree and one no chord, and only the second note carries the optional
// bend and stem.
PluginStateWire full_state() {
  PluginStateWire s;
  s.inputMode = BassInputMode::Midi;
  s.midiOutEnabled = true;
  s.synthLevel = 0.25f;
  s.originBeats = 4.5;
  s.title = "Walk \"one\"";
  s.tuning = Tuning::Standard5;
  s.tempoBpm = 97.5f;
  s.quantizeGrid = BassGrid::Eighth;
  s.keySignature = KeySignature{"G", "major", 0.8f};
  s.chords = {region("C/E", 0, 500), region("Am7", 500, 1000), region("N", 1000, 1500)};
  s.chords[1].degree = "2m7";
  EditorNote bent = note("note-2", 500, 700, 33, 3, 5);
  bent.bendCents = 25.5f;
  bent.sourceStem = "bass";
  bent.technique = NoteTechnique::HammerOn;
  s.notes = {note("note-1", 0, 480, 28, 3, 0), bent};
  return s;
}

TEST(PluginStateJson, WritesCompactKeysInOrderAndReadsBackTheSameBytes) {
  const PluginStateWire s = full_state();
  const std::string text = write_plugin_state_json(s);
  // The test compares literal text, so key order, spacing and number spelling all count. Floats
  // take their short form: 0.8f is written as 0.8, not with the digits it gains as a double. A
  // plain major chord has an empty quality, while a region without a chord has null.
  EXPECT_TRUE(text.starts_with(
      R"({"inputMode":"midi","midiOutEnabled":true,"synthEnabled":false,"audioThruEnabled":false,)"
      R"("synthLevel":0.25,"originBeats":4.5,"title":"Walk \"one\"","tuning":"standard5",)"
      R"("tempoBpm":97.5,"quantizeGrid":"Eighth","keySignature":{"tonic":"G","mode":"major",)"
      R"("confidence":0.8},"chords":[{"chordName":"C/E","root":"C","quality":"","bass":"E",)"
      R"("degree":null,"startMs":0,"endMs":500,"confidence":0.5},{"chordName":"Am7","root":"A",)"
      R"("quality":"m7","bass":null,"degree":"2m7",)"))
      << text;
  EXPECT_NE(text.find(R"({"chordName":"N","root":null,"quality":null,"bass":null,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"id":"note-2","startMs":500,"endMs":700,"pitch":33,"velocity":100,)"
                      R"("confidence":0.9,"string":3,"fret":5,"bendCents":25.5,)"
                      R"("technique":"hammer-on","sourceStem":"bass"})"),
            std::string::npos);

  auto read = read_plugin_state_json(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, s);
  // Equal values alone would not show that a second save gives the same bytes, so the text is
  // compared as well.
  EXPECT_EQ(write_plugin_state_json(*read), text);
}

TEST(PluginStateJson, EmptySessionTempoAndRepairedNonFiniteValues) {
  PluginStateWire s;
  s.tempoBpm = 120.0f;
  const std::string empty = write_plugin_state_json(s);
  EXPECT_NE(empty.find(R"("tempoBpm":120.0,)"), std::string::npos);
  EXPECT_NE(empty.find(R"("keySignature":null,"chords":[],"notes":[]})"), std::string::npos);

  // JSON has no spelling for NaN or infinity, and the reader refuses null for a required number,
  // so the writer must put a usable value in their place: tempo 120, level 0.78, and 0 for origin
  // and confidences. Without that, one bad float would make a saved session unreadable.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  s.tempoBpm = nan;
  s.synthLevel = std::numeric_limits<float>::infinity();
  s.originBeats = std::numeric_limits<double>::quiet_NaN();
  s.keySignature = KeySignature{"C", "major", nan};
  s.notes = {note("n", 0, 100, 40, 1, 2)};
  s.notes[0].confidence = nan;
  s.notes[0].bendCents = nan;  // an optional value: written as null, read as none
  const std::string text = write_plugin_state_json(s);
  EXPECT_NE(text.find(R"("tempoBpm":120.0,)"), std::string::npos) << text;
  auto read = read_plugin_state_json(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->tempoBpm, 120.0f);
  EXPECT_EQ(read->synthLevel, 0.78f);
  EXPECT_EQ(read->originBeats, 0.0);
  EXPECT_EQ(read->keySignature->confidence, 0.0f);
  EXPECT_EQ(read->notes[0].confidence, 0.0f);
  EXPECT_EQ(read->notes[0].bendCents, std::nullopt);
}

// A document with one note and one chord region, whose parts a case replaces.
std::string document(std::string_view note_json, std::string_view chord_json,
                     std::string_view extra = "") {
  // The parts are pasted in unchecked, so a non-empty extra must end with its own comma. No key
  // signature is written, and level, origin and tempo are integers on purpose, to show that the
  // reader takes them for floats.
  return std::string(R"({"inputMode":"audio","midiOutEnabled":false,"synthEnabled":true,)"
                     R"("audioThruEnabled":false,"synthLevel":1,"originBeats":0,"title":"t",)") +
         std::string(extra) +
         R"("tuning":"standard4","tempoBpm":120,"quantizeGrid":"Sixteenth","chords":[)" +
         std::string(chord_json) + "],\"notes\":[" + std::string(note_json) + "]}";
}

// The fault cases search for pieces of this exact text. If a piece is no longer found, replace
// throws std::out_of_range, so change both together.
constexpr std::string_view kNote =
    R"({"id":"a","startMs":0,"endMs":100,"pitch":40,"velocity":90,"confidence":1,"string":1,)"
    R"("fret":2,"technique":"normal"})";
constexpr std::string_view kChord = R"({"chordName":"Am","startMs":0,"endMs":500,"confidence":1})";

TEST(PluginStateJson, ReadsLenientlyWhereTheFormatAllows) {
  // Unknown keys anywhere, a missing key signature, integers for floats.
  auto read = read_plugin_state_json(
      " " +
      document(R"({"later":[1,{"x":2}],"id":"a","startMs":0,"endMs":100,"pitch":40,"velocity":90,)"
               R"("confidence":1,"string":1,"fret":2,"technique":{"slap":null}})",
               R"({"chord":" Am ","startMs":0,"endMs":500,"confidence":1.5,"root":"X"})",
               R"("future":{"deep":[null]},)") +
      "\n");
  // Accepted above: white space around the document, chord as another name for chordName, and a
  // technique given as an object with one null member.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->keySignature, std::nullopt);
  EXPECT_EQ(read->synthLevel, 1.0f);
  EXPECT_EQ(read->notes[0].technique, NoteTechnique::Slap);
  EXPECT_EQ(read->notes[0].bendCents, std::nullopt);
  ASSERT_EQ(read->chords.size(), 1u);
  ASSERT_TRUE(read->chords[0].chord);
  // The name is trimmed and the chord is derived from it, so the stray root X has no effect. The
  // confidence of 1.5 is lowered to 1 and not refused.
  EXPECT_EQ(read->chords[0].chord->name, "Am");
  EXPECT_EQ(read->chords[0].confidence, 1.0f);
  EXPECT_EQ(read->chords[0].degree, std::nullopt);

  // Unreadable chord names are regions without a chord.
  for (const char* name : {"N", "   ", "H#9x"}) {
    auto blank = read_plugin_state_json(
        document(kNote, std::string(R"({"chordName":")") + name +
                            R"(","startMs":0,"endMs":500,"confidence":1,"degree":null})"));
    ASSERT_TRUE(blank) << blank.error();
    EXPECT_EQ(blank->chords[0].chord, std::nullopt) << name;
  }

  // The positional forms: thirteen state values, eleven note values, four or five
  // chord values.
  auto positional = read_plugin_state_json(
      R"(["midi",true,false,false,0.5,0.0,"p","drop-d4",100,"Quarter",["A","minor",0.5],)"
      R"j([["Dm",0,400,0.9],["G7",400,800,0.9,"4(7)"]],)j"
      R"([["x",0,10,38,80,0.5,1,0,null,"ghost",null]]])");
  // The chord line above uses the raw string delimiter j because its degree, 4(7), ends in a
  // bracket followed by a quote, which would close a plain raw string.
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->tuning, Tuning::DropD4);
  EXPECT_EQ(positional->keySignature, (KeySignature{"A", "minor", 0.5f}));
  EXPECT_EQ(positional->chords[1].degree, "4(7)");
  EXPECT_EQ(positional->notes[0].technique, NoteTechnique::Ghost);
  // This array has twelve values, with the notes missing. A positional state must be complete.
  EXPECT_FALSE(read_plugin_state_json(
      R"(["midi",true,false,false,0.5,0.0,"p","drop-d4",100,"Quarter",null,[]])"));
}

TEST(PluginStateJson, RefusesTheWholeDocumentOnAnyFault) {
  const auto with_note = [](std::string_view from, std::string_view to) {
    std::string n(kNote);
    n.replace(n.find(from), from.size(), to);
    return document(n, kChord);
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // Integers must fit their field and are not limited the way a confidence is: a velocity of 300
  // or a pitch of 3000000000, above the 32-bit maximum of 2147483647, refuses the document. Giving
  // both chord and chordName counts as a fault even when they agree, as a repeated key does.
  const Case cases[] = {
      {"velocity 300", with_note(R"("velocity":90)", R"("velocity":300)")},
      {"fret -1", with_note(R"("fret":2)", R"("fret":-1)")},
      {"startMs 1.5", with_note(R"("startMs":0)", R"("startMs":1.5)")},
      {"pitch beyond 32 bits", with_note(R"("pitch":40)", R"("pitch":3000000000)")},
      {"a spelling in another case", with_note(R"("normal")", R"("Hammer-on")")},
      {"a missing note key", with_note(R"("fret":2,)", "")},
      {"a duplicate note key", with_note(R"("fret":2,)", R"("fret":2,"fret":3,)")},
      {"chord and chordName",
       document(kNote, R"({"chord":"Am","chordName":"Am","startMs":0,"endMs":5,"confidence":1})")},
      {"a region without a name", document(kNote, R"({"startMs":0,"endMs":5,"confidence":1})")},
      {"six chord values", document(kNote, R"(["Am",0,5,1,null,"x"])")},
      {"no title",
       [] {
         std::string d = document(kNote, kChord);
         // 12 is the length of the title member with its comma, so the rest stays valid JSON and
         // only the missing key can be at fault.
         d.erase(d.find(R"("title":"t",)"), 12);
         return d;
       }()},
      {"a null tempo",
       [] {
         std::string d = document(kNote, kChord);
         // 14 is the length of the tempo member up to the end of 120.
         d.replace(d.find(R"("tempoBpm":120)"), 14, R"("tempoBpm":null)");
         return d;
       }()},
      {"trailing characters", document(kNote, kChord) + " x"},
      {"a second value", document(kNote, kChord) + "{}"},
  };
  // The unedited document must be readable, or the refusals below would prove nothing about the
  // edits.
  ASSERT_TRUE(read_plugin_state_json(document(kNote, kChord)));
  for (const Case& c : cases) {
    EXPECT_FALSE(read_plugin_state_json(c.text)) << c.what << ": " << c.text;
  }
}

TEST(StateVocabulary, TechniqueWordsAndNoteLength) {
  struct Case {
    std::optional<std::string_view> text;
    NoteTechnique want;
  };
  // Words are matched without regard to case and after trimming, which includes the no-break space
  // U+00A0 and the ideographic space U+3000. Anything unknown, empty or absent becomes Normal.
  // This is looser than the JSON reader, which refuses Hammer-on for its capital letter.
  const Case cases[] = {
      {std::nullopt, NoteTechnique::Normal},
      {" h ", NoteTechnique::HammerOn},
      {"Hammer-On", NoteTechnique::HammerOn},
      {"\u00A0pull\u3000", NoteTechnique::PullOff},
      {"/", NoteTechnique::Slide},
      {"POP", NoteTechnique::Slap},
      {"muted", NoteTechnique::Ghost},
      {"tap", NoteTechnique::Normal},
      {"", NoteTechnique::Normal},
      {"normal", NoteTechnique::Normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_technique_text(c.text), c.want) << (c.text ? *c.text : "none");
  }
  EXPECT_EQ(duration_ms(note("a", 1000, 1000, 40)), 1u);
  // The end lies before the start, where an unsigned 900 - 1000 would wrap to an enormous length.
  // The result is held at the minimum of 1 ms, as for an empty note.
  EXPECT_EQ(duration_ms(note("a", 1000, 900, 40)), 1u);
  EXPECT_EQ(duration_ms(note("a", 1000, 1250, 40)), 250u);
}

}  // namespace
}  // namespace grumbolt
