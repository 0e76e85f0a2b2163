// A monophonic melody written as MIDI by python3-mido and rendered by fluidsynth
// with the General MIDI sound font goes through our YIN detector and the note
// segmentation: every MIDI note must come out as one note, starting within 30 ms
// of its note-on and centred within 30 cents of its pitch. scripts/setup installs
// python3-mido, fluidsynth and fluid-soundfont-gm.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "pitch/contour/yin_detector.h"
#include "pitch/notes/analysis/note_segmentation.h"
#include "testing/temp_dir.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;

struct MidiNote {
  int key;
  double start;     // seconds
  double duration;  // seconds
};

// Rises and falls by steps and leaps; the repeated C at 2.5 and 3.0 s is a
// re-attack on one pitch.
const MidiNote kMelody[] = {
    {72, 0.0, 0.4}, {74, 0.5, 0.4}, {76, 1.0, 0.4}, {79, 1.5, 0.6}, {76, 2.25, 0.2},
    {72, 2.5, 0.4}, {72, 3.0, 0.4}, {69, 3.5, 0.4}, {72, 4.0, 0.8},
};

// Writes the melody for General MIDI `program` at 120 beats a minute (960 ticks a
// second).
constexpr const char* kWriteMidi = R"(
import sys, mido
program = int(sys.argv[2])
notes = [tuple(float(v) for v in n.split(':')) for n in sys.argv[3:]]
events = sorted([(s, 1, int(k)) for k, s, d in notes] + [(s + d, 0, int(k)) for k, s, d in notes])
midi = mido.MidiFile(ticks_per_beat=480)
track = mido.MidiTrack()
midi.tracks.append(track)
track.append(mido.MetaMessage('set_tempo', tempo=500000))
track.append(mido.Message('program_change', program=program, time=0))
tick = 0
for seconds, on, key in events:
    at = round(seconds * 960)
    track.append(mido.Message('note_on', note=key, velocity=100 if on else 0, time=at - tick))
    tick = at
track.append(mido.MetaMessage('end_of_track', time=480))
midi.save(sys.argv[1])
)";

void run(const std::string& command) {
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

TEST(OutsideMelody, RenderedMidiNotesComeBackAsNotes) {
  const fs::path font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  ASSERT_TRUE(fs::is_regular_file(font)) << font << " missing: run scripts/setup";
  testing_support::TempDir dir;
  const fs::path script = dir / "write_midi.py";
  std::ofstream(script) << kWriteMidi;
  std::string notes;
  for (const MidiNote& n : kMelody) {
    notes += " " + std::to_string(n.key) + ":" + std::to_string(n.start) + ":" +
             std::to_string(n.duration);
  }
  struct Case {
    const char* name;
    int program;
  } cases[] = {{"clarinet", 71}, {"oboe", 68}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path mid = dir / (std::string(c.name) + ".mid");
    const fs::path wav = dir / (std::string(c.name) + ".wav");
    run("/usr/bin/python3 " + quoted(script) + " " + quoted(mid) + " " + std::to_string(c.program) +
        notes);
    // No reverb or chorus, so that a note ends where the instrument releases it.
    run("fluidsynth -ni -q -R 0 -C 0 -g 0.6 -r 44100 -F " + quoted(wav) + " " + quoted(font) + " " +
        quoted(mid) + " >/dev/null 2>&1");
    auto audio = codec::decode_audio_file(wav);
    ASSERT_TRUE(audio) << "cannot decode " << wav;

    const ContourThresholds vocal{46.875f, 2093.75f, 0.5f, -65.0f, true};
    const pcm::CancelToken cancel;
    auto track = YinDetector().detect(*audio, vocal, cancel, {});
    ASSERT_TRUE(track) << track.error();
    auto sequence =
        analyze_notes_with_audio(*track, *audio, std::nullopt, {3, 75.0f, 7.0f}, cancel);
    ASSERT_TRUE(sequence) << sequence.error();

    const auto& found = sequence->notes;
    ASSERT_EQ(found.size(), std::size(kMelody));
    for (std::size_t k = 0; k < found.size(); ++k) {
      const MidiNote& want = kMelody[k];
      const double onset = static_cast<double>(found[k].range.start) / audio->sample_rate;
      const double cents =
          1200.0 * std::log2(found[k].center.hz() / (440.0 * std::exp2((want.key - 69) / 12.0)));
      EXPECT_NEAR(onset, want.start, 0.030) << "note " << k;
      EXPECT_NEAR(cents, 0.0, 30.0) << "note " << k;
    }
  }
}

}  // namespace
}  // namespace pitch
