// Captured notes and Standard MIDI Files to scores, and scores to playback content.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include "brisquel/domain/score_json.h"
#include "brisquel/service/pluginconvert/conversions.h"
#include "engine_fixture.h"

namespace brisquel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// High byte first, as MIDI files store numbers. The casts drop everything above the low 16 bits.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// Track events with one-byte deltas (below 128 ticks).
struct Track {
  Bytes events;
  // The channel counts from 0, so 9 is MIDI channel 10. The delta goes out as a single byte: 128
  // or more would set the high bit and be read as the start of a longer delta. Returning the track
  // lets events be chained in time order.
  Track& note(std::uint8_t delta, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
    events.insert(events.end(), {delta, static_cast<std::uint8_t>(0x90 | channel), key, velocity});
    return *this;
  }
  Track& off(std::uint8_t delta, std::uint8_t channel, std::uint8_t key) {
    events.insert(events.end(), {delta, static_cast<std::uint8_t>(0x80 | channel), key, 0});
    return *this;
  }
  // A note at any distance from the previous event (a variable-length delta).
  Track& note_after(std::uint32_t delta, std::uint8_t key, std::uint32_t length) {
    // Both distances are relative: delta runs from the previous event to the note's start, length
    // from there to its end. The note is on channel 1.
    put_delta(delta);
    events.insert(events.end(), {0x90, key, 90});
    put_delta(length);
    events.insert(events.end(), {0x80, key, 0});
    return *this;
  }
  // Splits the value into groups of seven bits, lowest first, then writes them in reverse with the
  // high bit set on all but the last byte. For 200 the groups are 0x48 and 0x01, written as 0x81
  // 0x48. Five groups hold any 32-bit value, and the do-while makes zero still write one byte.
  void put_delta(std::uint32_t v) {
    std::uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (n-- > 0) events.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
  }
  // The tempo is given in microseconds per quarter note and stored in three bytes: 150,000 stands
  // for 60,000,000 / 150,000 = 400 BPM. The delta of 0 puts it at the time of the event before it.
  Track& tempo(std::uint32_t micros) {
    events.insert(events.end(), {0, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16),
                                 static_cast<std::uint8_t>(micros >> 8),
                                 static_cast<std::uint8_t>(micros)});
    return *this;
  }
};

// Joins the header chunk and one chunk per track. The end-of-track event is added here, to a copy,
// so tests leave it out of their tracks; it must go in before the length is written, because the
// chunk length counts it.
Bytes smf(std::uint16_t format, std::uint16_t ppq, const std::vector<Track>& tracks) {
  Bytes b{'M', 'T', 'h', 'd'};
  put32(b, 6);
  put16(b, format);
  put16(b, static_cast<std::uint32_t>(tracks.size()));
  put16(b, ppq);
  for (const Track& t : tracks) {
    Bytes ev = t.events;
    ev.insert(ev.end(), {0, 0xFF, 0x2F, 0x00});
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    put32(b, static_cast<std::uint32_t>(ev.size()));
    b.insert(b.end(), ev.begin(), ev.end());
  }
  return b;
}

