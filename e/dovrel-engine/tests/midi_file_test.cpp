/*
 * Tests reading MIDI files into a Project and writing a Project back out. The usual input is built
 * in memory by smf, put on disk by write and opened by import_midi_file, which takes a path. The
 * import tests cover the choice of tracks, the hand given to a note, and refusals with their
 * messages. Export is checked by importing its own bytes and also by a separate MIDI reader, which
 * can show an error that writer and importer share.
 */
#include "dovrel/service/midi_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/smf_writer.h"
#include "testing/commands.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// channel counts from 0, so 9 is what musicians call channel 10, the drum channel.
struct Track {
  std::string name;
  std::optional<std::uint8_t> program;
  std::uint8_t channel;
  std::vector<midi::SmfNote> notes;
};

std::vector<std::uint8_t> smf(const std::vector<Track>& tracks, std::uint64_t end = 3840) {
  std::vector<midi::ExportTrack> out;
  for (const Track& t : tracks) out.push_back({t.name, t.notes, t.program, t.channel});
  // 480 ticks per quarter at 500,000 microseconds is 120 BPM, and the default end of 3840 is two
  // bars of 4/4. ASSERT cannot be used in a function that returns a value, so a failure is
  // recorded by EXPECT and the caller gets an empty vector.
  auto bytes =
      midi::encode_smf({end, 500'000, 480}, out, {{{0, 500'000}}, midi::TimeSignature{4, 4}}, {});
  EXPECT_TRUE(bytes) << (bytes ? "" : midi::error_text(bytes.error()));
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

fs::path write(const testing_support::TempDir& dir, const std::string& name,
               const std::vector<std::uint8_t>& bytes) {
  const fs::path path = dir / name;
  // The stream closes when the function returns, so the bytes are written out before the caller
  // opens the path.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Each note is start, end, pitch, velocity. 59 and 60 lie on either side of the hand split: with
// no hand in the track name, 48 and 59 go left, 60 and 72 right.
const std::vector<midi::SmfNote> kChord = {
    {0, 480, 48, 80}, {0, 480, 59, 80}, {0, 480, 60, 90}, {480, 960, 72, 100}};

TEST(ImportMidiFile, KeyboardTracksAndHands) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::vector<Track> tracks;
    std::size_t notes;
    std::size_t left;
  };
  // Next to a piano track, bass and drums are dropped: 4 notes, 2 of them left. With nothing but
  // bass programs both tracks are taken, 4 + 1 notes, with 48, 59 and 40 on the left. Channel 9 is
  // left out even with the name Piano and program 0, while the unnamed track without a program is
  // taken. A hand in the track name, spaces around it ignored, overrides the split. Pitches 20 and
  // 109 are dropped, 21 is kept.
  const Case cases[] = {
      {"piano and bass",
       {{"Piano", 0, 0, kChord}, {"Bass", 33, 1, {{0, 960, 40, 100}}}, {"Drums", 0, 9, kChord}},
       4,
       2},
      {"only bass programs",
       {{"Bass", 33, 0, kChord}, {"Bass 2", 33, 1, {{0, 960, 40, 100}}}},
       5,
       3},
      {"drums only on channel 10 and piano",
       {{"Piano", 0, 9, kChord}, {"", std::nullopt, 2, {{0, 10, 64, 1}}}},
       1,
       0},
      {"left hand by name", {{"  Left Hand  ", 0, 0, kChord}}, 4, 4},
      {"right hand by name", {{"RH", 0, 0, kChord}}, 4, 0},
      {"out of the piano range",
       {{"Piano", 0, 0, {{0, 480, 20, 80}, {0, 480, 109, 80}, {0, 480, 21, 80}}}},
       1,
       1},  // A0 lies below the split
  };
  for (const Case& c : cases) {
    auto project = import_midi_file(write(dir, "song.mid", smf(c.tracks)));
    ASSERT_TRUE(project) << c.name << ": " << project.error();
    EXPECT_EQ(project->notes.size(), c.notes) << c.name;
    std::size_t left = 0;
    for (const Note& n : project->notes) left += n.hand == Hand::Left ? 1 : 0;
    EXPECT_EQ(left, c.left) << c.name;
    // The title is the file name without its extension, and the clock keeps the file's own 480
    // ticks per quarter.
    EXPECT_EQ(project->title, "song");
    EXPECT_EQ(project->clock.ppq(), 480);
    EXPECT_TRUE(project->validate());
  }
}

