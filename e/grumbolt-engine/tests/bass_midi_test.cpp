#include "grumbolt/service/export/bass_midi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "harmony/chord_symbol.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

namespace fs = std::filesystem;

ChordRegion region(const char* name, std::uint64_t start_ms) {
  ChordRegion r;
  if (name) r.chord = harmony::parse_chord_symbol(name).value();
  r.startMs = start_ms;
  r.endMs = start_ms + 100;
  return r;
}

BassExportDocument line() {
  BassExportDocument d;
  d.title = " Line ";
  d.key = KeySignature{"G", "major", 0.8f};
  d.chords = {region("Em", 0), region(nullptr, 500), region("C", 1000)};
  d.notes = {{0.0, 0.5, 40, 100}, {0.25, 0.0, 43, 0}};
  return d;
}

std::vector<std::uint8_t> header(std::uint8_t tracks) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x01, 0xE0};
}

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
  EXPECT_EQ(bass_midi_bytes(line(), 120.0f), join({header(2), track(conductor), track(bass)}));
}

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
  EXPECT_EQ(bass_midi_bytes(d, std::nanf("")), join({header(1), track(conductor)}));
  // A tempo of 0 or below also writes 120.
  EXPECT_EQ(bass_midi_bytes(d, -5.0f), bass_midi_bytes(d, 120.0f));
}

// The note events of the bass track: (delta, status or 0 for running, key, velocity).
std::vector<std::uint8_t> note_events(const BassExportDocument& d) {
  const auto bytes = bass_midi_bytes(d, 120.0f);
  const std::vector<std::uint8_t> program = {0xC0, 0x21};
  const auto at = std::search(bytes.begin(), bytes.end(), program.begin(), program.end());
  return std::vector<std::uint8_t>(at + 2, bytes.end() - 4);
}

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

// Outside readers: mido reads the layout back and fluidsynth renders sound.
TEST(BassMidi, StandardToolsReadTheFile) {
  testing_support::TempDir dir;
  const fs::path file = dir / "line.mid";
  ASSERT_TRUE(export_bass_midi(line(), file, 120.0f));
  const fs::path script = dir / "read.py";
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

  const fs::path wav = dir / "line.wav";
  testing_support::checked_output("fluidsynth -ni -q -F " + testing_support::shell_quoted(wav) +
                                  " /usr/share/sounds/sf2/FluidR3_GM.sf2 " +
                                  testing_support::shell_quoted(file));
  auto audio = codec::decode_audio_file(wav);
  ASSERT_TRUE(audio.has_value());
  double squares = 0.0;
  for (float x : audio->samples) squares += static_cast<double>(x) * x;
  EXPECT_GT(std::sqrt(squares / static_cast<double>(audio->samples.size())), 1e-3);
}

}  // namespace
}  // namespace grumbolt
