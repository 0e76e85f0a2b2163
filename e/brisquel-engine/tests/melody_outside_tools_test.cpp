// A piano melody written with mido and rendered by FluidSynth converts, without a
// note model, to its own pitches and onsets.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "brisquel/service/pluginconvert/audio_conversions.h"
#include "testing/setup_tools.h"

namespace brisquel {
namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

TEST(MelodyOutsideTools, AFluidSynthMelodyConvertsToItsPitches) {
  // Both the program and the sound font are needed, so a machine that lacks either one goes to the
  // missing-tool macro before anything is written.
  if (!std::filesystem::exists("/usr/bin/fluidsynth") || !std::filesystem::exists(kSoundFont))
    SUITE_MISSING_SETUP_TOOL("fluidsynth or fluid-soundfont-gm");
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("brisquel-fluid-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "melody.py";
  // At 480 ticks and 500,000 microseconds a beat, each note sounds for 360 ticks and the next
  // waits 120, so onsets lie 480 ticks or 0.5 s apart. The temporary stream closes at the end of
  // this statement, which puts the whole script on disk before Python reads it.
  std::ofstream(script) << R"(import mido, sys
mid = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack(); mid.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000))
t.append(mido.Message('program_change', program=0, time=0))
for i, p in enumerate([60, 62, 64, 67, 65, 72]):
    t.append(mido.Message('note_on', note=p, velocity=100, time=0 if i == 0 else 120))
    t.append(mido.Message('note_off', note=p, velocity=0, time=360))
mid.save(sys.argv[1])
)";
  const std::string midi = (dir / "melody.mid").string();
  const std::string wav = (dir / "melody.wav").string();
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + midi).c_str()), 0);
  ASSERT_EQ(std::system(("/usr/bin/fluidsynth -ni -q -g 1.0 -r 44100 -F " + wav + " " + kSoundFont +
                         " " + midi + " >/dev/null 2>&1")
                            .c_str()),
            0);

  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  auto r = convert_audio_file(wav, std::nullopt, pcm::CancelToken{}, progress);
  // Removed before the result is checked, so a failed conversion leaves no files behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::uint8_t pitches[] = {60, 62, 64, 67, 65, 72};
  std::string seen;
  for (const MidiNote& n : r->score.notes)
    seen += std::to_string(n.midiPitch) + "@" + std::to_string(n.startS) + "-" + std::to_string(n.endS) + " ";
  // The count is asserted first because the loop below indexes the found notes by the expected
  // ones; on a mismatch, seen lists what was found.
  ASSERT_EQ(r->score.notes.size(), std::size(pitches)) << seen;
  for (std::size_t i = 0; i < std::size(pitches); ++i) {
    EXPECT_EQ(r->score.notes[i].midiPitch, pitches[i]) << i;
    EXPECT_NEAR(r->score.notes[i].startS, 0.5 * static_cast<double>(i), 0.05) << i;
  }
  EXPECT_EQ(r->title, "melody");
  EXPECT_EQ(r->score.transcriptionVersion, "direct-pitch");
}

}  // namespace
}  // namespace brisquel
