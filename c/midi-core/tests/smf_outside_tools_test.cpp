// A written two-staff file as other programs read it: Debian's python3-mido, and
// the TiMidity++ and FluidSynth renderers. Each check skips when its tool is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "midi/smf_format0.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"
#include "testing/setup_tools.h"

namespace midi {
namespace {

namespace fs = std::filesystem;
using testing_support::checked_output;
using testing_support::run_shell;
using testing_support::shell_quoted;

// The path is fixed, so the rendering test checks that the file exists as well as the programs.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Asks the shell, so the lookup follows the PATH that later commands use. The name goes into the
// command unquoted and must be a plain program name.
bool has_program(const char* name) {
  return run_shell(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

// At 480 ticks per quarter the file lasts two 4/4 bars' worth of ticks, 2 × 1920 = 3840. Tempo and
// meter both change at 1920, so a reader that drops either change, or applies it at the wrong
// tick, has something to get wrong.
struct TwoStaffFile {
  SmfExportHeader header{3840, 500'000, 480};
  std::vector<ExportTrack> tracks = {
      ExportTrack{
          "Right hand",
          {{0, 480, 72, 90}, {480, 960, 74, 80}, {960, 1920, 76, 70}, {1920, 3840, 79, 100}},
          0,
          0},
      ExportTrack{
          "Left hand", {{0, 1920, 48, 60}, {1920, 3840, 43, 61}, {1920, 3840, 55, 62}}, 0, 1},
  };
  ExportTempos tempos{{{0, 500'000}, {1920, 400'000}}, TimeSignature{4, 4}};
  // Only later changes go here; the opening 4/4 travels with the tempos, and the writer refuses a
  // change at tick 0.
  std::vector<Meter> meters = {{1920, 3, 4}};
};

// The stream is closed when the function returns, so the bytes are on disk before another program
// opens the path. The name is fixed: a second call with the same directory replaces the first
// file.
fs::path write_file(const testing_support::TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  const fs::path path = dir / "two_staff.mid";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A refused export records a failure but does not stop the test; the caller then goes on with an
// empty vector.
std::vector<std::uint8_t> encoded(const TwoStaffFile& f) {
  auto bytes = encode_smf(f.header, f.tracks, f.tempos, f.meters);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Turns mido's delta times into absolute ticks and pairs note ends with starts by channel and key.
// A Note On with velocity 0 falls through to the branch that ends a note. The length is printed
// with repr, which keeps the full precision of the float.
constexpr const char* kMidoScript = R"(import sys
import mido
m = mido.MidiFile(sys.argv[1])
print("type", m.type)
print("ppq", m.ticks_per_beat)
for track in m.tracks:
    name = ""
    now = 0
    sounding = {}
    notes = []
    for msg in track:
        now += msg.time
        if msg.type == "track_name" and not name:
            name = msg.name
        elif msg.type == "note_on" and msg.velocity > 0:
            sounding[(msg.channel, msg.note)] = (now, msg.velocity)
        elif msg.type in ("note_off", "note_on"):
            start, velocity = sounding.pop((msg.channel, msg.note))
            notes.append((start, now, msg.note, velocity))
    notes.sort()
    print("track", name)
    for n in notes:
        print("note", *n)
print("length", repr(m.length))
)";

TEST(SmfOutsideTools, MidoReadsWhatOurReaderReads) {
  if (run_shell("/usr/bin/python3 -c 'import mido' 2>/dev/null").status != 0) {
    SUITE_MISSING_SETUP_TOOL("python3-mido");
  }
  testing_support::TempDir dir;
  TwoStaffFile f;
  const auto bytes = encoded(f);
  const fs::path midi = write_file(dir, bytes);
  const fs::path script = dir / "read.py";
  // The temporary stream closes at the end of this statement, so Python finds the whole script.
  std::ofstream(script) << kMidoScript;
  const std::string text =
      checked_output("/usr/bin/python3 " + shell_quoted(script) + " " + shell_quoted(midi));

  auto ours = parse_smf(bytes);
  ASSERT_TRUE(ours.has_value());
  std::ostringstream expected;
  expected << "type 1\nppq " << ours->tempo_map.ppq() << "\n";
  // The lines match mido's track by track because each written track uses at most one channel and
  // so gives one record. The script sorts by start, end, key and the reader by start, key; the
  // orders agree here since the two notes starting together at 1920 also end together.
  for (const ImportedTrack& t : ours->tracks) {
    expected << "track " << t.name.value_or("") << "\n";
    for (const SmfNote& n : t.notes) {
      expected << "note " << n.start << " " << n.end << " " << int(n.key) << " " << int(n.velocity)
               << "\n";
    }
  }
  // The length is split off because it is compared as a number, not as text.
  const std::string before_length = text.substr(0, text.find("length "));
  EXPECT_EQ(before_length, expected.str());
  const double length = std::stod(text.substr(text.find("length ") + 7));
  // mido adds up floating-point message times, so its sum may differ in the last digits.
  EXPECT_NEAR(length, ours->tempo_map.seconds_at_tick(ours->end_tick), 1e-9);
  // 1920 ticks at 500,000 microseconds per quarter take 2.0 s, and 1920 more at 400,000 take 1.6
  // s.
  EXPECT_EQ(ours->tempo_map.seconds_at_tick(ours->end_tick), 3.6);
}

// A melody export as mido reads it: format 0, one track, its notes, the announced
// bend range and the bend curve.
TEST(SmfOutsideTools, MidoReadsAFormat0Melody) {
  if (run_shell("/usr/bin/python3 -c 'import mido' 2>/dev/null").status != 0) {
    SUITE_MISSING_SETUP_TOOL("python3-mido");
  }
  testing_support::TempDir dir;
  const SmfExportHeader song{3840, 500'000, 960};
  const ExportTrack track{"Lead", {{0, 960, 60, 100}, {960, 1920, 62, 90}}, std::nullopt, 0};
  // With a range of 2 semitones, +1 is half of 8192, giving 4096, and -2 is the full -8192.
  const std::vector<SmfBend> bends = {{0, 480, 1.0f}, {0, 960, -2.0f}};
  const std::vector<SmfControl> controls = {{0, 960, 64, 127}};
  auto bytes = write_format0(song, track, bends, controls, 2);
  ASSERT_TRUE(bytes.has_value());
  const fs::path midi = write_file(dir, *bytes);
  const fs::path script = dir / "read0.py";
  // Here a Note On prints as "on" whatever its velocity, so the "off" lines prove that real Note
  // Off messages were written. Message types without a branch, such as the track name, print
  // nothing.
  std::ofstream(script) << R"(import sys
import mido
m = mido.MidiFile(sys.argv[1])
print("type", m.type, "ppq", m.ticks_per_beat, "tracks", len(m.tracks))
now = 0
for msg in m.tracks[0]:
    now += msg.time
    if msg.type == "note_on":
        print(now, "on", msg.note, msg.velocity)
    elif msg.type == "note_off":
        print(now, "off", msg.note)
    elif msg.type == "pitchwheel":
        print(now, "bend", msg.pitch)
    elif msg.type == "control_change":
        print(now, "cc", msg.control, msg.value)
    elif msg.type == "end_of_track":
        print(now, "end")
)";
  const std::string text =
      checked_output("/usr/bin/python3 " + shell_quoted(script) + " " + shell_quoted(midi));
  // Controllers 101 and 100 at 0 select the bend range, 6 and 38 set it to 2 semitones and 0
  // cents, and 127 on both deselects it. At tick 960 the old note ends first, then bend and pedal
  // change, then the new note starts. The end stays at 3840, the song's end, although the last
  // note stops at 1920.
  EXPECT_EQ(text,
            "type 0 ppq 960 tracks 1\n"
            "0 cc 101 0\n0 cc 100 0\n0 cc 6 2\n0 cc 38 0\n0 cc 101 127\n0 cc 100 127\n"
            "0 bend 0\n0 on 60 100\n480 bend 4096\n960 off 60\n960 bend -8192\n"
            "960 cc 64 127\n960 on 62 90\n1920 off 62\n3840 end\n");
}

TEST(SmfOutsideTools, TimidityLosesNoNote) {
  if (!has_program("timidity")) SUITE_MISSING_SETUP_TOOL("timidity");
  testing_support::TempDir dir;
  const fs::path midi = write_file(dir, encoded(TwoStaffFile{}));
  // Running inside the temporary directory keeps t.wav there, and both output streams are joined
  // so that the summary is found on either.
  const std::string text =
      checked_output("cd " + shell_quoted(dir.path()) + " && timidity -Ow -o t.wav " +
                     shell_quoted(midi) + " 2>&1");
  EXPECT_NE(text.find("Notes lost totally: 0"), std::string::npos) << text;
}

TEST(SmfOutsideTools, FluidSynthRendersSound) {
  if (!has_program("fluidsynth") || !has_program("sox") || !fs::exists(kSoundFont)) {
    SUITE_MISSING_SETUP_TOOL("fluidsynth, sox or the FluidR3_GM sound font");
  }
  testing_support::TempDir dir;
  const fs::path midi = write_file(dir, encoded(TwoStaffFile{}));
  const fs::path wav = dir / "f.wav";
  checked_output("fluidsynth -ni -F " + shell_quoted(wav) + " " + kSoundFont + " " +
                 shell_quoted(midi) + " >/dev/null 2>&1");
  // sox prints its statistics on the error stream, hence the redirection.
  const std::string stat = checked_output("sox " + shell_quoted(wav) + " -n stat 2>&1");
  const auto at = stat.find("RMS     amplitude:");
  ASSERT_NE(at, std::string::npos) << stat;
  // The label is 18 characters long, so the number starts right after it. Pure silence would give
  // 0.
  EXPECT_GT(std::stod(stat.substr(at + 18)), 0.0) << stat;
}

}  // namespace
}  // namespace midi
