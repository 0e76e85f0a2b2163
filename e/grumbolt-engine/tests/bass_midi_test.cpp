/*
 * Checks the bass MIDI export down to its bytes and the import through files built on the spot.
 * The export tests assemble the expected chunks by hand from small helpers and compare whole files
 * or the note events alone. The import tests describe tracks as specs, write them to a temporary
 * directory and read them back. One test hands an exported file to outside programs, so it needs
 * python3 with mido, midicsv, fluidsynth and a sound font installed.
 */
#include "grumbolt/service/export/bass_midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "codec/decode.h"
#include "grumbolt/domain/session/plugin_state_wire.h"
#include "harmony/chord_symbol.h"
#include "midi/smf_writer.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

namespace fs = std::filesystem;

// A null name leaves the region without a chord. A name that does not parse throws from value()
// and ends the test. Regions last 100 ms.
ChordRegion region(const char* name, std::uint64_t start_ms) {
  ChordRegion r;
  if (name) r.chord = harmony::parse_chord_symbol(name).value();
  r.startMs = start_ms;
  r.endMs = start_ms + 100;
  return r;
}

// Holds the awkward inputs on purpose: spaces around the title, a region without a chord, and a
// second note with zero duration and zero velocity. The byte test shows what the export makes of
// them.
BassExportDocument line() {
  BassExportDocument d;
  d.title = " Line ";
  d.key = KeySignature{"G", "major", 0.8f};
  d.chords = {region("Em", 0), region(nullptr, 500), region("C", 1000)};
  d.notes = {{0.0, 0.5, 40, 100}, {0.25, 0.0, 43, 0}};
  return d;
}

// The body is 6 bytes: format 1, the track count, and 0x01E0 = 480 ticks a quarter.
std::vector<std::uint8_t> header(std::uint8_t tracks) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x01, 0xE0};
}

