/*
 * Pins the text that write_musicxml produces, mostly by searching for fragments with their exact
 * indentation and element order. The helpers build a one-part score on a grand staff at 480
 * divisions; a test changes one measure or part, writes it and looks at the result. Since
 * whitespace is part of many expected strings, a change in the writer's layout breaks these tests
 * even if the XML means the same.
 */
#include "score/musicxml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "score/grand_staff.h"

namespace score {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The measure has two clefs and no events. Tests that need two parts must pass different ids.
ScorePart one_measure_part(std::string id = "P1") {
  ScorePart part;
  part.id = std::move(id);
  part.name = "Keyboard";
  MeasureAttributes a = grand_staff_attributes();
  a.divisions = 480;
  part.measures.push_back(Measure::new_measure("1", a));
  return part;
}

// Velocity 90 is the value written as dynamics 100, which the chord test relies on. The pitch is C
// in octave 5.
ScoreNote note_at(std::uint64_t id, std::uint32_t onset, std::uint32_t duration,
                  std::uint16_t voice = 1, std::uint8_t staff = 1) {
  ScoreNote n;
  n.event_id = id;
  n.onset = onset;
  n.duration = duration;
  n.voice = voice;
  n.staff = staff;
  n.velocity = 90;
  n.pitch = {Step::C, 0, 5};
  return n;
}

// The given measure replaces the default one whole, attributes included, so callers start from
// one_measure_part() to keep its clefs and 480 divisions.
std::string write_one(const Measure& m) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(one_measure_part());
  t.parts[0].measures[0] = m;
  return write_musicxml(t, {}, false);
}

TEST(MusicXml, ScoreWithoutPartsIsTheFrameAndAnEmptyPartList) {
  EXPECT_EQ(write_musicxml(ScoreTimeline::new_timeline(0), {}, false),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
            "  <part-list>\n  </part-list>\n</score-partwise>\n");
}

// The part id I1 is taken, so instrument numbering begins at I2. Program 0 is written as 1, and
// 200 is held at 128.
TEST(MusicXml, InstrumentIdsSkipPartIdsAndProgramsAreOneBased) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts = {one_measure_part("I1"), one_measure_part("P2")};
  t.parts[0].program = 0;
  t.parts[1].program = 200;
  const std::string xml = write_musicxml(t, {}, false);
  EXPECT_TRUE(contains(xml, "<score-instrument id=\"I2\">"));
  EXPECT_TRUE(contains(xml, "<score-instrument id=\"I3\">"));
  EXPECT_TRUE(contains(xml, "<midi-instrument id=\"I2\"><midi-program>1</midi-program>"));
  EXPECT_TRUE(contains(xml, "<midi-instrument id=\"I3\"><midi-program>128</midi-program>"));
}

TEST(MusicXml, ModelTextsAreEscapedAndControlCharactersDropped) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  // The length counts the two control characters and the tab. The tab must survive, since XML 1.0
  // allows it but not \x01 or \x1f.
  t.title = std::string("A&B <x> \"q\" 'a'\x01\x1f\tend", 21);
  const std::string xml = write_musicxml(t, {}, false);
  EXPECT_TRUE(
      contains(xml, "<work-title>A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos;\tend</work-title>"));
  EXPECT_FALSE(contains(xml, "\x01"));
  EXPECT_FALSE(contains(xml, "\x1f"));
}

// Dynamics are a percentage of velocity 90: 127 gives 141 and 64 gives 71. 160 ticks at 480 are a
// triplet eighth, 720 a dotted quarter. In that last case the staff tag right after the dot shows
// that no time modification was written.
TEST(MusicXml, DynamicsTypesAndTimeModifications) {
  Measure m = one_measure_part().measures[0];
  struct Case {
    std::uint8_t velocity;
    std::uint32_t duration;
    const char* expected;
  };
  const Case cases[] = {
      {90, 480, "<note dynamics=\"100\">"},
      {127, 480, "<note dynamics=\"141\">"},
      {64, 480, "<note dynamics=\"71\">"},
      {0, 480, "<note dynamics=\"0\">"},
      {90, 160,
       "<type>eighth</type><time-modification><actual-notes>3</actual-notes><normal-notes>2</"
       "normal-notes>"
       "</time-modification>"},
      {90, 720, "<type>quarter</type><dot/><staff>"},
  };
  for (const Case& c : cases) {
    m.events.clear();
    ScoreNote n = note_at(1, 0, c.duration);
    n.velocity = c.velocity;
    m.events.emplace_back(n);
    EXPECT_TRUE(contains(write_one(m), c.expected)) << c.expected;
  }
  // The measure still holds the last case's note. An alter of 0 is written out, not left off.
  EXPECT_TRUE(
      contains(write_one(m), "<pitch><step>C</step><alter>0</alter><octave>5</octave></pitch>"));
}

