/*
 * Exports scores as MIDI bytes and checks them through three readers: a small decoder in this
 * test, the engine's own file import, and python3-mido. The decoder turns delta times into
 * absolute ticks, so expected values can be worked out from seconds: at 120 BPM and 960 ticks per
 * quarter, one second is 1920 ticks. Further tests cover the typed export errors and the paths
 * that the file import must refuse without hanging.
 */
#include "brisquel/infra/midi/score_midi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "midi/smf_chunks.h"
#include "testing/commands.h"
#include "testing/finish_within.h"
#include "testing/temp_dir.h"
#include "testing/setup_tools.h"

namespace brisquel {
namespace {

// Leaves the id at its default, so the notes of one score share it; the export is expected to work
// without distinct ids.
MidiNote note(std::uint8_t pitch, double start, double end, std::uint8_t velocity = 100,
              std::vector<PitchPoint> bend = {}) {
  MidiNote n;
  n.bend = std::move(bend);
  n.startS = start;
  n.endS = end;
  n.midiPitch = pitch;
  n.velocity = velocity;
  return n;
}

// Ticks here count from the start of the track, unlike the deltas in the file. micros is the
// length of a quarter note and stays 0 if no tempo event is found.
struct Written {
  std::uint16_t format = 0;
  std::uint16_t ppq = 0;
  std::uint32_t micros = 0;
  struct Note {
    std::uint64_t start, end;
    int key, velocity;
  };
  std::vector<Note> notes;
  std::vector<std::pair<std::uint64_t, int>> bends;  // tick, 14-bit value
};

// Decodes what a MIDI player would see of the single track.
Written decode(const std::vector<std::uint8_t>& bytes) {
  Written w;
  auto chunks = midi::read_smf_chunks(bytes);
  // ASSERT macros return without a value and can't be used in a function that returns one, so
  // failures are recorded with EXPECT and the early return is written out.
  EXPECT_TRUE(chunks.has_value());
  if (!chunks) return w;
  w.format = chunks->header.format;
  w.ppq = chunks->header.ticks_per_quarter;
  EXPECT_EQ(chunks->tracks.size(), 1u);
  // at() throws if there is no track, so a wrong track count can't lead to a read outside the
  // vector.
  midi::SmfEventReader reader(chunks->tracks.at(0));
  std::uint64_t tick = 0;
  // One slot per key with the start tick and velocity of its latest note-on; -1 means none was
  // seen. A second note-on before the note-off would overwrite the slot, so pairing relies on
  // notes of one key not overlapping.
  std::vector<std::pair<std::uint64_t, int>> open(128, {0, -1});
  while (true) {
    auto ev = reader.next();
    EXPECT_TRUE(ev.has_value());
    // A failed read and the empty result at the end of the track both stop the loop, but only the
    // failure is reported by the line above.
    if (!ev || !*ev) break;
    // The delta of each event counts, also of those ignored below; skipping one would shift all
    // later ticks.
    tick += (*ev)->delta;
    const midi::SmfEvent& e = **ev;
    // The tempo is three bytes, highest first: 07 A1 20 gives 500000.
    if (e.status == 0xFF && e.meta_type == 0x51 && e.data.size() == 3)
      w.micros = (e.data[0] << 16) | (e.data[1] << 8) | e.data[2];
    // The low four bits are the channel, so events match whatever channel they are on.
    const int kind = e.status & 0xF0;
    // A note-on with velocity 0 is a note-off in MIDI, so it closes the note and must not open
    // one.
    if (kind == 0x90 && e.data2 > 0) open[e.data1] = {tick, e.data2};
    if (kind == 0x80 || (kind == 0x90 && e.data2 == 0))
      w.notes.push_back({open[e.data1].first, tick, e.data1, open[e.data1].second});
    // The wheel value comes low seven bits first. Its centre is data bytes 0 and 64, and 64 << 7
    // is 8192.
    if (kind == 0xE0) w.bends.push_back({tick, e.data1 | (e.data2 << 7)});
  }
  return w;
}

TEST(ScoreMidi, TempoAndTicks) {
  struct Case {
    std::optional<double> tempo;
    std::uint32_t micros;
  };
  // 60,000,000 / 90 rounds to 666667 microseconds. A tempo of 400 is out of range and falls back
  // to 120 BPM, the same as no tempo, rather than to the nearest limit.
  for (const Case& c : {Case{std::nullopt, 500000}, Case{90.0, 666667}, Case{400.0, 500000}}) {
    SingleTrackScore s;
    s.tempoBpm = c.tempo;
    s.notes = {note(60, 0.5, 1.0, 0), note(62, 1.0, 1.5, 127)};
    const Written w = decode(export_midi(s, "Melody").value());
    EXPECT_EQ(w.format, 0);
    EXPECT_EQ(w.ppq, 960);
    EXPECT_EQ(w.micros, c.micros);
    // The ticks below hold at 120 BPM only; at 90 BPM the note at 0.5 s would start at tick 720
    // instead of 960.
    if (c.micros == 500000) {
      ASSERT_EQ(w.notes.size(), 2u);
      EXPECT_EQ(w.notes[0].start, 960u);
      EXPECT_EQ(w.notes[0].end, 1920u);
      // Velocity 0 is raised to 1, since a note-on with 0 would read as a note-off.
      EXPECT_EQ(w.notes[0].velocity, 1);
      EXPECT_EQ(w.notes[1].velocity, 127);
    }
  }
}

TEST(ScoreMidi, SamePitchAtOneTickIsMovedAfterTheFirst) {
  SingleTrackScore s;
  // The first note keeps 0 to 960. The second starts where that ends and keeps its own end at 1.0
  // s, tick 1920. Two note-ons of one key at one tick would leave it open which note a note-off
  // ends.
  s.notes = {note(60, 0, 0.5), note(60, 0, 1.0)};
  const Written w = decode(export_midi(s, "").value());
  ASSERT_EQ(w.notes.size(), 2u);
  EXPECT_EQ(w.notes[0].start, 0u);
  EXPECT_EQ(w.notes[0].end, 960u);
  EXPECT_EQ(w.notes[1].start, 960u);
  EXPECT_EQ(w.notes[1].end, 1920u);
}

TEST(ScoreMidi, BendsAreHeldWhereTwoPitchesSound) {
  SingleTrackScore s;
  // The writer centres the wheel at tick 0 before any curve.
  // Alone: the curve clamped to two semitones and returned to 0 at the end.
  s.notes = {note(60, 0, 1, 100, {{0.25, 3.0f}})};
  EXPECT_EQ(decode(export_midi(s, "").value()).bends,
            (std::vector<std::pair<std::uint64_t, int>>{{0, 8192}, {480, 16383}, {1920, 8192}}));
  // Overlapped in its middle: 0 from the overlap's start, the value again after it.
  s.notes = {note(60, 0, 2, 100, {{0.25, 1.0f}}), note(67, 0.75, 1.25)};
  EXPECT_EQ(decode(export_midi(s, "").value()).bends,
            (std::vector<std::pair<std::uint64_t, int>>{
                {0, 8192}, {480, 12288}, {1440, 8192}, {2400, 12288}, {3840, 8192}}));
}

TEST(ScoreMidi, FailuresAreTyped) {
  SingleTrackScore s;
  EXPECT_EQ(export_midi(s, "").error().kind, MidiExportError::Kind::Empty);
  // Nothing of this note lies after time 0, so the score counts as empty although it holds a note.
  s.notes = {note(60, -1, 0)};
  EXPECT_EQ(export_midi(s, "").error().kind, MidiExportError::Kind::Empty);
  s.notes = {note(60, 0, 1)};
  const auto too_long = export_midi(s, std::string(70000, 'x'));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().kind, MidiExportError::Kind::Writer);
  EXPECT_FALSE(too_long.error().message.empty());
  // The session-level function reports plain text instead of a kind.
  EXPECT_EQ(encode_score_midi(ScoreSession(SingleTrackScore{}), "").error(), "nothing to export");
}

TEST(ScoreMidi, ReadsWhatItWrote) {
  SingleTrackScore s;
  s.tempoBpm = 90.0;
  s.notes = {note(64, 0.25, 0.75, 80)};
  const auto bytes = export_midi(s, "Melody").value();
  testing_support::TempDir dir;
  const std::filesystem::path path = dir / "melody.mid";
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
  // and the file closed before the import opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto read = read_midi_file(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->tracks.size(), 1u);
  ASSERT_EQ(read->tracks[0].notes.size(), 1u);
  EXPECT_EQ(read->tracks[0].notes[0].key, 64);
  EXPECT_FALSE(read_midi_file(path).has_value());  // gone: the read failure
}

// The reader takes only a regular file within the import's 32 MiB: a folder, a FIFO
// without a writer and an endless device are refused at the open.
TEST(ScoreMidi, ReadingRefusesWhatIsNoMidiFile) {
  namespace fs = std::filesystem;
  testing_support::TempDir dir;
  const fs::path folder = dir / "folder.mid";
  const fs::path fifo = dir / "pipe.mid";
  const fs::path zero = dir / "zero.mid";
  const fs::path huge = dir / "huge.mid";
  fs::create_directory(folder);
  // Opening a FIFO for reading normally blocks until a writer appears, hence the time limit below
  // and the callback that unblocks it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link is followed to a character device, yet the error names the link's own path.
  fs::create_symlink("/dev/zero", zero);
  std::ofstream(huge, std::ios::binary) << "MThd";
  // Growing the file by resizing puts it one byte over the limit without writing 32 MiB from the
  // test.
  fs::resize_file(huge, kMaxMidiFileBytes + 1);
  const struct {
    fs::path path;
    std::string text;
  } cases[] = {
      {folder, "not a regular file: " + folder.string()},
      {fifo, "not a regular file: " + fifo.string()},
      {zero, "not a regular file: " + zero.string()},
      {huge, "MIDI file is larger than 32 MiB."},
  };
  for (const auto& c : cases) {
    std::optional<std::expected<midi::SmfImport, std::string>> read;
    testing_support::finish_within(
        c.path.string(), std::chrono::seconds(5), [&] { read = read_midi_file(c.path); },
        [&] { testing_support::unblock_fifo(fifo); });
    ASSERT_FALSE(read->has_value()) << c.path;
    EXPECT_EQ(read->error(), c.text) << c.path;
  }
}

// The exported melody as Debian's python3-mido reads it.
TEST(ScoreMidi, MidoReadsTheExport) {
  using testing_support::checked_output;
  using testing_support::shell_quoted;
  if (testing_support::run_shell("/usr/bin/python3 -c 'import mido' 2>/dev/null").status != 0)
    SUITE_MISSING_SETUP_TOOL("python3-mido");
  testing_support::TempDir dir;
  SingleTrackScore s;
  s.notes = {note(60, 0.5, 1.0, 90)};
  const auto bytes = export_midi(s, "Melody").value();
  const std::filesystem::path midi = dir / "melody.mid";
  std::ofstream(midi, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The script adds up mido's delta times as decode does, and counts a note-on with velocity 0 as
  // an off. Other messages are not printed, so the wheel centring at tick 0 doesn't show in the
  // expected text.
  const std::filesystem::path script = dir / "read.py";
  std::ofstream(script) << R"(import sys
import mido
m = mido.MidiFile(sys.argv[1])
print("type", m.type, "ppq", m.ticks_per_beat, "tracks", len(m.tracks))
now = 0
for msg in m.tracks[0]:
    now += msg.time
    if msg.type == "set_tempo":
        print(now, "tempo", msg.tempo)
    elif msg.type == "note_on" and msg.velocity > 0:
        print(now, "on", msg.note, msg.velocity)
    elif msg.type == "note_off" or msg.type == "note_on":
        print(now, "off", msg.note)
)";
  const std::string text =
      checked_output("/usr/bin/python3 " + shell_quoted(script) + " " + shell_quoted(midi));
  EXPECT_EQ(text, "type 0 ppq 960 tracks 1\n0 tempo 500000\n960 on 60 90\n1920 off 60\n");
}

}  // namespace
}  // namespace brisquel
