// The drum analysis pass against aubio's onset detector and tempo tracker on a
// pattern made by sox. scripts/setup installs both tools.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "onset/drum_analysis.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace onset {
namespace {

using testing_support::checked_output;
using testing_support::shell_quoted;

std::vector<double> numbers_in(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Eight bars of 120 BPM: a decaying 60 Hz burst on the beats 1 and 3, a noise
// burst with a logarithmic fade on 2 and 4, over a quiet pink-noise bed (aubio's
// tempo tracker loses the beat in digital silence between the hits). aubio's
// default onset function weighs high frequencies and misses the low bursts over
// the bed; its complex-domain one hears both. sox runs in its repeatable mode.
TEST(OutsideTools, AubioAndTheAnalysisAgreeOnOnsetsAndTempo) {
  testing_support::TempDir dir;
  const auto in_dir = [&](const char* name) { return shell_quoted(dir / name); };
  testing_support::sox_drum_pattern(dir.path(), "hits.wav");
  checked_output("sox -R -n -r 44100 -c 1 -b 16 " + in_dir("bed.wav") +
                 " synth 16.25 pinknoise vol 0.02");
  checked_output("sox -R -m " + in_dir("hits.wav") + " " + in_dir("bed.wav") + " " +
                 in_dir("pattern.wav"));

  const std::vector<double> aubio_onsets =
      numbers_in(checked_output("aubioonset -O complex " + in_dir("pattern.wav") + " 2>/dev/null"));
  const std::vector<double> aubio_tempo =
      numbers_in(checked_output("aubio tempo " + in_dir("pattern.wav") + " 2>/dev/null"));
  ASSERT_EQ(aubio_onsets.size(), 32u);  // its first marks the bed's start, not the first burst
  ASSERT_FALSE(aubio_tempo.empty());
  EXPECT_NEAR(aubio_tempo[0], 120.0, 2.0);

  const auto audio = codec::decode_audio_file(dir / "pattern.wav");
  ASSERT_TRUE(audio);
  const auto analysis = analyze_drums(*audio, 0.62f);
  ASSERT_TRUE(analysis);
  ASSERT_TRUE(analysis->tempo_found);
  EXPECT_NEAR(analysis->tempo_bpm, 120.0f, 2.0f);

  // After aubio's first half second: every aubio onset has an event within 20 ms,
  // and every event an aubio onset.
  const auto nearest = [](double ms, const std::vector<double>& list) {
    double best = 1e9;
    for (double t : list) best = std::min(best, std::fabs(t - ms));
    return best;
  };
  std::vector<double> ours;
  for (const DrumScoreEvent& e : analysis->events)
    if (e.timestampMs >= 500) ours.push_back(double(e.timestampMs));
  std::vector<double> theirs;
  for (double s : aubio_onsets)
    if (s >= 0.5) theirs.push_back(s * 1000.0);
  ASSERT_EQ(theirs.size(), 31u);
  for (double ms : theirs) EXPECT_LE(nearest(ms, ours), 20.0) << ms;
  for (double ms : ours) EXPECT_LE(nearest(ms, theirs), 20.0) << ms;
}

}  // namespace
}  // namespace onset