// Follows the write position through one measure: forward from 0 to 480, the chord to 960, back
// 480 for the rest, which ends at 960 again, then back 960 to the second group's onset at 0.
TEST(MusicXml, ChordsForwardsAndBackupsBetweenVoiceGroups) {
  Measure m = one_measure_part().measures[0];
  m.events.emplace_back(note_at(1, 480, 480));
  ScoreNote upper = note_at(2, 480, 480);
  upper.pitch.step = Step::E;
  m.events.emplace_back(upper);
  ScoreRest rest;
  rest.event_id = 3;
  rest.onset = 480;
  rest.duration = 480;
  m.events.emplace_back(rest);
  m.events.emplace_back(note_at(4, 0, 1920, 2, 2));
  const std::string xml = write_one(m);
  const std::string forward = "      <forward><duration>480</duration></forward>\n";
  ASSERT_TRUE(contains(xml, forward));
  const auto first = xml.find(forward) + forward.size();
  // The E joins the C as a chord; the rest at the same onset never does.
  EXPECT_EQ(xml.substr(first, 20), "      <note dynamics");
  EXPECT_TRUE(contains(xml, "<note dynamics=\"100\"><chord/><pitch><step>E</step>"));
  // The rest steps back to its onset; the next group returns from the group's end.
  EXPECT_TRUE(contains(
      xml, "      <backup><duration>480</duration></backup>\n      <note><rest/><duration>480"));
  EXPECT_TRUE(
      contains(xml, "      <backup><duration>960</duration></backup>\n      <note dynamics"));
}

// A note of duration 0 leaves the position at 0, where the next group starts, so there is nothing
// to step back over.
TEST(MusicXml, AnEmptyVoiceGroupEndWritesNoZeroBackup) {
  Measure m = one_measure_part().measures[0];
  ScoreNote empty = note_at(1, 0, 0);
  m.events.emplace_back(empty);
  m.events.emplace_back(note_at(2, 0, 1920, 2, 2));
  const std::string xml = write_one(m);
  EXPECT_FALSE(contains(xml, "<backup><duration>0</duration></backup>"));
}

// Rhythm records are found by event id. The whole-measure flag counts only if the record's
// duration equals the rest's, here 1920.
TEST(MusicXml, RestsTupletMarksAndWholeMeasureRecords) {
  Measure m = one_measure_part().measures[0];
  ScoreRest rest;
  rest.event_id = 1;
  rest.duration = 1920;
  m.events.emplace_back(rest);
  NoteRhythm record;
  record.duration = 960;
  record.whole_measure_rest = true;
  m.rhythm[1] = record;
  EXPECT_TRUE(contains(write_one(m), "<rest/>"));  // recorded for another duration
  m.rhythm[1].duration = 1920;
  EXPECT_TRUE(contains(write_one(m), "<rest measure=\"yes\"/>"));

  m.events = {ScoreEvent(note_at(2, 0, 160))};
  TupletMark plain;
  plain.kind = 1;
  TupletMark numbered;
  numbered.actual_number = 3;
  // 999 differs from the note's 160 on purpose: tuplet marks are written even when the record's
  // duration doesn't match.
  m.rhythm[2].duration = 999;
  // The mark of kind 1 comes out as the start, the one with the default kind as the stop. Only the
  // mark with an actual number gets a tuplet-actual element.
  m.rhythm[2].tuplets = {plain, numbered};
  EXPECT_TRUE(
      contains(write_one(m),
               "<notations><tuplet type=\"start\" number=\"1\" bracket=\"no\" placement=\"above\" "
               "show-number=\"actual\"/><tuplet type=\"stop\" number=\"1\" bracket=\"no\" "
               "placement=\"above\" show-number=\"actual\"><tuplet-actual><tuplet-number>3"
               "</tuplet-number></tuplet-actual></tuplet></notations>"));
}

TEST(MusicXml, AttributesStavesAndClefs) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(one_measure_part());
  // The second measure is an exact copy, so its attributes equal those already in force.
  t.parts[0].measures.push_back(t.parts[0].measures[0]);
  std::string xml = write_musicxml(t, {}, false);
  EXPECT_EQ(xml.find("<attributes>"), xml.rfind("<attributes>"));  // not repeated when unchanged
  EXPECT_TRUE(
      contains(xml,
               "        <staves>2</staves>\n        <clef number=\"1\"><sign>G</sign><line>2</line>"
               "</clef>\n        <clef number=\"2\"><sign>F</sign><line>4</line></clef>\n"));
  // A single clef means one staff, and then the staves element is left out.
  t.parts[0].measures.resize(1);
  t.parts[0].measures[0].attributes.clefs.resize(1);
  xml = write_musicxml(t, {}, false);
  EXPECT_FALSE(contains(xml, "<staves>"));
  // Only the staff count is held at 8; all ten clefs are still written.
  t.parts[0].measures[0].attributes.clefs.resize(10);
  xml = write_musicxml(t, {}, false);
  EXPECT_TRUE(contains(xml, "<staves>8</staves>"));
  EXPECT_TRUE(contains(xml, "<clef number=\"10\">"));
  // Every part starts with attributes.
  t.parts.push_back(t.parts[0]);
  // The second part has the same attributes as the first, so this shows that the comparison starts
  // afresh with each part.
  t.parts[1].id = "P2";
  xml = write_musicxml(t, {}, false);
  EXPECT_TRUE(contains(xml, "  <part id=\"P2\">\n    <measure number=\"1\">\n      <attributes>"));
}