TEST(ImportMidiFile, Refusals) {
  testing_support::TempDir dir;
  auto none = import_midi_file(
      write(dir, "x.mid", smf({{"Piano", 0, 0, {{0, 480, 20, 80}, {0, 480, 109, 80}}}})));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "The MIDI file has no playable keyboard notes.");

  // 40 minutes at 120 BPM.
  auto long_song = import_midi_file(
      write(dir, "long.mid", smf({{"Piano", 0, 0, {{0, 480, 60, 80}}}}, 480 * 4800)));
  // 480 * 4800 ticks are 4800 quarters of half a second, 2400 s. The one note is short, so the end
  // of the file alone breaks the limit.
  ASSERT_FALSE(long_song);
  EXPECT_EQ(long_song.error(), "The score exceeds the supported project limits.");

  // One note beyond the project limit, also when it would be dropped anyway.
  std::vector<midi::SmfNote> many;
  // One-tick notes two ticks apart reach tick 240,000, about 250 s, which keeps the length limit
  // out of play. The 109 is outside the piano range yet counts, so 120,001 notes are refused;
  // without it the file has exactly 120,000 and is accepted.
  for (std::uint64_t i = 0; i < 120'000; ++i) many.push_back({i * 2, i * 2 + 1, 60, 80});
  many.push_back({240'000, 240'001, 109, 80});
  auto crowded = import_midi_file(write(dir, "many.mid", smf({{"Piano", 0, 0, many}}, 240'002)));
  ASSERT_FALSE(crowded);
  EXPECT_EQ(crowded.error(), "The MIDI file exceeds the project note limit.");
  many.pop_back();
  EXPECT_TRUE(import_midi_file(write(dir, "full.mid", smf({{"Piano", 0, 0, many}}, 240'002))));

  auto missing = import_midi_file(dir / "absent.mid");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  auto garbage = import_midi_file(write(dir, "garbage.mid", {'R', 'I', 'F', 'F', 0, 0, 0, 0}));
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().empty());

  // Opening a FIFO for reading normally blocks until a writer appears, so an importer that opened
  // it in the plain way would hang here instead of failing.
  const fs::path fifo = dir / "pipe.mid";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto piped = import_midi_file(fifo);  // refused without waiting for a writer
  ASSERT_FALSE(piped);
  EXPECT_NE(piped.error().find("not a regular file"), std::string::npos) << piped.error();
}

TEST(ImportMidiFile, SizeLimit) {
  testing_support::TempDir dir;
  const fs::path big = dir / "big.mid";
  { std::ofstream(big, std::ios::binary).put('M'); }
  fs::resize_file(big, 40'000'000);  // sparse: fails on its size, before any read
  auto refused = import_midi_file(big);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The MIDI file is larger than 32 MiB.");

  // A playable file padded to exactly 32 MiB with a chunk of another kind.
  std::vector<std::uint8_t> bytes = smf({{"Piano", 0, 0, kChord}});
  // The 8 bytes are the chunk's own header: a four-letter id and a 32-bit length, high byte first.
  // The payload is the zeros that resize appends below. Success shows that the limit itself is
  // allowed and that a chunk of unknown kind is skipped.
  const std::size_t pad = kMaxMidiFileBytes - bytes.size() - 8;
  const std::uint8_t header[] = {'X',
                                 'F',
                                 'I',
                                 'L',
                                 static_cast<std::uint8_t>(pad >> 24),
                                 static_cast<std::uint8_t>(pad >> 16),
                                 static_cast<std::uint8_t>(pad >> 8),
                                 static_cast<std::uint8_t>(pad)};
  bytes.insert(bytes.end(), std::begin(header), std::end(header));
  bytes.resize(kMaxMidiFileBytes);
  auto read = import_midi_file(write(dir, "exact.mid", bytes));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->notes.size(), 4u);
}

Project two_hands() {
  Project p("Song");
  // A tempo is a tick and microseconds per quarter, a meter a tick, numerator and denominator. At
  // 960 ticks per quarter, bars of 3/4 and 6/8 both last 2880 ticks, so the meter changes after
  // two whole bars and tick 11520 ends the fourth.
  const Tempo tempos[] = {{0, 600'000}, {3840, 400'000}};
  const Meter meters[] = {{0, 3, 4}, {5760, 6, 8}};
  p.clock = *Clock::create(960, tempos, meters);
  p.end_tick = 11520;
  // The last note has pitch 50 in the right hand, below the split at 60. Its hand survives a round
  // trip only if the importer takes it from the track and not from the pitch.
  const struct {
    std::uint64_t start, end;
    std::uint8_t pitch, velocity;
    Hand hand;
  } notes[] = {{0, 960, 72, 90, Hand::Right},
               {0, 1920, 48, 60, Hand::Left},
               {960, 1920, 76, 70, Hand::Right},
               {1920, 11520, 40, 61, Hand::Left},
               {3840, 4800, 50, 62, Hand::Right}};
  for (const auto& n : notes) {
    Note note;
    note.start = n.start;
    note.end = n.end;
    note.pitch = n.pitch;
    note.velocity = n.velocity;
    note.hand = n.hand;
    p.push_note(note);
  }
  p.normalize();
  return p;
}

TEST(ExportMidi, RoundTripsNotesHandsTemposAndMeters) {
  testing_support::TempDir dir;
  const Project original = two_hands();
  auto bytes = export_midi(original, 0);
  ASSERT_TRUE(bytes) << bytes.error();
  auto back = import_midi_file(write(dir, "Song.mid", *bytes));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->notes.size(), original.notes.size());
  // Notes are compared by position, so the imported project must list them in the same order as
  // the original.
  for (std::size_t i = 0; i < original.notes.size(); ++i) {
    const Note& a = original.notes[i];
    const Note& b = back->notes[i];
    EXPECT_EQ(std::tie(a.start, a.end, a.pitch, a.velocity, a.hand),
              std::tie(b.start, b.end, b.pitch, b.velocity, b.hand))
        << i;
  }
  EXPECT_EQ(back->clock.to_data(), original.clock.to_data());
  EXPECT_EQ(back->end_tick, original.end_tick);
}

// One note can belong to only one staff, yet the file must contain both tracks.
TEST(ExportMidi, WritesBothStavesThatOtherToolsRead) {
  Project p("Solo");
  Note n;
  n.start = 0;
  n.end = 960;
  n.pitch = 72;
  p.push_note(n);
  auto bytes = export_midi(p, 0);
  ASSERT_TRUE(bytes) << bytes.error();
  // Track names are stored as plain text in a MIDI file, so a byte search finds them. This part
  // comes before the Python check and needs no outside tool.
  const std::string text(bytes->begin(), bytes->end());
  EXPECT_NE(text.find("Upper staff"), std::string::npos);
  EXPECT_NE(text.find("Lower staff"), std::string::npos);

  if (testing_support::run_shell("/usr/bin/python3 -c 'import mido' 2>/dev/null").status != 0) {
    SUITE_MISSING_SETUP_TOOL("python3-mido");
  }
  testing_support::TempDir dir;
  const fs::path path = write(dir, "solo.mid", *bytes);
  // The reader must see three tracks in this order, with the tempo on a track of its own ahead of
  // the staves. The newline at the end of the expected text comes from print.
  const std::string names = testing_support::checked_output(
      "/usr/bin/python3 -c 'import sys, mido; print(\",\".join(t.name for t in "
      "mido.MidiFile(sys.argv[1]).tracks))' " +
      testing_support::shell_quoted(path.string()));
  EXPECT_EQ(names, "Tempo,Upper staff,Lower staff\n");
}

}  // namespace
}  // namespace dovrel
