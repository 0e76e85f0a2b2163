// Our YIN detector against two outside pitch trackers (aubio's YIN and Praat's
// To Pitch) on tones made by sox and a vowel spoken by espeak-ng. scripts/setup
// installs all four tools.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "pitch/contour/yin_detector.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;
using testing_support::checked_output;
using testing_support::shell_quoted;

using Estimate = testing_support::PitchEstimate;
using testing_support::read_pitch_estimates;

// aubiopitch stamps each estimate half a buffer after the centre of the window it
// analysed (a 220 -> 330 Hz step at 0.5 s shows at 0.5 s + 512 / rate); the stamps
// are moved back to the window centres that our frames and Praat's use.
std::vector<Estimate> aubio_yin(const fs::path& wav, std::uint32_t rate) {
  constexpr int kBuffer = 1024;
  auto estimates = read_pitch_estimates(
      checked_output("aubiopitch -i " + shell_quoted(wav) + " -p yin -H 256 -B " +
                     std::to_string(kBuffer) + " -s -60 -u Hz 2>/dev/null"));
  for (Estimate& e : estimates) e.seconds -= kBuffer / 2.0 / rate;
  return estimates;
}

// Trackers stamp their frames by different conventions and hops (ours 16 ms, aubio
// 11.6 ms at 22.05 kHz, Praat 10 ms), so a frame of ours is matched with the voiced
// estimate closest in pitch among those within one of our hops of its instant.
const Estimate* matching_voiced(const std::vector<Estimate>& estimates, double seconds, double hz) {
  const Estimate* best = nullptr;
  for (const Estimate& e : estimates) {
    if (e.hz <= 0.0 || std::fabs(e.seconds - seconds) > 0.016) continue;
    if (!best || std::fabs(std::log2(e.hz / hz)) < std::fabs(std::log2(best->hz / hz))) best = &e;
  }
  return best;
}

TEST(OutsideTrackers, AgreeWithOurYinWithinTwentyCentsWhereBothVoice) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::string make;  // shell command writing the file named by $OUT
  } cases[] = {
      {"sine 220 Hz, 16 kHz mono", "sox -n -r 16000 -c 1 -b 16 \"$OUT\" synth 1 sine 220 vol 0.5"},
      {"sine 110 Hz, 44.1 kHz stereo",
       "sox -n -r 44100 -c 2 -b 16 \"$OUT\" synth 1 sine 110 vol 0.5"},
      {"sawtooth 330 Hz, 48 kHz",
       "sox -n -r 48000 -c 1 -b 16 \"$OUT\" synth 1 sawtooth 330 vol 0.4"},
      {"square 587 Hz, 22.05 kHz",
       "sox -n -r 22050 -c 1 -b 16 \"$OUT\" synth 1 square 587.33 vol 0.3"},
      {"vowel, espeak-ng", "espeak-ng -w \"$OUT\" -s 80 'aaaaaaaah'"},
  };
  const YinDetector detector;
  const ContourThresholds thresholds{60.0f, 1000.0f, 0.5f, -50.0f, false};
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wav = dir / ("signal" + std::to_string(file++) + ".wav");
    checked_output("OUT=" + shell_quoted(wav) + "; " + c.make);
    auto audio = codec::decode_audio_file(wav);
    ASSERT_TRUE(audio) << "cannot decode " << wav;
    auto track = detector.detect(*audio, thresholds, pcm::CancelToken(), {});
    ASSERT_TRUE(track) << track.error();

    const std::vector<Estimate> outside[] = {
        aubio_yin(wav, audio->sample_rate),
        testing_support::praat_pitch(dir.path(), wav, 60, 1000)};
    const char* names[] = {"aubiopitch -p yin", "praat To Pitch"};
    for (int tool = 0; tool < 2; ++tool) {
      int compared = 0;
      const double length =
          static_cast<double>(track->source_frames) / static_cast<double>(track->source_rate);
      for (const PitchFrame& f : track->frames) {
        const double seconds =
            static_cast<double>(f.source_position) / static_cast<double>(track->source_rate);
        // Frames whose windows (ours 64 ms) run past either end of the file are not
        // compared: every tracker pads those differently.
        if (!f.pitch || seconds < 0.064 || seconds > length - 0.064) continue;
        const Estimate* other = matching_voiced(outside[tool], seconds, f.pitch->hz());
        if (!other) continue;
        ++compared;
        const double cents = 1200.0 * std::log2(f.pitch->hz() / other->hz);
        EXPECT_LT(std::fabs(cents), 20.0) << names[tool] << " at " << seconds << " s: ours "
                                          << f.pitch->hz() << " Hz, theirs " << other->hz << " Hz";
      }
      // Both must really have voiced the signal for the comparison to mean anything.
      EXPECT_GE(compared, 10) << names[tool];
    }
  }
}

}  // namespace
}  // namespace pitch