// show_tempo alone isn't enough: zero, negative, NaN and infinite tempos write no direction at
// all.
TEST(MusicXml, SimpleTempoMarksOnlyForPositiveFiniteTempos) {
  Measure m = one_measure_part().measures[0];
  m.show_tempo = true;
  for (const float bpm : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    m.tempo_bpm = bpm;
    EXPECT_FALSE(contains(write_one(m), "<direction")) << bpm;
  }
  // The printed number is rounded to 93, while the sound tempo keeps 92.5 for playback.
  m.tempo_bpm = 92.5f;
  EXPECT_TRUE(contains(write_one(m),
                       "<per-minute>93</per-minute></metronome></direction-type>"
                       "<sound tempo=\"92.5\"/></direction>\n"));
  // The text is the shortest form: no trailing ".0", and 0.1f doesn't show the extra digits it has
  // as a double.
  EXPECT_EQ(tempo_text(120.0f), "120");
  EXPECT_EQ(tempo_text(92.5f), "92.5");
  EXPECT_EQ(tempo_text(0.1f), "0.1");
}

TEST(MusicXml, BarlinesWriteEndingsBeforeRepeats) {
  Measure m = one_measure_part().measures[0];
  m.end_repeat = true;
  // The stop stands first in the vector yet goes to the right barline, so storage order doesn't
  // decide placement. Several numbers are joined with commas, and an empty list is written as "1".
  m.endings = {Ending{{1, 2}, 1, 1}, Ending{{}, 0, 0}};
  m.start_repeat = true;
  const std::string xml = write_one(m);
  EXPECT_TRUE(
      contains(xml,
               "      <barline location=\"left\"><bar-style>heavy-light</bar-style>"
               "<ending number=\"1\" type=\"start\"/><repeat direction=\"forward\"/></barline>\n"));
  EXPECT_TRUE(
      contains(xml,
               "      <barline location=\"right\"><bar-style>light-heavy</bar-style>"
               "<ending number=\"1,2\" type=\"stop\"/><repeat direction=\"backward\" times=\"1\"/>"
               "</barline>\n"));
}

// One tick then counts as a quarter, so the divisions element and the note type agree.
TEST(MusicXml, DivisionsZeroReadsAsOne) {
  Measure m = one_measure_part().measures[0];
  m.attributes.divisions = 0;
  m.events.emplace_back(note_at(1, 0, 1));
  const std::string xml = write_one(m);
  EXPECT_TRUE(contains(xml, "        <divisions>1</divisions>\n"));
  EXPECT_TRUE(contains(xml, "<duration>1</duration><voice>1</voice><type>quarter</type>"));
}

TEST(MusicXml, HarmoniesAndDirections) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(one_measure_part());
  MeasureDirection d;
  d.beat_unit = "quarter";
  d.per_minute = "120.0";
  d.sound_tempo = 120.0f;
  // The direction sits at tick 480 of an otherwise empty measure. The writer moves forward 480 to
  // place it and back 480 afterwards, so what follows starts from 0 again.
  d.position = 480;
  t.parts[0].measures[0].directions.push_back(d);
  ScoreHarmony h;
  h.root_step = Step::F;
  h.root_alter = 1;
  h.bass_step = Step::A;
  h.kind = "minor";
  h.kind_text = "m";
  h.offset = 960;
  // Harmonies are passed beside the timeline, not stored in a measure. Their place is given by an
  // offset element of 960, with no forward or backup.
  std::string xml = write_musicxml(t, {h}, false);
  // per_minute is copied as text, so "120.0" stays, whereas the sound tempo is formatted from the
  // float as "120".
  EXPECT_TRUE(
      contains(xml,
               "      <forward><duration>480</duration></forward>\n"
               "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
               "</beat-unit><per-minute>120.0</per-minute></metronome></direction-type>"
               "<sound tempo=\"120\"/></direction>\n"
               "      <backup><duration>480</duration></backup>\n"));
  EXPECT_TRUE(
      contains(xml,
               "      <harmony placement=\"above\"><root><root-step>F</root-step><root-alter>1"
               "</root-alter></root><kind text=\"m\">minor</kind><bass><bass-step>A</bass-step>"
               "</bass><offset>960</offset><staff>1</staff></harmony>\n"));
  // With the third argument true the harmony is still written but marked as not printed, and the
  // placement attribute gives way to print-object.
  xml = write_musicxml(t, {h}, true);
  EXPECT_TRUE(contains(xml, "      <harmony print-object=\"no\"><root>"));
}

}  // namespace
}  // namespace score