// The chunk length is written in its last byte alone, so the events must stay below 256 bytes.
std::vector<std::uint8_t> track(std::vector<std::uint8_t> events) {
  std::vector<std::uint8_t> out{'M', 'T', 'r', 'k',
                                0,   0,   0,   static_cast<std::uint8_t>(events.size())};
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::uint8_t> kConductorHead = {
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500000 us a quarter: 120 BPM
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // 4/4
};

// Deltas are variable-length numbers with 7 bits a byte: 0x87 0x40 is 7 * 128 + 64 = 960. At 120
// BPM a second is 960 ticks, so the note at 0.25 s starts at 240. The three deltas after the first
// note-on add up to its end: 240 + 1 + 239 = 480.
TEST(BassMidi, ConductorAndBassTrackBytes) {
  const std::vector<std::uint8_t> conductor = join({
      {0x00, 0xFF, 0x03, 0x04, 'L', 'i', 'n', 'e'},
      kConductorHead,
      {0x00, 0xFF, 0x59, 0x02, 0x01, 0x00},  // G major: one sharp
      {0x00, 0xFF, 0x06, 0x02, 'E', 'm'},    // the chordless region has no marker
      {0x87, 0x40, 0xFF, 0x06, 0x01, 'C'},   // 1000 ms = tick 960
      {0x00, 0xFF, 0x2F, 0x00},
  });
  const std::vector<std::uint8_t> bass = {
      0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's', 0x00, 0xC0, 0x21,  // program 33, channel 1
      0x00, 0x90, 0x28, 0x64,                                        // E2 on at 0
      0x81, 0x70, 0x2B, 0x01,  // G2 on at 240 (running status), velocity 0 -> 1
      0x01, 0x80, 0x2B, 0x00,  // duration 0: one tick
      0x81, 0x6F, 0x28, 0x00,  // E2 off at 480
      0x00, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(bass_midi_bytes(line(), 120.0f).value(),
            join({header(2), track(conductor), track(bass)}));
}

// A blank title falls back to a default name, the key "H" writes no key signature, and without
// notes there is no bass track, so the header counts one track. The NaN tempo has to give the same
// tempo event as 120 BPM.
TEST(BassMidi, NoNotesBlankTitleAndNoKey) {
  BassExportDocument d;
  d.title = "   ";
  d.key = KeySignature{"H", "major", 0.5f};
  d.chords = {region(nullptr, 0)};
  const std::vector<std::uint8_t> conductor = join({
      {0x00, 0xFF, 0x03, 0x08, 'G', 'r', 'u', 'm', 'b', 'o', 'l', 't'},
      kConductorHead,
      {0x00, 0xFF, 0x2F, 0x00},
  });
  EXPECT_EQ(bass_midi_bytes(d, std::nanf("")).value(), join({header(1), track(conductor)}));
  // A tempo of 0 or below also writes 120.
  EXPECT_EQ(bass_midi_bytes(d, -5.0f), bass_midi_bytes(d, 120.0f));
}

// The note events of the bass track: (delta, status or 0 for running, key, velocity).
std::vector<std::uint8_t> note_events(const BassExportDocument& d) {
  const auto bytes = bass_midi_bytes(d, 120.0f).value();
  const std::vector<std::uint8_t> program = {0xC0, 0x21};
  // The program change is the last event before the notes, so the search for its two bytes skips
  // the track name and whatever precedes it. The 4 bytes cut from the end are the end-of-track
  // event. The document must hold a note: without a bass track nothing is found, and at + 2 would
  // lie past the end.
  const auto at = std::search(bytes.begin(), bytes.end(), program.begin(), program.end());
  return std::vector<std::uint8_t>(at + 2, bytes.end() - 4);
}

// A note-off names a channel and a key but not which note it ends, so two sounding notes of one
// pitch could not be told apart. The first is therefore cut where the second starts, with its off
// written before the next on. With equal starts that would leave no length, so it keeps one tick:
// off at 1, then 0x83 0x5F = 479 more to 480.
TEST(BassMidi, SamePitchOverlapsAreCut) {
  struct Case {
    const char* label;
    std::vector<ExportTiming> notes;
    std::vector<std::uint8_t> events;
  };
  const Case cases[] = {
      {"second starts inside the first",
       {{0.0, 1.0, 40, 90}, {0.5, 0.25, 40, 90}},
       {0x00, 0x90, 0x28, 0x5A,          // on at 0
        0x83, 0x60, 0x80, 0x28, 0x00,    // off at 480, before the next on
        0x00, 0x90, 0x28, 0x5A,          // on at 480
        0x81, 0x70, 0x80, 0x28, 0x00}},  // off at 720
      {"equal starts: the first lasts one tick",
       {{0.0, 1.0, 40, 90}, {0.0, 0.5, 40, 80}},
       {0x00, 0x90, 0x28, 0x5A, 0x00, 0x28, 0x50,  // both on at 0
        0x01, 0x80, 0x28, 0x00,                    // first off at 1
        0x83, 0x5F, 0x28, 0x00}},                  // second off at 480
      {"other pitches overlap freely",
       {{0.0, 1.0, 40, 90}, {0.5, 0.25, 43, 90}},
       {0x00, 0x90, 0x28, 0x5A, 0x83, 0x60, 0x2B, 0x5A, 0x81, 0x70, 0x80, 0x2B, 0x00, 0x81, 0x70,
        0x28, 0x00}},
  };
  for (const Case& c : cases) {
    BassExportDocument d;
    d.notes = c.notes;
    EXPECT_EQ(note_events(d), c.events) << c.label;
  }
}

// Outside readers: mido and midicsv read the layout back and fluidsynth renders sound.
// A note past tick 2^32 was bridged with filler events until memory ran out; it is
// refused now, and the latest note a session may hold still writes at 300 BPM.
TEST(BassMidi, RefusesNotesPastTheLastTick) {
  struct Case {
    double start_s;
    bool ok;
  };
  // The session limit is in milliseconds. The passing case starts 1 ms before it and lasts 1 ms,
  // so it ends right at the limit.
  const double latest_s = static_cast<double>(kLatestSessionMs) / 1000.0;
  // At 300 BPM a second is 5 * 480 = 2400 ticks, so 2^32 ticks are reached after about 1.79
  // million seconds. The start at 1.8e6 s is just beyond that; the larger ones also test that the
  // conversion to ticks copes with huge values.
  for (const Case c : {Case{1.8e16, false}, Case{4.5e12, false}, Case{1.8e6, false},
                       Case{latest_s - 0.001, true}}) {
    BassExportDocument d;
    d.notes = {ExportTiming{c.start_s, 0.001, 40, 90}};
    const auto bytes = bass_midi_bytes(d, 300.0f);
    ASSERT_EQ(bytes.has_value(), c.ok) << c.start_s;
    if (!c.ok)
      EXPECT_EQ(bytes.error(), "SMF export exceeds its supported size bounds");
    else
      EXPECT_LT(bytes->size(), 512u);
  }
}

TEST(BassMidi, StandardToolsReadTheFile) {
  testing_support::TempDir dir;
  const fs::path file = dir / "line.mid";
  ASSERT_TRUE(export_bass_midi(line(), file, 120.0f));
  const fs::path script = dir / "read.py";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before python3 opens it.
  std::ofstream(script) << "import sys, mido\n"
                           "m = mido.MidiFile(sys.argv[1])\n"
                           "print(m.type, m.ticks_per_beat, len(m.tracks))\n"
                           "for t in m.tracks:\n"
                           "  for e in t:\n"
                           "    if e.type in ('set_tempo', 'marker', 'key_signature', "
                           "'program_change', 'time_signature'):\n"
                           "      print(e.type, getattr(e, 'tempo', ''), getattr(e, 'text', ''),"
                           " getattr(e, 'key', ''), getattr(e, 'program', ''),"
                           " getattr(e, 'channel', ''))\n";
  // The script prints five fields an event and leaves an attribute the event lacks empty, which is
  // where the runs of spaces come from. They are part of the comparison. mido counts channels from
  // 0, so the program change shows channel 0.
  EXPECT_EQ(
      testing_support::checked_output("/usr/bin/python3 " + testing_support::shell_quoted(script) +
                                      " " + testing_support::shell_quoted(file)),
      "1 480 2\n"
      "set_tempo 500000    \n"
      "time_signature     \n"
      "key_signature   G  \n"
      "marker  Em   \n"
      "marker  C   \n"
      "program_change    33 0\n");

  const std::string csv =
      testing_support::checked_output("midicsv " + testing_support::shell_quoted(file));
  // The fields after Header are the format, the number of tracks and the ticks a quarter.
  EXPECT_NE(csv.find("0, 0, Header, 1, 2, 480\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(", Program_c, 0, 33\n"), std::string::npos) << csv;

  const fs::path wav = dir / "line.wav";
  testing_support::checked_output("fluidsynth -ni -q -F " + testing_support::shell_quoted(wav) +
                                  " /usr/share/sounds/sf2/FluidR3_GM.sf2 " +
                                  testing_support::shell_quoted(file));
  auto audio = codec::decode_audio_file(wav);
  ASSERT_TRUE(audio.has_value());
  double squares = 0.0;
  for (float x : audio->samples) squares += static_cast<double>(x) * x;
  // A rendering can decode well and still be silent, so the RMS has to show that notes really
  // sounded.
  EXPECT_GT(std::sqrt(squares / static_cast<double>(audio->samples.size())), 1e-3);
}

}  // namespace
}  // namespace grumbolt

namespace grumbolt {
namespace {

// Describes one track for write_midi. Without a program no program change is written, and the
// channel counts from 0, so 9 is the General MIDI drum channel.
struct TrackSpec {
  std::optional<std::uint8_t> program;
  std::uint8_t channel = 0;
  // (start tick, end tick, key)
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint8_t>> notes;
};

// A format-1 file at 480 ticks a quarter: a conductor track with an optional
// tempo, then the given tracks.
fs::path write_midi(const fs::path& path, std::initializer_list<TrackSpec> specs,
                    std::optional<std::uint32_t> micros = std::nullopt) {
  std::vector<midi::TrackEvents> tracks(1);
  if (micros) {
    midi::TrackEvent t;
    t.kind = midi::TrackEventKind::SetTempo;
    t.micros = *micros;
    tracks[0].push_back(t);
  }
  // A default event closes the conductor track here and the other tracks below. It has to come
  // last in its track.
  tracks[0].push_back(midi::TrackEvent{});
  for (const TrackSpec& spec : specs) {
    midi::TrackEvents events;
    if (spec.program) {
      midi::TrackEvent p;
      p.kind = midi::TrackEventKind::ProgramChange;
      p.channel = spec.channel;
      p.data1 = *spec.program;
      events.push_back(p);
    }
    // Ons and offs are sorted by tick alone. The sort is stable, so at equal ticks the order of
    // the specs decides: with notes 0-480 and 480-960 the first off stays ahead of the second on.
    // Specs should therefore list touching notes in time order.
    std::vector<std::tuple<std::uint64_t, bool, std::uint8_t>> timed;
    for (const auto& [start, end, key] : spec.notes) {
      timed.emplace_back(start, true, key);
      timed.emplace_back(end, false, key);
    }
    std::ranges::stable_sort(timed, {}, [](const auto& e) { return std::get<0>(e); });
    // Holds the tick of the previous event, from which push_track_event works out the distance to
    // the next one. It must move on after the push, not before.
    std::uint64_t at = 0;
    for (const auto& [tick, on, key] : timed) {
      midi::TrackEvent e;
      e.kind = on ? midi::TrackEventKind::NoteOn : midi::TrackEventKind::NoteOff;
      e.channel = spec.channel;
      e.data1 = key;
      e.data2 = on ? 100 : 0;
      EXPECT_TRUE(midi::push_track_event(events, at, tick, e));
      at = tick;
    }
    events.push_back(midi::TrackEvent{});
    tracks.push_back(std::move(events));
  }
  const auto bytes = midi::write_smf_chunks(1, 480, tracks);
  EXPECT_TRUE(bytes.has_value());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  return path;
}

std::vector<std::int32_t> pitches_of(const ImportedBassMidi& m) {
  std::vector<std::int32_t> out;
  for (const EditorNote& n : m.notes) out.push_back(n.pitch);
  return out;
}

// Programs 33 and 38 count as bass, and all such tracks are merged. When there is none, the first
// track that is not drums is taken alone: with drums ahead of a piano, the piano's 67 is the
// result.
TEST(BassMidiImport, WhichTracksCount) {
  testing_support::TempDir dir;
  const TrackSpec bass{33, 0, {{0, 480, 40}, {480, 960, 43}}};
  const TrackSpec piano{0, 1, {{0, 480, 64}}};
  const TrackSpec piano2{0, 2, {{960, 1440, 67}}};
  const TrackSpec drums{std::nullopt, 9, {{0, 100, 36}}};
  const TrackSpec bass2{38, 3, {{960, 1440, 45}}};
  struct Case {
    const char* label;
    std::vector<TrackSpec> tracks;
    std::vector<std::int32_t> pitches;
  };
  const Case cases[] = {
      {"a bass track beside a piano track", {piano, bass}, {40, 43}},
      {"two piano tracks: only the first", {piano, piano2}, {64}},
      {"every bass-program track", {bass, piano, bass2}, {40, 43, 45}},
      {"drums never count", {drums, piano2}, {67}},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "take.mid";
    // An initializer_list cannot be built from a vector of run-time size, so the lengths are
    // spelled out. The default branch reads three tracks; a case of any other length needs its own
    // branch.
    switch (c.tracks.size()) {
      case 2:
        write_midi(file, {c.tracks[0], c.tracks[1]});
        break;
      default:
        write_midi(file, {c.tracks[0], c.tracks[1], c.tracks[2]});
    }
    auto read = import_bass_midi(file, Tuning::Standard4);
    ASSERT_TRUE(read.has_value()) << c.label << ": " << read.error();
    EXPECT_EQ(pitches_of(*read), c.pitches) << c.label;
  }
}

TEST(BassMidiImport, TimesTempoAndTitle) {
  testing_support::TempDir dir;
  // 29 ticks at 120 BPM are 30.2 ms: the note is held 40 ms.
  auto short_note = import_bass_midi(write_midi(dir / "riff.mid", {{33, 0, {{480, 509, 40}}}}),
                                     Tuning::Standard4);
  ASSERT_TRUE(short_note.has_value()) << short_note.error();
  EXPECT_EQ(short_note->title, "riff");
  EXPECT_EQ(short_note->tempo, 120.0f);
  ASSERT_EQ(short_note->notes.size(), 1u);
  // The file sets no tempo, so the MIDI default of 120 BPM applies and tick 480 is 500 ms. The end
  // of 540 is the start plus the 40 ms minimum, not the 530 that the ticks would give.
  EXPECT_EQ(short_note->notes[0].startMs, 500u);
  EXPECT_EQ(short_note->notes[0].endMs, 540u);

  struct Tempo {
    std::uint32_t micros;
    float bpm;
  };
  // The tempo is 60,000,000 / micros, held to 40..240: 400,000 gives 150, while 2,000,000 would be
  // 30 and reads as 40, and 200,000 would be 300 and reads as 240. The file name ".mid" has
  // nothing before the dot, so the title falls back to the default.
  for (const Tempo& t : {Tempo{400'000, 150.0f}, Tempo{2'000'000, 40.0f}, Tempo{200'000, 240.0f}}) {
    auto read = import_bass_midi(write_midi(dir / ".mid", {{33, 0, {{0, 480, 40}}}}, t.micros),
                                 Tuning::Standard4);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->tempo, t.bpm) << t.micros;
    EXPECT_EQ(read->title, "Imported Bass MIDI");
  }
}

TEST(BassMidiImport, Refusals) {
  testing_support::TempDir dir;
  // A bass track without notes and a file with drums alone end in the same error, since neither
  // leaves a note to import.
  auto empty = import_bass_midi(write_midi(dir / "none.mid", {{33, 0, {}}}), Tuning::Standard4);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "No playable bass notes found in the MIDI file.");
  auto drums = import_bass_midi(write_midi(dir / "drums.mid", {{std::nullopt, 9, {{0, 100, 36}}}}),
                                Tuning::Standard4);
  ASSERT_FALSE(drums.has_value());
  EXPECT_EQ(drums.error(), "No playable bass notes found in the MIDI file.");

  // The size limit: one byte more than 32 MiB is refused before parsing;
  // exactly 32 MiB reaches the reader.
  for (const std::uintmax_t size : {std::uintmax_t{33'554'433}, std::uintmax_t{33'554'432}}) {
    const fs::path big = write_midi(dir / "big.mid", {{33, 0, {{0, 480, 40}}}});
    // Growing the file appends zero bytes after the last chunk. What the reader makes of them is
    // left open: the check below looks for the size error alone, so at exactly 32 MiB either
    // success or another error passes.
    fs::resize_file(big, size);
    auto read = import_bass_midi(big, Tuning::Standard4);
    const bool too_large = !read && read.error() == "MIDI file is larger than 32 MiB.";
    EXPECT_EQ(too_large, size > 33'554'432) << size;
  }
  auto missing = import_bass_midi(dir / "gone.mid", Tuning::Standard4);
  ASSERT_FALSE(missing.has_value());
  // The wording for a missing file is not fixed here; some text must come back.
  EXPECT_FALSE(missing.error().empty());

  // At the slowest tempo a small file's note lies 2.3 years away, which no export
  // can write back (its MIDI export came out larger than the import limit).
  const std::uint64_t far = std::uint64_t{1} << 31;
  // 0xFFFFFF is the largest value a three-byte tempo holds, about 16.8 s a quarter. 2^31 ticks are
  // some 4.47 million quarters, or 75 million seconds. The first note at tick 0 is fine by itself,
  // so one note too far away refuses the whole file.
  auto distant = import_bass_midi(
      write_midi(dir / "far.mid", {{33, 0, {{0, 480, 40}, {far, far + 480, 43}}}}, 0xFFFFFF),
      Tuning::Standard4);
  ASSERT_FALSE(distant.has_value());
  EXPECT_EQ(distant.error(), "A note ends after the latest time a MIDI file can hold.");
}

}  // namespace
}  // namespace grumbolt
