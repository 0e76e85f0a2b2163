/*
 * Pins down the rules of the practice session: its JSON form, its loop, its audible stems and the
 * small helpers around it. The JSON tests read a document, which also normalises its values, and
 * write it again, comparing exact texts because key order and error positions are part of what is
 * checked. The loop and playback tests start from a session that has only a duration, since that
 * is what bounds a loop. Most tests are tables of cases, each row giving an input and the expected
 * result.
 */
#include "tamblin/practice_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "saved_session_fields.h"
#include "tamblin/audio_export_format.h"
#include "tamblin/session_json.h"

namespace {

using tamblin::LoopRegion;
using tamblin::PracticeSession;
using tamblin::StemKind;

// Sets the metadata alone and leaves currentAudioPath empty; the loop and playback rules tested
// here need only the duration.
PracticeSession with_duration(std::uint64_t ms) {
  PracticeSession s;
  s.audioMetadata = tamblin::AudioMetadata{"/music/song.mp3", ms, 44100, 2, "mp3", 1234};
  return s;
}

TEST(SessionJson, EmptyObjectReadsAsDefaultAndWritesSixteenKeys) {
  auto s = tamblin::read_session_json("{}");
  ASSERT_TRUE(s) << s.error();
  // The stem states come out in alphabetical order, unlike the stem paths, which start with
  // vocals. An unset masterInsert is left out instead of being written as null, which is why
  // sixteen keys are expected here.
  const std::string state = R"({"volume":1.0,"muted":false,"soloed":false})";
  const std::string expected =
      R"({"currentAudioPath":null,"audioMetadata":null,"waveform":[],)"
      R"("stemPaths":{"vocals":null,"drums":null,"bass":null,"guitar":null,"keyboard":null,"other":null},)"
      R"("stemStates":{"bass":)" +
      state + R"(,"drums":)" + state + R"(,"guitar":)" + state + R"(,"keyboard":)" + state +
      R"(,"other":)" + state + R"(,"vocals":)" + state + "}," +
      R"("masterVolume":1.0,"speedFactor":1.0,"pitchShift":0.0,"bpm":null,"keySignature":null,)"
      R"("chordTimeline":[],"loopRegion":null,"playerState":{"playing":false,"positionMs":0},)"
      R"("hostSync":false,"inputThru":0.0,"bypass":false})";
  EXPECT_EQ(tamblin::write_session_json(*s).value(), expected);
  EXPECT_EQ(tamblin::session_to_json(*s).as_object().size(), 16u);
  // A session built in memory must write the same text as one read from an empty object, so the
  // reader's defaults and the type's own defaults cannot drift apart.
  EXPECT_EQ(tamblin::write_session_json(PracticeSession{}).value(), expected);
}

TEST(SessionJson, RoundTripsEveryField) {
  PracticeSession s = with_duration(60000);
  s.currentAudioPath = "/music/song.mp3";
  s.waveform = std::make_shared<const std::vector<tamblin::WaveformPoint>>(
      std::vector<tamblin::WaveformPoint>{{0, -0.5f, 0.25f, 0.1f},
                                          {12, -1.0f, 1.0f, std::nullopt}});
  s.stemPaths.set(StemKind::Bass, "/stems/bass.wav");
  s.stem_state_mut(StemKind::Drums) = {0.3f, true, false};
  // A name outside the six stem kinds, to show that such an entry survives reading and writing.
  s.stemStates["custom"] = {1.5f, false, true};
  s.masterVolume = 0.7f;
  s.masterInsert = "insert state";
  s.speedFactor = 0.85;
  s.pitchShift = -3.5f;
  s.bpm = 121.5f;
  s.keySignature = tamblin::KeySignature{"F#", "minor", 0.62f};
  tamblin::ChordTimelineEvent e;
  e.timestamp = 1.25f;
  e.endTimestamp = 2.5f;
  e.chordName = "F#m7";
  e.confidence = 0.8f;
  e.root = "F#";
  e.quality = "m7";
  e.sourceChordName = "F#:min7";
  e.degree = "1m7";
  e.alternatives.push_back({"A", "A", "", "E", 0.2f});
  s.chordTimeline = std::make_shared<const std::vector<tamblin::ChordTimelineEvent>>(
      std::vector<tamblin::ChordTimelineEvent>{e});
  s.loopRegion = LoopRegion{1000, 5000, true};
  s.playerState = {true, 4321};
  s.hostSync = true;
  s.inputThru = 0.25f;
  s.bypass = true;

  const std::string text = tamblin::write_session_json(s).value();
  // An optional masterInsert, once set, takes its place between masterVolume and speedFactor.
  EXPECT_NE(text.find(R"("masterInsert":"insert state","speedFactor")"), std::string::npos);
  // The second waveform point has no rms, so its object must end after max, with no null entry.
  EXPECT_NE(text.find(R"({"offsetMs":12,"min":-1.0,"max":1.0})"), std::string::npos);
  auto back = tamblin::read_session_json(text);
  ASSERT_TRUE(back) << back.error();
  // Equal texts alone would not reveal a field that both the writer and the reader ignore, hence
  // the comparisons of single fields that follow.
  EXPECT_EQ(tamblin::write_session_json(*back).value(), text);
  // The timeline and the waveform are held by shared pointers; without the dereference, the test
  // would compare addresses, which differ after a read.
  EXPECT_EQ(*back->chordTimeline, *s.chordTimeline);
  EXPECT_EQ(*back->waveform, *s.waveform);
  EXPECT_EQ(back->stemStates, s.stemStates);
  EXPECT_EQ(back->keySignature, s.keySignature);
  EXPECT_EQ(back->playerState, s.playerState);
  tamblin::test::expect_same_saved_fields(*back, s);
}

TEST(SessionJson, RefusesBadDocumentsWithTheReadersText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each column marks where the reader noticed the fault. For a duplicate it is the opening quote
  // of the second key (column 10 for bpm), for a missing field the closing brace of its object
  // (column 37 for enabled), for a bad value its first character. The lone brace ends after column
  // 1, so its error is at column 2.
  const Case cases[] = {
      {R"({"bpm":1,"bpm":2})", "duplicate field `bpm` at line 1 column 10"},
      {R"({"loopRegion":{"startMs":1,"endMs":2}})", "missing field `enabled` at line 1 column 37"},
      {R"({"playerState":{"playing":true}})", "missing field `positionMs` at line 1 column 31"},
      {R"({"stemStates":{"bass":{},"bass":{}}})", "duplicate field `bass` at line 1 column 26"},
      {R"({"masterVolume":"loud"})",
       "invalid type: string \"loud\", expected f32 at line 1 column 17"},
      {R"({"waveform":[{"offsetMs":-1,"min":0,"max":0}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 26"},
      {R"({"hostSync":null})", "invalid type: null, expected a boolean at line 1 column 13"},
      {"[1]", "invalid type: sequence, expected struct PracticeSession at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 2"},
      // A NUL would cut the path short where the file is opened.
      {R"({"currentAudioPath":"/m/small.flac\u0000/x.wav"})",
       "invalid value: string \"/m/small.flac\\u0000/x.wav\", expected a path without NUL "
       "characters at line 1 column 21"},
      {R"({"audioMetadata":{"path":"a\u0000b","durationMs":1,"sampleRate":44100,"channels":2,)"
       R"("format":"flac","fileSize":1}})",
       "invalid value: string \"a\\u0000b\", expected a path without NUL characters at line 1 "
       "column 26"},
      {R"({"stemPaths":{"bass":"\u0000"}})",
       "invalid value: string \"\\u0000\", expected a path without NUL characters at line 1 "
       "column 22"},
  };
  for (const Case& c : cases) {
    auto s = tamblin::read_session_json(c.text);
    ASSERT_FALSE(s) << c.text;
    // The whole text is compared, position included, so rewording a message or shifting its column
    // fails here.
    EXPECT_EQ(s.error().text(), c.error) << c.text;
  }
}

TEST(SessionJson, NormalisesValuesAfterReading) {
  // Numbers beyond a range go to the nearer limit: 5 to 2, 0.1 to 0.25, -20 to -12. A null
  // inputThru reads as 0, although a null hostSync is refused above. The unknown key is skipped
  // together with its nested value.
  auto s = tamblin::read_session_json(
      R"({"masterVolume":5,"speedFactor":0.1,"pitchShift":-20,"inputThru":null,)"
      R"("stemStates":{"vocals":{"volume":-1},"zzz":{"volume":9}},"unknownKey":[1,{"a":2}]})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->masterVolume, 2.0f);
  EXPECT_EQ(s->speedFactor, 0.25);
  EXPECT_EQ(s->pitchShift, -12.0f);
  EXPECT_EQ(s->inputThru, 0.0f);
  EXPECT_EQ(s->stem_state(StemKind::Vocals).volume, 0.0f);
  EXPECT_EQ(s->stemStates.size(), 7u);              // six kinds inserted plus the preserved key
  EXPECT_EQ(s->stemStates.at("zzz").volume, 2.0f);  // other names are written back: clamped too

  PracticeSession n;
  // JSON has no NaN or infinity, so the writer puts null, and reading null gives the default of 1.
  // A damaged number therefore does not make the saved project unreadable.
  n.masterVolume = std::numeric_limits<float>::quiet_NaN();
  n.speedFactor = std::numeric_limits<double>::infinity();
  const std::string text = tamblin::write_session_json(n).value();
  EXPECT_NE(text.find(R"("masterVolume":null)"), std::string::npos);
  auto back = tamblin::read_session_json(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->masterVolume, 1.0f);
  EXPECT_EQ(back->speedFactor, 1.0);
}

// A stem state saved without some of its fields (an older or hand-edited project)
// takes their defaults: full volume, neither muted nor soloed.
TEST(SessionJson, MissingStemStateFieldsTakeTheirDefaults) {
  // Stem states are more lenient than loopRegion and playerState, where a missing field is an
  // error. The bass entry gives only muted and so reads as volume 1, muted, not soloed.
  auto s = tamblin::read_session_json(
      R"({"stemStates":{"bass":{"muted":true},"drums":{"soloed":true,"volume":0.5},"kazoo":{}}})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->stem_state(StemKind::Bass), (tamblin::StemState{1.0f, true, false}));
  EXPECT_EQ(s->stem_state(StemKind::Drums), (tamblin::StemState{0.5f, false, true}));
  EXPECT_EQ(s->stemStates.at("kazoo"), (tamblin::StemState{1.0f, false, false}));
}

// Values a hostile or damaged project carries are brought into range or dropped,
// so tempo estimation runs where there is no usable tempo, and a save of the
// opened session reads back to the very same text.
TEST(SessionJson, OutOfRangeValuesAreNormalisedAndASaveReadsBackTheSame) {
  struct Case {
    const char* name;
    std::string document;
    std::function<void(const PracticeSession&)> check;
  };
  // 1e39 is above the largest float, about 3.4e38, so it has no finite float value. What replaces
  // it depends on the field: an optional one becomes empty, a required one takes a fixed value. A
  // finite number that is merely too large is clamped instead, as bpm 900 is to 300. An infinite
  // stem volume likewise becomes the default 1, not the upper limit of 2.
  const Case cases[] = {
      {"infinite bpm", R"({"bpm":1e39})", [](auto& s) { EXPECT_EQ(s.bpm, std::nullopt); }},
      {"negative bpm", R"({"bpm":-5})", [](auto& s) { EXPECT_EQ(s.bpm, std::nullopt); }},
      {"zero bpm", R"({"bpm":0})", [](auto& s) { EXPECT_EQ(s.bpm, std::nullopt); }},
      {"bpm beyond the transport", R"({"bpm":900})", [](auto& s) { EXPECT_EQ(s.bpm, 300.0f); }},
      {"unknown stem state", R"({"stemStates":{"kazoo":{"volume":1e39}}})",
       [](auto& s) { EXPECT_EQ(s.stemStates.at("kazoo").volume, 1.0f); }},
      {"chord end beyond the float range",
       R"({"chordTimeline":[{"timestamp":1.5,"endTimestamp":1e39,"chordName":"C",)"
       R"("confidence":-1e39,"alternatives":[{"chordName":"Am","confidence":1e39}]}]})",
       [](auto& s) {
         // A failed ASSERT returns from this lambda only, which protects the access to front()
         // below; the save and read-back after the check still run.
         ASSERT_EQ(s.chordTimeline->size(), 1u);
         const auto& e = s.chordTimeline->front();
         EXPECT_EQ(e.endTimestamp, std::nullopt);
         EXPECT_EQ(e.confidence, std::nullopt);
         // An alternative's confidence is not optional, so it falls to 0 where the chord's own
         // confidence is dropped.
         EXPECT_EQ(e.alternatives.at(0).confidence, 0.0f);
       }},
      {"chord start beyond the float range",
       R"({"chordTimeline":[{"timestamp":1e39,"chordName":"C"},{"timestamp":2,"chordName":"G"}]})",
       [](auto& s) {
         // A chord cannot be placed without a start, so the whole event goes and the one after it
         // stays.
         ASSERT_EQ(s.chordTimeline->size(), 1u);
         EXPECT_EQ(s.chordTimeline->front().chordName, "G");
       }},
      {"overview and key beyond the float range",
       R"({"waveform":[{"offsetMs":0,"min":-1e39,"max":1e39,"rms":1e39}],)"
       R"("keySignature":{"tonic":"C","mode":"major","confidence":1e39}})",
       [](auto& s) {
         EXPECT_EQ(s.waveform->at(0), (tamblin::WaveformPoint{0, 0.0f, 0.0f, std::nullopt}));
         EXPECT_EQ(s.keySignature->confidence, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = tamblin::read_session_json(c.document);
    ASSERT_TRUE(opened) << opened.error();
    c.check(*opened);
    // Normalising must settle in one pass: if reading the saved text changed a value again, the
    // second save would differ from the first.
    const std::string saved = tamblin::write_session_json(*opened).value();
    auto again = tamblin::read_session_json(saved);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(tamblin::write_session_json(*again).value(), saved);
  }
}

TEST(PracticeSession, NormalisesTheLoop) {
  struct Case {
    std::optional<LoopRegion> loop;
    std::uint64_t duration;
    std::optional<LoopRegion> expected;
  };
  // For a 7000 ms song, an end past the song is cut to 7000, and a loop starting at 8000 has
  // nothing left and is dropped. An end of 0 on an enabled loop means the whole song, while the
  // same region disabled is dropped.
  const Case cases[] = {
      {LoopRegion{5000, 9000, true}, 7000, LoopRegion{5000, 7000, true}},
      {LoopRegion{8000, 9000, true}, 7000, std::nullopt},
      {LoopRegion{0, 0, true}, 7000, LoopRegion{0, 7000, true}},
      {LoopRegion{0, 0, false}, 7000, std::nullopt},
      {LoopRegion{100, 200, false}, 0, LoopRegion{100, 200, false}},
  };
  for (const Case& c : cases) {
    // A duration of 0 stands for a session without metadata. The song's length is then unknown, so
    // the loop is kept as it is.
    PracticeSession s = c.duration ? with_duration(c.duration) : PracticeSession{};
    s.loopRegion = c.loop;
    s.normalize();
    EXPECT_EQ(s.loopRegion, c.expected);
  }
}

TEST(PracticeSession, MakesLoopsFromPoints) {
  struct Case {
    std::uint64_t a, b, d;
    std::optional<LoopRegion> expected;
  };
  // The points may come in either order, and a loop is at least 100 ms long. From 59990, 100 ms
  // would pass the end at 60000, so the loop backs up to 59900. A 50 ms song cannot hold 100 ms
  // and is looped whole; with no duration there is no loop.
  const Case cases[] = {
      {3000, 1000, 60000, LoopRegion{1000, 3000, true}},
      {59990, 59995, 60000, LoopRegion{59900, 60000, true}},
      {10, 20, 50, LoopRegion{0, 50, true}},
      {10, 20, 0, std::nullopt},
      {5, 0, 60000, LoopRegion{0, 100, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoopRegion::from_points(c.a, c.b, c.d), c.expected) << c.a << " " << c.b;
  }
}

TEST(PracticeSession, MovesOneLoopEdgeAndKeepsTheOther) {
  struct Case {
    bool start;  // with_start, else with_end
    LoopRegion loop;
    std::uint64_t t, d;
    std::optional<LoopRegion> expected;
  };
  const LoopRegion off{10000, 20000, false};
  // Moving an edge also enables the loop. The moved edge gives way first: a start at 25000 is held
  // at 19900, 100 ms before the end. The other edge moves only when that is not enough: an end at
  // 50 has no room for 100 ms before it, so it becomes 100. An edge beyond the song is cut to its
  // duration first, as 90000 is to 60000.
  const Case cases[] = {
      {true, off, 5000, 60000, LoopRegion{5000, 20000, true}},
      {true, off, 25000, 60000, LoopRegion{19900, 20000, true}},  // past the end: 100 ms left
      {true, LoopRegion{0, 50, true}, 30, 60000, LoopRegion{0, 100, true}},
      {true, LoopRegion{0, 90000, true}, 1000, 60000, LoopRegion{1000, 60000, true}},
      {false, off, 15000, 60000, LoopRegion{10000, 15000, true}},
      {false, off, 5000, 60000, LoopRegion{10000, 10100, true}},  // before the start
      {false, LoopRegion{59990, 60000, true}, 70000, 60000, LoopRegion{59900, 60000, true}},
      {true, off, 5000, 0, std::nullopt},
      {false, off, 5000, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got =
        c.start ? LoopRegion::with_start(c.loop, c.t, c.d) : LoopRegion::with_end(c.loop, c.t, c.d);
    EXPECT_EQ(got, c.expected) << c.start << " " << c.t << " " << c.d;
  }
}

TEST(PracticeSession, EditsTheLoopAtThePlayhead) {
  PracticeSession s = with_duration(60000);
  s.playerState.positionMs = 58000;
  // Without a loop, toggling creates one of 8 seconds from the playhead: 58000 + 8000 = 66000, cut
  // to the song's end at 60000. Toggling again only switches it off and keeps both edges.
  s.loopRegion = s.toggle_loop();
  EXPECT_EQ(s.loopRegion, (LoopRegion{58000, 60000, true}));
  s.loopRegion = s.toggle_loop();
  EXPECT_EQ(s.loopRegion, (LoopRegion{58000, 60000, false}));

  s.loopRegion = LoopRegion{10000, 20000, true};
  s.playerState.positionMs = 15000;
  // The setters return the new loop without storing it: the second call still sees the original
  // start of 10000. The checks below rely on this as well.
  EXPECT_EQ(s.set_loop_start_at_playhead(), (LoopRegion{15000, 20000, true}));
  EXPECT_EQ(s.set_loop_end_at_playhead(), (LoopRegion{10000, 15000, true}));
  // Here the playhead's edge wins, unlike with_start and with_end, which would hold the moved edge
  // 100 ms away from the other one.
  s.playerState.positionMs = 19950;  // too close to the end: the end moves to the song's end
  EXPECT_EQ(s.set_loop_start_at_playhead(), (LoopRegion{19950, 60000, true}));
  s.playerState.positionMs = 10050;  // too close to the start: the start moves to 0
  EXPECT_EQ(s.set_loop_end_at_playhead(), (LoopRegion{0, 10050, true}));

  PracticeSession no_song;
  no_song.playerState.positionMs = 1000;
  EXPECT_FALSE(no_song.toggle_loop());
  EXPECT_FALSE(no_song.set_loop_start_at_playhead());
  EXPECT_FALSE(no_song.set_loop_end_at_playhead());
  // An unsaturated sum would wrap round to 7999, an end before the start.
  no_song.playerState.positionMs = std::numeric_limits<std::uint64_t>::max();
  EXPECT_FALSE(no_song.toggle_loop());  // the 8-second end saturates
}

TEST(PracticeSession, StartsPlaybackInsideTheLoopAndConvertsItToFrames) {
  PracticeSession s = with_duration(60000);
  // Without a loop, the start is only limited to the song's length.
  EXPECT_EQ(s.playback_start_ms(70000), 60000u);
  s.loopRegion = LoopRegion{10000, 20000, true};
  EXPECT_EQ(s.playback_start_ms(5000), 10000u);
  // The loop's end is exclusive: 20000 already lies outside and goes back to the start, just as
  // 5000 does.
  EXPECT_EQ(s.playback_start_ms(20000), 10000u);
  EXPECT_EQ(s.playback_start_ms(15000), 15000u);
  // Milliseconds become frames by rate / 1000: 10000 ms at 44100 Hz is frame 441000.
  EXPECT_EQ(s.loop_frames(44100), (tamblin::LoopFrames{441000, 882000}));
  s.loopRegion = LoopRegion{1, 2, true};
  // At 100 Hz a frame lasts 10 ms, so 1 ms and 2 ms both fall on frame 0; without the raised end
  // the loop would be empty.
  EXPECT_EQ(s.loop_frames(100), (tamblin::LoopFrames{0, 1}));  // end raised to start + 1
  s.loopRegion->enabled = false;
  // A disabled loop keeps its edges but no longer affects where playback starts, and it yields no
  // frames.
  EXPECT_EQ(s.playback_start_ms(5000), 5000u);
  EXPECT_FALSE(s.loop_frames(44100));
}

TEST(PracticeSession, AudibleStemsFollowPathsMuteAndSolo) {
  PracticeSession s;
  for (StemKind k : {StemKind::Vocals, StemKind::Drums, StemKind::Bass}) {
    s.stemPaths.set(k, std::string(tamblin::stem_kind_name(k)) + ".wav");
  }
  s.stem_state_mut(StemKind::Guitar).soloed = true;  // no path: does not silence the others
  // The array runs in the order vocals, drums, bass, guitar, keyboard, other; the last three are
  // silent because they have no path.
  EXPECT_EQ(s.audible_stems(), (std::array<bool, 6>{true, true, true, false, false, false}));
  s.stem_state_mut(StemKind::Drums).soloed = true;
  s.stem_state_mut(StemKind::Drums).muted = true;  // silent, yet its solo silences the rest
  EXPECT_EQ(s.audible_stems(), (std::array<bool, 6>{false, false, false, false, false, false}));
  // The stale flag hides the paths without erasing them; clearing it further down makes the same
  // stems audible again.
  s.stemsStale = true;
  EXPECT_FALSE(s.stem_path(StemKind::Vocals));

  s.apply_mix_focus(tamblin::MixFocus::RhythmSection);
  s.stemsStale = false;
  // Drums were muted above, so hearing them here shows that a focus overwrites earlier mutes.
  EXPECT_EQ(s.audible_stems(), (std::array<bool, 6>{false, true, true, false, false, false}));
  s.apply_mix_focus(static_cast<tamblin::MixFocus>(42));  // acts as "no vocals"
  // Only vocals, drums and bass have paths, so leaving out the vocals gives the same result as the
  // rhythm section.
  EXPECT_EQ(s.audible_stems(), (std::array<bool, 6>{false, true, true, false, false, false}));
  EXPECT_TRUE(s.stem_state(StemKind::Vocals).muted);
}

TEST(PracticeSession, ChecksSpeedAndPitchAndNamesFormats) {
  // Every ordered comparison with NaN is false, so a check written as "below -12 or above 12"
  // would let it through; this case guards against that. Both limits themselves are accepted.
  EXPECT_FALSE(tamblin::validate_pitch_shift(std::nanf("")));
  EXPECT_EQ(tamblin::validate_pitch_shift(12.5f).error(),
            "pitch shift must be between -12 and 12 semitones");
  EXPECT_TRUE(tamblin::validate_pitch_shift(-12.0f));
  EXPECT_EQ(tamblin::validate_speed_factor(2.0001).error(),
            "speed factor must be between 0.25 and 2.0");
  EXPECT_TRUE(tamblin::validate_speed_factor(0.25));

  using tamblin::AudioExportFormat;
  struct Case {
    const char* text;
    AudioExportFormat format;
  };
  // Case, surrounding spaces and leading dots, even several, do not matter. A format without an
  // export of its own gives Unknown, not an error.
  const Case cases[] = {{".MP3", AudioExportFormat::Mp3},
                        {"..wav", AudioExportFormat::Wav},
                        {" Wav ", AudioExportFormat::Wav},
                        {"", AudioExportFormat::Unknown},
                        {"flac", AudioExportFormat::Unknown}};
  for (const Case& c : cases) EXPECT_EQ(tamblin::parse_audio_export_format(c.text), c.format);
}

TEST(PracticeSession, NamesTheSessionAfterItsFile) {
  PracticeSession s;
  EXPECT_EQ(tamblin::session_display_name(s), "");
  // A backslash must count as a separator on every platform, since a project may have been saved
  // on Windows.
  s.currentAudioPath = R"(C:\Music\take.wav)";
  EXPECT_EQ(tamblin::session_display_name(s), "take.wav");
  // With both paths set, the one in the metadata gives the name.
  s.audioMetadata = tamblin::AudioMetadata{"/a/b/song.flac", 0, 0, 0, "flac", 0};
  EXPECT_EQ(tamblin::session_display_name(s), "song.flac");
}

TEST(PracticeSession, PicksTheCoarsestLevelWithAPointPerPixel) {
  std::vector<tamblin::WaveformPoint> points(16384);
  // 16384 points 36 ms apart cover about 590 of the song's 600 seconds, so a view of the whole
  // song takes in practically the full list.
  for (std::size_t i = 0; i < points.size(); ++i) points[i].offsetMs = i * 36;
  PracticeSession s = with_duration(600000);
  s.waveform = std::make_shared<const std::vector<tamblin::WaveformPoint>>(std::move(points));
  // The levels are built from the waveform, so it has to be set first.
  s.overviewLevels = tamblin::build_overview_levels(s.waveform);
  ASSERT_EQ(s.overviewLevels->size(), 6u);
  EXPECT_EQ(s.overview_for_view(600000, 1000)->size(), 1024u);  // 512 points are too few
  EXPECT_EQ(s.overview_for_view(600000, 100)->size(), 512u);
  // A tenth of the song holds about 1638 of the 16384 points, enough for 1000 pixels; a level with
  // half as many would offer only about 819.
  EXPECT_EQ(s.overview_for_view(60000, 1000)->size(), 16384u);  // zoomed in: the full list
  // At 6 seconds even the full list has only about 164 points for 1000 pixels. It is returned all
  // the same, and the equal addresses show that it is shared, not copied.
  EXPECT_EQ(s.overview_for_view(6000, 1000).get(), s.waveform.get());
}

TEST(StemPaths, ListsPresentEntriesInTheGivenOrder) {
  tamblin::StemPaths paths;
  EXPECT_FALSE(paths.any_present());
  paths.set(StemKind::Other, "o.wav");
  paths.set(StemKind::Vocals, "v.wav");
  EXPECT_EQ(paths.count_present(), 2u);
  // Drums has no path and is skipped; the others follow this order, not the order in which they
  // were set.
  const StemKind order[] = {StemKind::Other, StemKind::Drums, StemKind::Vocals};
  const auto entries = paths.entries(order);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (tamblin::StemEntry{StemKind::Other, "o.wav"}));
  EXPECT_TRUE(tamblin::stem_lists_equal(entries, paths.entries(order)));
  // The same two entries with vocals first do not count as equal: the order matters.
  EXPECT_FALSE(tamblin::stem_lists_equal(entries, paths.entries(tamblin::kAllStemKinds)));
  // "Piano" is accepted as another name for the keyboard stem, while an unknown name comes back in
  // the error as it was typed.
  EXPECT_EQ(tamblin::parse_stem_kind("Piano").value(), StemKind::Keyboard);
  EXPECT_EQ(tamblin::parse_stem_kind("Flute").error(), "unknown stem: Flute");
}

}  // namespace