// Gives each test an empty directory of its own and removes it afterwards with all that was
// written there.
class MidiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    // The process id separates test programs running side by side, the serial number the tests
    // within one process.
    dir_ = std::filesystem::temp_directory_path() /
           ("brisquel-midi-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path p = dir_ / name;
    // The temporary stream is closed when this statement ends, so the file is complete by the time
    // its path is returned. Writing the same name again replaces the file.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(MidiFiles, ChannelChoiceTempoAndTiming) {
  struct Case {
    const char* name;
    Track track;
    std::uint8_t expect_pitch;
    double expect_tempo;
  };
  // Channel 10 is used only when no other channel has notes: alone it gives pitch 36, next to
  // channel 2 it gives way to pitch 67. A tempo of 400 BPM is limited to 300. The last case
  // expects the exact quotient, since 666,667 microseconds is not quite 90 BPM.
  const Case cases[] = {
      {"only channel 10", Track{}.note(0, 9, 36, 100).off(96, 9, 36), 36, 120.0},
      {"channel 2 before channel 10",
       Track{}.note(0, 9, 36, 100).note(0, 1, 67, 90).off(96, 9, 36).off(0, 1, 67), 67, 120.0},
      {"400 BPM", Track{}.tempo(150'000).note(0, 0, 60, 80).off(96, 0, 60), 60, 300.0},
      {"90 BPM", Track{}.tempo(666'667).note(0, 0, 60, 80).off(96, 0, 60), 60,
       60'000'000.0 / 666'667},
  };
  for (const Case& c : cases) {
    auto r = import_midi_file(write("Line.mid", smf(0, 96, {c.track})));
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    ASSERT_EQ(r->score.notes.size(), 1u) << c.name;
    EXPECT_EQ(r->score.notes[0].midiPitch, c.expect_pitch) << c.name;
    EXPECT_DOUBLE_EQ(*r->score.tempoBpm, c.expect_tempo) << c.name;
    EXPECT_EQ(r->score.transcriptionVersion, "midi-import");
    EXPECT_EQ(r->score.sourceFingerprint, "midi-import");
    EXPECT_EQ(r->title, "Line");
  }
  // 96 ticks at 90 BPM: a quarter note of 0.666667 s; the duration is at least 1 s.
  auto r = import_midi_file(write("t.mid", smf(0, 96, {Track{}.tempo(666'667).note(96, 0, 62, 70).off(96, 0, 62)})));
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(r->score.notes[0].startS, 0.666667, 1e-9);
  EXPECT_NEAR(r->score.notes[0].endS, 1.333334, 1e-9);
  // The source lasts 0.25 s beyond the end of the last note: 1.333334 + 0.25.
  EXPECT_NEAR(r->score.sourceDurationS, 1.583334, 1e-9);
}

TEST_F(MidiFiles, ShortNotesLastFortyMilliseconds) {
  // One tick at 960 PPQ and the default 120 BPM is about 0.5 ms, far below the shortest length.
  auto r = import_midi_file(write("a.mid", smf(0, 960, {Track{}.note(0, 0, 60, 80).off(1, 0, 60)})));
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->score.notes.size(), 1u);
  EXPECT_DOUBLE_EQ(r->score.notes[0].endS, r->score.notes[0].startS + 0.04);
}

TEST_F(MidiFiles, Refusals) {
  EXPECT_EQ(import_midi_file(write("f2.mid", smf(2, 96, {Track{}.note(0, 0, 60, 80).off(9, 0, 60)})))
                .error(),
            "midi parse failed: SMF format 2 (sequential independent tracks) is not supported; "
            "re-export as format 0 or 1");
  // This file parses, but a tempo event alone gives no note to import.
  EXPECT_EQ(import_midi_file(write("empty.mid", smf(0, 96, {Track{}.tempo(500'000)}))).error(),
            "MIDI file contains no melodic notes.");
  EXPECT_EQ(import_midi_file(dir_ / "missing.mid").error(), "No such file or directory");
}

// `count` notes of 10 ticks every 20 ticks at 960 PPQ and 120 BPM (about 10 ms
// apart, over twelve pitches so that the 40 ms shortest note overlaps nothing).
Bytes many_notes(std::size_t count) {
  Track t;
  for (std::size_t i = 0; i < count; ++i)
    t.note_after(i == 0 ? 0 : 10, static_cast<std::uint8_t>(60 + i % 12), 10);
  return smf(0, 960, {t});
}

// At 96 PPQ and 120 BPM a tick is 1/192 s: 3600 s is tick 691,200.
Bytes one_note_ending_at_tick(std::uint32_t end) {
  // The note starts 100 ticks before its end, so end must be at least 100 or the unsigned
  // difference wraps. For 691,200 it starts at tick 691,100.
  return smf(0, 96, {Track{}.note_after(end - 100, 60, 100)});
}

// The score's limits hold at the import: a file just past one is refused with the
// limit's text, and one at the limit is taken.
TEST_F(MidiFiles, AMelodyPastTheScoreLimitsIsRefused) {
  // The two one-note files stand on either side of the time limit, a single tick (about 5 ms)
  // apart. The two large files differ by one note, and each is refused for its own reason.
  const struct {
    const char* name;
    Bytes file;
    std::string refusal;  // empty: imported
  } cases[] = {
      {"100,001 notes", many_notes(100'001), "The melody holds more than 100,000 notes."},
      {"a note ending at 3600 s", one_note_ending_at_tick(691'200), ""},
      {"a note ending a tick after 3600 s", one_note_ending_at_tick(691'201),
       "A note of the melody ends after 3600 seconds."},
      // Within the note limit, but a state too large for a host to store.
      {"100,000 notes", many_notes(100'000),
       "The melody is too large to be saved with the project."},
  };
  for (const auto& c : cases) {
    auto r = import_midi_file(write("Many.mid", c.file));
    if (c.refusal.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
      // Compared exactly, since the accepted case is meant to end right on the limit and not just
      // near it.
      EXPECT_EQ(r->score.notes.back().endS, 3600.0) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), c.refusal) << c.name;
    }
  }
}

TEST_F(MidiFiles, ExactlyThirtyTwoMebibytesAreRead) {
  Bytes file = smf(1, 96, {Track{}.note(0, 0, 64, 80).off(96, 0, 64)});
  // An unknown chunk pads the file to the limit.
  const std::size_t pad = kMaxMidiFileBytes - file.size() - 8;
  file.insert(file.end(), {'X', 'p', 'a', 'd'});
  put32(file, static_cast<std::uint32_t>(pad));
  file.resize(kMaxMidiFileBytes, 0);
  auto r = import_midi_file(write("big.mid", file));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->score.notes[0].midiPitch, 64);
  // A single byte more turns the file just accepted into one that is refused.
  file.push_back(0);
  EXPECT_EQ(import_midi_file(write("bigger.mid", file)).error(), "MIDI file is larger than 32 MiB.");
}

TEST(FileTitle, NamesWithoutExtension) {
  const struct {
    const char* path;
    // A stem of spaces only, one that is not valid UTF-8 and an empty path fall back to the
    // default title. Spaces around a real name are kept, and a name that begins with its only dot
    // has no extension to strip.
    const char* title;
  } cases[] = {{"/a/My Tune.mid", "My Tune"},
               {"/a/   .wav", "Imported Melody"},
               {"/a/.mid", ".mid"},
               {"/a/ lead .wav", " lead "},
               {"/a/\xff\xfe.mid", "Imported Melody"},
               {"", "Imported Melody"}};
  for (const auto& c : cases) EXPECT_EQ(file_title(c.path), c.title) << c.path;
}

TEST(CapturedMidi, NotesKeepTheirOrderAndAreAtLeastFortyMilliseconds) {
  EXPECT_EQ(convert_captured_midi({}).error(), "No MIDI melody notes were captured.");
  vst3::CapturedMidi take;
  // A tempo that is not a number is replaced by 120 BPM, as checked below.
  take.tempo = std::nan("");
  vst3::CapturedNote a;
  a.start_ms = 100;
  // With no length the note is stretched to 40 ms, from 0.1 s to 0.14 s, and its velocity of 0 is
  // raised to 1.
  a.duration_ms = 0;
  a.pitch = 60;
  a.velocity = 0;
  vst3::CapturedNote b = a;
  b.start_ms = 500;
  b.duration_ms = 250;
  b.pitch = 62;
  b.velocity = 99;
  take.notes = {a, b};
  auto s = convert_captured_midi(take);
  ASSERT_TRUE(s.has_value());
  ASSERT_EQ(s->notes.size(), 2u);
  EXPECT_DOUBLE_EQ(s->notes[0].startS, 0.1);
  EXPECT_DOUBLE_EQ(s->notes[0].endS, 0.14);
  EXPECT_EQ(s->notes[0].velocity, 1);
  EXPECT_EQ(s->notes[1].velocity, 99);
  EXPECT_DOUBLE_EQ(s->notes[1].endS, 0.75);
  // The last note ends at 0.75 s, and the same 0.25 s tail as for an imported file follows it.
  EXPECT_DOUBLE_EQ(s->sourceDurationS, 1.0);
  EXPECT_EQ(*s->tempoBpm, 120.0);
  EXPECT_EQ(s->transcriptionVersion, "midi-capture");
  take.tempo = 400.0;
  EXPECT_EQ(*convert_captured_midi(take)->tempoBpm, 300.0);
  // A take held past an hour is refused like an import past it.
  take.notes[1].start_ms = 3'599'750;  // ends at 3600 s
  EXPECT_TRUE(convert_captured_midi(take).has_value());
  take.notes[1].start_ms = 3'599'751;
  const auto late = convert_captured_midi(take);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "A note of the melody ends after 3600 seconds.");
}

TEST(PlaybackClip, EventsInBeats) {
  SingleTrackScore s;
  s.tempoBpm = 120.0;
  MidiNote n;
  n.startS = 1.0;
  // At 120 BPM a second is two beats, so this end would fall at beat 2.02. It is moved to 2.06,
  // which keeps the event at least 0.06 beats long. The pitch and velocity below lie outside what
  // a note-on can carry and are brought to 127 and 1.
  n.endS = 1.01;
  n.midiPitch = 200;
  n.velocity = 0;
  s.notes = {n};
  PlayerContent clip = score_to_playback_clip(&s, 7, 2.5);
  ASSERT_EQ(clip->notes.size(), 1u);
  EXPECT_DOUBLE_EQ(clip->notes[0].start, 2.0);
  EXPECT_DOUBLE_EQ(clip->notes[0].end, 2.06);
  EXPECT_EQ(clip->notes[0].pitch, 127);
  EXPECT_EQ(clip->notes[0].velocity, 1);
  EXPECT_EQ(clip->revision, 7u);
  EXPECT_EQ(clip->origin, 2.5);
  EXPECT_DOUBLE_EQ(clip->length, 2.06);
  // Without a score the result is still a clip, only an empty one, so it can be read without a
  // null check. The origin passed in is dropped for 0.
  PlayerContent none = score_to_playback_clip(nullptr, 8, 3.0);
  EXPECT_TRUE(none->notes.empty());
  EXPECT_EQ(none->origin, 0.0);
  EXPECT_EQ(none->tempo, 120.0);
}

// The engine runs its threads: the suite's name puts it under the thread sanitizer.
class ThreadedMidiImport : public MidiFiles {};

TEST_F(ThreadedMidiImport, TheEngineImportsAFileWithTheProductBodies) {
  MelodyEngine e(48000);
  e.apply_command(command::ImportMidiFile{write("Hook.mid", smf(0, 96, {Track{}.note(0, 0, 65, 90).off(96, 0, 65)}))});
  // The command returns before the import is done, so the test keeps taking messages until the
  // score appears.
  ASSERT_TRUE(testing::wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  EXPECT_EQ(e.title(), "Hook");
  EXPECT_EQ(e.status(), "Imported Hook (1 notes)");
  // No such file was written. The notice names the file without its directory.
  e.apply_command(command::TranscribeAudioFile{dir_ / "take.wav"});
  ASSERT_TRUE(testing::wait_until([&] {
    e.take_messages();
    return e.notice().has_value();
  }));
  EXPECT_EQ(*e.notice(), "Cannot read take.wav: No such file or directory");
}

// A refused import leaves the engine with a melody its state saves: the notice
// says why, the earlier score stays, and the saved state brings it back. The
// largest import taken saves too.
TEST_F(ThreadedMidiImport, TheEngineKeepsASavableMelodyAfterARefusedImport) {
  MelodyEngine e(48000);
  const auto import = [&](const std::filesystem::path& path) {
    // The revision is read before the command is sent; read afterwards, it could already include a
    // quick import, and the wait would miss the change. The wait ends on success and on refusal
    // alike, so callers look at the notice to tell which it was.
    const std::uint64_t revision = e.score_revision();
    e.apply_command(command::ImportMidiFile{path});
    return testing::wait_until([&] {
      e.take_messages();
      return e.notice().has_value() || e.score_revision() != revision;
    });
  };
  ASSERT_TRUE(import(write("Hook.mid", smf(0, 96, {Track{}.note(0, 0, 65, 90).off(96, 0, 65)}))));
  ASSERT_TRUE(import(write("Many.mid", many_notes(100'001))));
  ASSERT_TRUE(e.notice().has_value());
  EXPECT_EQ(*e.notice(), "The melody holds more than 100,000 notes.");
  ASSERT_TRUE(e.score().has_value());
  EXPECT_EQ(e.score()->notes.size(), 1u);
  const std::vector<std::uint8_t> saved = e.save_state();
  ASSERT_FALSE(saved.empty());
  // A second engine starts without a melody, so what it holds after the restore can only come from
  // the saved bytes.
  MelodyEngine reopened(48000);
  ASSERT_TRUE(reopened.restore_state(saved).has_value());
  EXPECT_EQ(reopened.score(), e.score());
  EXPECT_EQ(reopened.title(), "Hook");

  // The notice of the refused import must be gone once this one is under way: left standing, it
  // would end the wait at once and fail the next check.
  ASSERT_TRUE(import(write("Large.mid", many_notes(60'000))));
  ASSERT_FALSE(e.notice().has_value()) << *e.notice();
  ASSERT_EQ(e.score()->notes.size(), 60'000u);
  const std::size_t bytes = e.save_state().size();
  // An empty state would pass the upper limit, so the size is checked from below as well.
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, kMaxSavedStateBytes);
}

}  // namespace
}  // namespace brisquel
