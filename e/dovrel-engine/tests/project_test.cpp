/*
 * Checks the rules of a Project and its JSON form. Small helpers build notes, chords and whole
 * projects that are valid by default, so a test can break one thing at a time and see which error
 * validate() gives. Further tests cover sorting, lookups, bars and the beat-based preview
 * sequence. The JSON tests start from one known text, edit it by search and replace, and compare
 * what the reader accepts, fills in or refuses.
 */
#include "dovrel/domain/project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dovrel/domain/project_json.h"

namespace dovrel {
namespace {

// Sets no id. push_note() assigns one from next_id, while a direct push_back leaves the id as it
// is, which some cases below depend on.
Note note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch = 60) {
  Note n;
  n.start = start;
  n.end = end;
  n.pitch = pitch;
  return n;
}

// Starts wrap at 30000, so the notes end by tick 30000, within the default end of 30720. The count
// is then the one thing that can be at fault.
Project with_notes(std::size_t count) {
  Project p("T");
  p.notes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) p.push_note(note(i % 30000, i % 30000 + 1));
  return p;
}

Chord chord(std::uint64_t start, std::uint64_t end, std::string label = "C") {
  return Chord{start, end, std::move(label), 0.5f};
}

// Turns the result into an optional that a table can compare: nullopt means valid.
std::optional<ProjectError> check(const Project& p) {
  auto r = p.validate();
  if (r) return std::nullopt;
  return r.error();
}

