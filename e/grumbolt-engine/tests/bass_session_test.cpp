/*
 * Checks how a BassSession turns its clip, notes, chords and tempo into derived values, and how it
 * becomes an export document. The first two tests fill sessions by hand and ask for the timeline
 * end, the note under a time and the bar position. The export test sends out-of-range notes
 * through BassExportDocument::from_session and compares the result field by field, so it shows
 * which parts are clamped and which keep the raw values. The last test maps tuning labels to
 * tunings and back.
 */
#include "grumbolt/domain/session/bass_session.h"

#include <gtest/gtest.h>

#include <limits>

#include "note_helpers.h"

namespace grumbolt {
namespace {

using test::note;

TEST(BassSession, TimelineEndFromClipNotesChordsAndTempo) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::optional<float> tempo;
    std::optional<std::uint64_t> clip_ms;
    std::uint64_t note_end, chord_end;
    std::uint64_t want;
  };
  // Eight bars of four beats at 120 are 32 beats of 500 ms, or 16,000 ms, and at 60 they double to
  // 32,000. At 240 they would last only 8,000 ms, so the 16,000 floor applies. A clip replaces
  // that default with its own length, but not below 1,000 ms, and a later note or chord end pushes
  // the result further out.
  const Case cases[] = {
      {"empty, no tempo: eight bars at 120", std::nullopt, std::nullopt, 0, 0, 16'000},
      {"eight bars at 60", 60.0f, std::nullopt, 0, 0, 32'000},
      {"eight bars at 240 are under 16 s", 240.0f, std::nullopt, 0, 0, 16'000},
      {"tempo 20 is not above 20", 20.0f, std::nullopt, 0, 0, 16'000},
      {"a NaN tempo", nan, std::nullopt, 0, 0, 16'000},
      {"a 500 ms clip", std::nullopt, 500, 0, 0, 1000},
      {"a clip of 0 ms counts as none", std::nullopt, 0, 0, 0, 16'000},
      {"the last note", std::nullopt, 500, 40'000, 0, 40'000},
      {"the last chord", std::nullopt, std::nullopt, 20'000, 45'000, 45'000},
  };
  for (const Case& c : cases) {
    BassSession s;
    s.tempo = c.tempo;
    if (c.clip_ms) s.audio = AudioClip{*c.clip_ms};
    // A zero end in the table stands for "no note", so the list stays empty instead of holding a
    // note of no length.
    if (c.note_end) s.notes.push_back(note("n", 0, c.note_end, 40, 1, 2));
    if (c.chord_end) s.chords.push_back(ChordRegion{std::nullopt, std::nullopt, 0, c.chord_end, 1});
    EXPECT_EQ(s.timeline_end_ms(), c.want) << c.what;
  }
}

TEST(BassSession, ContentNoteAtTimeAndBarBeat) {
  BassSession s;
  EXPECT_FALSE(s.has_content());
  s.notes = {note("a", 0, 1000, 40, 1, 2), note("b", 500, 1500, 45, 1, 7)};
  EXPECT_TRUE(s.has_content());
  EXPECT_FALSE(s.has_audio());

  struct Case {
    std::uint64_t time;
    const char* id;
  };
  // At 700 ms both notes sound and the one that started later is returned. The end is exclusive: b
  // still matches at 1499 but not at 1500.
  const Case hits[] = {{0, "a"}, {700, "b"}, {1499, "b"}, {1500, nullptr}};
  for (const Case& c : hits) {
    const EditorNote* n = note_at_time(s, c.time);
    if (c.id) {
      ASSERT_NE(n, nullptr) << c.time;
      EXPECT_EQ(n->id, c.id) << c.time;
    } else {
      EXPECT_EQ(n, nullptr) << c.time;
    }
  }

  struct Position {
    std::optional<float> tempo;
    std::uint64_t time;
    BarBeat want;
  };
  // Bars, beats and sixteenths count from 1. At 120 a beat lasts 500 ms and a sixteenth 125 ms, so
  // 1999 ms is 499 ms into the fourth beat, which is sixteenth 499 / 125 + 1 = 4.
  const Position positions[] = {
      {std::nullopt, 0, {1, 1, 1}}, {120.0f, 2000, {2, 1, 1}}, {120.0f, 1999, {1, 4, 4}},
      {120.0f, 625, {1, 2, 2}},     {60.0f, 2000, {1, 3, 1}},
  };
  for (const Position& p : positions) {
    s.tempo = p.tempo;
    EXPECT_EQ(bar_beat_position(s, p.time), p.want) << p.time;
  }
  // The bar count saturates instead of wrapping.
  s.tempo = 300.0f;
  // At 300 a bar lasts 800 ms, so the largest 64-bit time holds about 2.3e16 bars, far more than a
  // 32-bit count can take.
  EXPECT_EQ(bar_beat_position(s, std::numeric_limits<std::uint64_t>::max()).bar,
            std::numeric_limits<std::int32_t>::max());
}

TEST(ExportDocument, NotesLanesStemAndKey) {
  BassSession s;
  s.title = "Line";
  s.tuning = Tuning::Standard4;
  s.tempo = 90.0f;
  s.metadata = {{"artist", "me"}};
  // Start equals end here, which lets the checks below show that a note of no length is exported
  // as 0.001 s.
  EditorNote flat = note("flat", 1000, 1000, 40, 1, 2);
  EditorNote low = note("low", 1200, 1700, 200, 4, 3);  // string beyond the tuning
  low.velocity = 200;
  low.technique = NoteTechnique::Slap;
  low.bendCents = 50.0f;
  low.sourceStem = "bass";
  s.notes = {flat, low};
  // This chord is what the A minor key expected below is estimated from, since no key is set on
  // the session.
  if (auto am = harmony::parse_chord_symbol("Am")) {
    s.chords.push_back(ChordRegion{*am, std::nullopt, 0, 2000, 1.0f});
  }

  const BassExportDocument doc = BassExportDocument::from_session(s);
  EXPECT_EQ(doc.title, "Line");
  EXPECT_EQ(doc.tuningLabel, "standard");
  EXPECT_EQ(doc.tempo, 90.0f);
  EXPECT_EQ(doc.metadata, s.metadata);
  EXPECT_EQ(doc.chords, s.chords);
  EXPECT_EQ(doc.key, (KeySignature{"A", "minor", 0.0f}));
  ASSERT_EQ(doc.notes.size(), 2u);
  EXPECT_EQ(doc.notes[0], (ExportTiming{1.0, 0.001, 40, 100}));
  // Times become seconds, and both the pitch and the velocity of 200 are limited to 127.
  EXPECT_EQ(doc.notes[1], (ExportTiming{1.2, 0.5, 127, 127}));

  ASSERT_EQ(doc.lanes.size(), 4u);
  EXPECT_EQ(doc.lanes[1], (std::vector<TabEvent>{{1, 0, 1.0, 0.001, 40, 100, 2}}));
  // String 4 has no lane among indexes 0 to 3, so the note lands in the last one rather than being
  // dropped.
  EXPECT_EQ(doc.lanes[3], (std::vector<TabEvent>{{1, 1, 1.2, 0.5, 127, 127, 3}}));
  EXPECT_TRUE(doc.lanes[0].empty());

  ASSERT_EQ(doc.stems.size(), 1u);
  const ExportStem& stem = doc.stems[0];
  EXPECT_EQ(stem.id, "bass-main");
  EXPECT_EQ(stem.name, "bass");
  EXPECT_EQ(stem.tuningLabel, "standard");
  ASSERT_EQ(stem.notes.size(), 2u);
  EXPECT_EQ(stem.notes[0].technique, std::nullopt);
  // The stem keeps the note as it was edited: string 4, pitch 200 and velocity 200 are not limited
  // here, and times stay in milliseconds.
  EXPECT_EQ(stem.notes[1],
            (ExportNote{4, "low", "slap", "bass", 50.0f, 1200, 1700, 200, 0.9f, 3, 200}));

  // No usable key and no chord: none; the tempo falls back to 120.
  BassSession empty;
  empty.tempo = 300.0f;
  empty.key = KeySignature{"C", "unknown", 0.5f};
  const BassExportDocument none = BassExportDocument::from_session(empty);
  EXPECT_EQ(none.key, std::nullopt);
  EXPECT_EQ(none.tempo, 300.0f);
  // Even a session without notes exports one stem.
  EXPECT_EQ(none.stems.size(), 1u);
}

TEST(TuningLabels, BothWays) {
  struct Case {
    const char* text;
    Tuning want;
  };
  // Case, outer spaces and the choice of space, hyphen or underscore don't matter. Text that
  // matches no label gives Standard4, and that includes "standard5", which lacks the separator.
  const Case cases[] = {
      {" Drop_D ", Tuning::DropD4},      {"drop d", Tuning::DropD4},
      {"DROP-D", Tuning::DropD4},        {"5string", Tuning::Standard5},
      {"5-String", Tuning::Standard5},   {"standard_5", Tuning::Standard5},
      {"standard-5", Tuning::Standard5}, {"standard5", Tuning::Standard4},
      {"", Tuning::Standard4},           {"standard", Tuning::Standard4},
  };
  for (const Case& c : cases) EXPECT_EQ(Tuning::from_label(c.text), c.want) << c.text;
  for (const Tuning t : {Tuning::Standard4, Tuning::DropD4, Tuning::Standard5}) {
    // An exported label has to read back as the same tuning, or a reloaded document would change
    // its strings.
    EXPECT_EQ(Tuning::from_label(t.export_label()), t);
  }
}

}  // namespace
}  // namespace grumbolt