TEST(ProjectValidate, Table) {
  using Mutate = std::function<void(Project&)>;
  struct Case {
    const char* name;
    Mutate mutate;
    std::optional<ProjectError> expected;
  };
  const auto limits = ProjectError::Limits;
  const auto bad_note = ProjectError::Note;
  const auto bad_chord = ProjectError::ChordOrKey;
  // Goes through push_note(), so the id is good and a failure comes from the note's own fields.
  const auto add = [](Note n) { return [n](Project& p) { p.push_note(n); }; };
  // Most limits appear as a pair, the last accepted value and the first refused one. For the
  // duration, 3,456,000 ticks are 3600 beats of 960, or 1800 s at half a second a beat. The title
  // with a NUL passes its length explicitly, since the literal would otherwise be cut at the NUL.
  const Case cases[] = {
      {"new project", [](Project&) {}, std::nullopt},
      {"empty title", [](Project& p) { p.title.clear(); }, limits},
      {"title 1024", [](Project& p) { p.title.assign(1024, 'a'); }, std::nullopt},
      {"title 1025", [](Project& p) { p.title.assign(1025, 'a'); }, limits},
      {"NUL in the title", [](Project& p) { p.title = std::string("Lead\0Take", 9); }, limits},
      {"1800 s", [](Project& p) { p.end_tick = 3'456'000; }, std::nullopt},
      {"1800 s and a tick", [](Project& p) { p.end_tick = 3'456'001; }, limits},
      {"origin at end", [](Project& p) { p.score_origin = p.end_tick; }, limits},
      {"next id 2^64-3", [](Project& p) { p.next_id = UINT64_MAX - 2; }, std::nullopt},
      {"next id 2^64-2", [](Project& p) { p.next_id = UINT64_MAX - 1; }, limits},
      {"split 20", [](Project& p) { p.split = 20; }, limits},
      {"split 108", [](Project& p) { p.split = 108; }, std::nullopt},
      {"4097 one-beat bars",
       [](Project& p) {
         // The fast tempo keeps the length at about 1024 s, well under 1800 s, so the bar count is
         // what fails. A 1/4 bar is 960 ticks, and 4096 * 960 = 3,932,160; one tick more opens bar
         // 4097.
         const Tempo t[] = {{0, 250'000}};
         const Meter m[] = {{0, 1, 4}};
         p.clock = *Clock::create(960, t, m);
         p.end_tick = 3'932'161;
       },
       limits},
      {"4096 one-beat bars",
       [](Project& p) {
         const Tempo t[] = {{0, 250'000}};
         const Meter m[] = {{0, 1, 4}};
         p.clock = *Clock::create(960, t, m);
         p.end_tick = 3'932'160;
       },
       std::nullopt},
      {"plain note", add(note(0, 10)), std::nullopt},
      {"note id 0", [](Project& p) { p.notes.push_back(note(0, 10)); }, bad_note},
      {"note id next_id",
       [](Project& p) {
         // push_back does not advance next_id, so the note's id equals it. Ids must lie below
         // next_id, or the next pushed note would repeat one.
         p.notes.push_back(note(0, 10));
         p.notes.back().id = p.next_id;
       },
       bad_note},
      {"repeated id",
       [](Project& p) {
         p.push_note(note(0, 10));
         p.notes.push_back(p.notes.back());
         // Keeps next_id above both ids, which leaves the repetition as the only fault.
         p.next_id = 5;
       },
       bad_note},
      {"velocity 0",
       [](Project& p) {
         Note n = note(0, 10);
         n.velocity = 0;
         p.push_note(n);
       },
       bad_note},
      // What the reader accepts, the MIDI export writes: 128..255 fit the byte only.
      {"velocity 127",
       [](Project& p) {
         Note n = note(0, 10);
         n.velocity = 127;
         p.push_note(n);
       },
       std::nullopt},
      {"velocity 128",
       [](Project& p) {
         Note n = note(0, 10);
         n.velocity = 128;
         p.push_note(n);
       },
       bad_note},
      {"velocity 255",
       [](Project& p) {
         Note n = note(0, 10);
         n.velocity = 255;
         p.push_note(n);
       },
       bad_note},
      {"end = start", add(note(10, 10)), bad_note},
      {"end after end_tick", add(note(0, 30721)), bad_note},
      {"pitch 20", add(note(0, 10, 20)), bad_note},
      {"pitch 109", add(note(0, 10, 109)), bad_note},
      {"pitch 21 and 108",
       [](Project& p) {
         // Both ends of the 88-key piano range are included.
         p.push_note(note(0, 10, 21));
         p.push_note(note(0, 10, 108));
       },
       std::nullopt},
      {"confidence 1.5",
       [](Project& p) {
         Note n = note(0, 10);
         n.confidence = 1.5f;
         p.push_note(n);
       },
       bad_note},
      {"confidence NaN",
       [](Project& p) {
         Note n = note(0, 10);
         // NaN compares false with both bounds, so a check written as "below 0 or above 1" would
         // let it through.
         n.confidence = std::nanf("");
         p.push_note(n);
       },
       bad_note},
      {"touching chords",
       [](Project& p) {
         // A chord's end is exclusive, so one may start on the tick where the previous one ends.
         p.chords = {chord(0, 960), chord(960, 1920)};
       },
       std::nullopt},
      {"overlapping chords",
       [](Project& p) {
         // One shared tick is enough to be refused. In the label rows that follow, U+0085 is a
         // control character and is rejected like the tab, while U+00A0 is a no-break space and
         // passes between other text.
         p.chords = {chord(0, 960), chord(959, 1920)};
       },
       bad_chord},
      {"empty chord", [](Project& p) { p.chords = {chord(5, 5)}; }, bad_chord},
      {"label 64", [](Project& p) { p.chords = {chord(0, 1, std::string(64, 'C'))}; },
       std::nullopt},
      {"label 65", [](Project& p) { p.chords = {chord(0, 1, std::string(65, 'C'))}; }, bad_chord},
      {"label of spaces", [](Project& p) { p.chords = {chord(0, 1, "   ")}; }, bad_chord},
      {"label with a tab", [](Project& p) { p.chords = {chord(0, 1, "C\tm")}; }, bad_chord},
      {"label with U+0085", [](Project& p) { p.chords = {chord(0, 1, "C\xC2\x85")}; }, bad_chord},
      {"label with U+00A0 text", [](Project& p) { p.chords = {chord(0, 1, "C\xC2\xA0m")}; },
       std::nullopt},
      {"chord confidence NaN",
       [](Project& p) {
         p.chords = {chord(0, 1)};
         p.chords[0].confidence = std::nanf("");
       },
       bad_chord},
      {"tonic 12",
       [](Project& p) {
         p.key = TonalKey{12, false, 0};
       },
       bad_chord},
      {"fifths 8",
       [](Project& p) {
         p.key = TonalKey{0, false, 8};
       },
       bad_chord},
      {"fifths -7",
       [](Project& p) {
         // The top tonic and the lowest fifths value are both still in range.
         p.key = TonalKey{11, true, -7};
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh project for each row, so no change carries over to the next.
    Project p("x");
    c.mutate(p);
    EXPECT_EQ(check(p), c.expected) << c.name;
  }
}

TEST(ProjectValidate, NoteAndChordCounts) {
  EXPECT_EQ(check(with_notes(120'000)), std::nullopt);
  EXPECT_EQ(check(with_notes(120'001)), ProjectError::Limits);
  Project p("T");
  // Makes room for 120,001 one-tick chords, so that their number is the fault and not their
  // position. Too many chords report ChordOrKey, whereas too many notes report Limits.
  p.end_tick = 200'000;
  for (std::uint64_t i = 0; i < 120'001; ++i) p.chords.push_back(chord(i, i + 1));
  EXPECT_EQ(check(p), ProjectError::ChordOrKey);
  EXPECT_EQ(error_text(ProjectError::ChordOrKey), "The project contains an invalid chord or key.");
}

TEST(ProjectValidate, NotePiecesAcrossMeasuresAreLimited) {
  // 10,000 notes over 100 bars make exactly the limit of pieces; one more bar's
  // worth of note goes past it.
  Project p("T");
  // A 4/4 bar is 4 * 960 = 3840 ticks.
  p.end_tick = 100 * 3840;
  for (int i = 0; i < 10'000; ++i) p.push_note(note(0, p.end_tick));
  // A note counts once for each bar it touches: 10,000 * 100 = 1,000,000 pieces.
  EXPECT_EQ(p.note_pieces(p.measures()), Project::kMaxNotePieces);
  EXPECT_EQ(check(p), std::nullopt);
  // Fills exactly the second bar. Its end falls on the barline and does not reach into the third,
  // so it adds one piece.
  p.push_note(note(3840, 2 * 3840));
  EXPECT_EQ(check(p), ProjectError::Limits);
  EXPECT_EQ(error_text(ProjectError::Limits), "The score exceeds the supported project limits.");
}

TEST(Project, NewNormalizeAndLookups) {
  Project p("Song");
  EXPECT_EQ(p.end_tick, 30720u);
  EXPECT_EQ(p.split, 60);
  EXPECT_EQ(p.next_id, 1u);
  EXPECT_EQ(p.clock.ppq(), 960);
  // Assigned directly and out of order, with ids set by hand so that the sorted positions can be
  // recognised.
  p.notes = {note(960, 1000, 64), note(960, 40000, 60), note(0, 10, 72)};
  p.notes[0].id = 7;
  p.notes[1].id = 9;
  p.notes[2].id = 3;
  // Sorts by start and then by pitch, which puts id 9 (pitch 60) before id 7 (pitch 64). The end
  // tick grows from 30720 to fit the longest note.
  EXPECT_EQ(p.normalize(), 40000u);
  EXPECT_EQ(p.notes[0].id, 3u);
  EXPECT_EQ(p.notes[1].id, 9u);
  EXPECT_EQ(p.notes[2].id, 7u);
  // The result points into the notes vector, so adding or sorting notes can invalidate it or make
  // it refer to another note.
  EXPECT_EQ(p.note_by_id(9), &p.notes[1]);
  EXPECT_EQ(p.note_by_id(4), nullptr);

  p.chords = {chord(0, 480, "C"), chord(960, 1920, "G")};
  // The end tick is exclusive: 479 is still in the first chord, and 480 falls in the gap.
  EXPECT_EQ(p.chord_at(479)->label, "C");
  EXPECT_EQ(p.chord_at(480), nullptr);
  EXPECT_EQ(p.chord_at(1919)->label, "G");
  EXPECT_EQ(p.chord_at(1920), nullptr);
}

TEST(Project, MeasuresLeadInBeforeTheOrigin) {
  Project p("T");
  p.score_origin = 4800;  // a bar and a quarter in
  // With no note before the origin, the bars start there.
  EXPECT_EQ(p.measures().front().start, 4800u);
  // A note ahead of the origin brings in bars from tick 0. The second one is cut at the origin,
  // 960 ticks long instead of 3840, and marked partial so that a full bar can start at 4800.
  p.push_note(note(100, 200));
  const auto bars = p.measures();
  ASSERT_GE(bars.size(), 3u);
  EXPECT_EQ(bars[0].start, 0u);
  EXPECT_EQ(bars[1].start, 3840u);
  EXPECT_EQ(bars[1].end, 4800u);
  EXPECT_TRUE(bars[1].partial);
  EXPECT_EQ(bars[2].start, 4800u);
}

TEST(Project, PreviewSequenceInBeats) {
  Project p("T");
  // 60,000,000 / 400,000 = 150 beats per minute.
  const Tempo t[] = {{0, 400'000}};
  p.clock = *Clock::create(960, t, {});
  Note a = note(960, 970, 60);  // shorter than 30 ticks
  a.velocity = 127;
  p.push_note(a);
  Note b = note(0, 1920, 72);
  // validate() would refuse velocity 0, but push_note() does not check it, and the preview raises
  // it to 1.
  b.velocity = 0;
  p.push_note(b);
  const auto seq = p.preview_sequence(4, 2.0);
  EXPECT_EQ(seq.tempo, 150.0);
  EXPECT_EQ(seq.revision, 4u);
  // The origin is carried along and not added to the note times: the first note still ends at 1920
  // / 960 = 2.0.
  EXPECT_EQ(seq.origin, 2.0);
  ASSERT_EQ(seq.notes.size(), 2u);
  // Pushed second but starting first, so the sequence is ordered by start.
  EXPECT_EQ(seq.notes[0].pitch, 72);
  EXPECT_EQ(seq.notes[0].velocity, 1);
  EXPECT_EQ(seq.notes[0].end, 2.0);
  EXPECT_EQ(seq.notes[1].start, 1.0);
  // The end is at least 1/16 beat after the start, which gives 1.0 + 0.0625.
  EXPECT_EQ(seq.notes[1].end, 1.0625);  // 30 ticks are 0.03125 beats: still too short
  EXPECT_EQ(seq.notes[1].velocity, 127);
}

// The reading tests search this text literally, so changing a value here means changing their
// patterns too. One note has a confidence and the other has none, which puts both a number and
// null in the output.
std::string valid_json() {
  Project p("Song");
  Note n = note(0, 480, 64);
  n.confidence = 0.25f;
  p.push_note(n);
  p.push_note(note(480, 960, 40));
  p.notes.back().hand = Hand::Left;
  p.chords = {chord(0, 960, "Am7")};
  p.key = TonalKey{9, true, 0};
  return *project_to_json(p);
}

TEST(ProjectJson, WritesCompactKeysInOrderAndRoundTrips) {
  const std::string text = valid_json();
  EXPECT_EQ(text.substr(0, 64),
            R"({"title":"Song","clock":{"ppq":960,"tempos":[{"tick":0,"micros":)");
  EXPECT_NE(text.find(R"("notes":[{"id":1,"start":0,"end":480,"pitch":64,"velocity":100,)"
                      R"("hand":"Right","confidence":0.25},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("confidence":null})"), std::string::npos);
  EXPECT_NE(text.find(R"("key":{"tonic":9,"minor":true,"fifths":0},"end_tick":30720,)"
                      R"("score_origin":0,"split":60,"grid":"Sixteenth","next_id":3})"),
            std::string::npos);
  auto back = project_from_json(text);
  ASSERT_TRUE(back) << back.error().text();
  // Comparing text with text cannot reveal a field that falls back to the default it already had;
  // the next test covers that.
  EXPECT_EQ(*project_to_json(*back), text);
}

TEST(ProjectJson, EveryFieldSurvivesARoundTripWithValuesOffItsDefault) {
  // A field the reader drops comes back as its default, and a re-written text still
  // matches when the fixture holds defaults: every value here differs from them.
  auto clock =
      Clock::from_data(ClockData{480, {{0, 400000}, {1920, 750000}}, {{0, 3, 4}, {1440, 6, 8}}});
  // At 480 ticks a quarter, a 3/4 bar is 1440 ticks, so the change to 6/8 falls on a barline.
  ASSERT_TRUE(clock);
  Project p("Nocturne", *clock);
  Note first = note(480, 960, 67);
  first.velocity = 33;
  first.hand = Hand::Left;
  first.confidence = 0.625f;
  p.push_note(first);
  p.push_note(note(960, 1440, 43));
  p.chords = {chord(480, 1440, "F#m7b5")};
  p.chords[0].confidence = 0.75f;
  p.key = TonalKey{6, true, -6};
  p.end_tick = 5760;
  p.score_origin = 1440;
  p.split = 55;
  p.grid = Grid::Triplet;
  // Far above the two ids in use, so a reader that worked it out from the notes would be noticed.
  p.next_id = 41;

  auto back = project_from_json(*project_to_json(p));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->title, p.title);
  EXPECT_EQ(back->clock.to_data(), p.clock.to_data());
  EXPECT_EQ(back->notes, p.notes);
  EXPECT_EQ(back->chords, p.chords);
  EXPECT_EQ(back->key, p.key);
  EXPECT_EQ(back->end_tick, p.end_tick);
  EXPECT_EQ(back->score_origin, p.score_origin);
  EXPECT_EQ(back->split, p.split);
  EXPECT_EQ(back->grid, p.grid);
  EXPECT_EQ(back->next_id, p.next_id);
  // Bars are derived from the clock, the origin and the notes, so this checks that the restored
  // parts also work together.
  EXPECT_EQ(back->measures(), p.measures());
}

// Replaces the first match. A pattern that is not found is reported, because the unchanged text
// would read well and let a case pass without testing anything.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ProjectJson, ReadingRules) {
  const std::string base = valid_json();
  struct Case {
    std::string text;
    const char* fault;  // nullptr: reads
  };
  // A missing score origin or key is accepted, but a missing next_id is not. Unknown members are
  // skipped with whatever they contain, while a repeated known one is an error. A key may also be
  // an array, and a variant may be an object with a null value.
  const Case cases[] = {
      {replaced(base, R"("score_origin":0,)", ""), nullptr},
      {replaced(base, R"("title":"Song",)", R"("title":"Song","comment":[1,{"a":2}],)"), nullptr},
      {replaced(base, R"("grid":"Sixteenth")", R"("grid":{"Sixteenth":null})"), nullptr},
      {replaced(base, R"("key":{"tonic":9,"minor":true,"fifths":0})", R"("key":null)"), nullptr},
      {replaced(base, R"("key":{"tonic":9,"minor":true,"fifths":0},)", ""), nullptr},
      {replaced(base, R"("key":{"tonic":9,"minor":true,"fifths":0})", R"("key":[9,true,0])"),
       nullptr},
      {replaced(base, R"("grid":"Sixteenth")", R"("grid":"Quarter")"), "unknown variant `Quarter`"},
      {replaced(base, R"("title":"Song",)", R"("title":"Song","title":"B",)"),
       "duplicate field `title`"},
      {replaced(base, R"("split":60)", R"("split":300)"),
       "invalid value: integer `300`, expected u8 for key `split`"},
      {replaced(base, R"(,"next_id":3)", ""), "missing field `next_id`"},
      {replaced(base, R"("hand":"Left")", R"("hand":"Both")"), "unknown variant `Both`"},
      {replaced(base, R"("ppq":960)", R"("ppq":0)"), nullptr},  // fault checked below
  };
  // Leaves out the last row, whose nullptr does not mean that it reads. That row must stay last,
  // since the check after the loop picks it by position.
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto r = project_from_json(c.text);
    if (c.fault == nullptr) {
      EXPECT_TRUE(r) << i << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << i;
      EXPECT_NE(r.error().message.find(c.fault), std::string::npos) << r.error().text();
    }
  }
  auto refused_clock = project_from_json(cases[std::size(cases) - 1].text);
  ASSERT_FALSE(refused_clock);
  // The whole message is compared here, so the clock's text must arrive without additions.
  EXPECT_EQ(refused_clock.error().message,
            std::string(midi::error_text(midi::TempoMapError::TicksPerQuarter)));
}

// Writing does not validate, so the NaN gets as far as the text. A chord needs a number here,
// unlike a note, whose null confidence means that it has none.
TEST(ProjectJson, NanChordConfidenceIsWrittenNullAndRefused) {
  Project p("S");
  p.chords = {chord(0, 960)};
  p.chords[0].confidence = std::nanf("");
  const std::string text = *project_to_json(p);
  EXPECT_NE(text.find(R"("label":"C","confidence":null})"), std::string::npos);
  auto r = project_from_json(text);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("for key `confidence`"), std::string::npos) << r.error().text();
}

}  // namespace
}  // namespace dovrel
