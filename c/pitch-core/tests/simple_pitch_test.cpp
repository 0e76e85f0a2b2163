// The autocorrelation pitch of one block: named notes, the gates, and agreement
// with aubio's YIN on sox sines (scripts/setup installs both tools).

#include "pitch/backends/simple_pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "codec/decode.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;

std::vector<float> sine(double hz, std::size_t n = 2048, double rate = 44100, double amp = 0.5) {
  return testing_support::sine(hz, rate, n, amp);
}

TEST(SimplePitch, NamesTheNote) {
  const SimplePitchSettings wide{80.0f, 1000.0f, 0.00000001f, 0.9f};
  auto a4 = estimate_pitch(sine(440), 44100, wide);
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->pitch_class, 9);
  EXPECT_EQ(a4->octave, 4);
  EXPECT_NEAR(a4->cents, 0.0f, 3.0f);
  EXPECT_NEAR(a4->clarity, 1.0f, 0.02f);
  EXPECT_NEAR(a4->frequency, 440.0f, 1.5f);

  auto a5 = estimate_pitch(sine(880), 44100, {300.0f, 1000.0f, 0.00000001f, 0.9f});
  ASSERT_TRUE(a5);
  EXPECT_EQ(a5->pitch_class, 9);
  EXPECT_EQ(a5->octave, 5);

  auto low = estimate_pitch(sine(110, 4096), 44100, wide);  // C below: negative cents side
  ASSERT_TRUE(low);
  EXPECT_EQ(low->pitch_class, 9);
  EXPECT_EQ(low->octave, 2);
}

TEST(SimplePitch, GatesGiveNoEstimate) {
  const SimplePitchSettings s{80.0f, 1000.0f, 0.01f, 0.9f};
  // A sine of amplitude a has mean power a^2 / 2: 0.001 is a tenth of the minimum.
  const float amp = std::sqrt(2.0f * 0.001f);
  EXPECT_FALSE(estimate_pitch(sine(440, 2048, 44100, amp), 44100, s));
  EXPECT_TRUE(estimate_pitch(sine(440, 2048, 44100, std::sqrt(2.0f * 0.1f)), 44100, s));
  const std::vector<float> two = {0.5f, -0.5f};
  EXPECT_FALSE(estimate_pitch(two, 44100, {}));
  EXPECT_FALSE(estimate_pitch({}, 44100, {}));
  EXPECT_FALSE(estimate_pitch(sine(440), 0, {}));
  EXPECT_FALSE(
      estimate_pitch(std::vector<float>(2048, 0.3f), 44100, {}));  // no power after the mean
  // 440 Hz outside a 500..1000 Hz range: the lag range holds no true peak.
  EXPECT_FALSE(estimate_pitch(sine(440), 44100, {500.0f, 1000.0f, 0.00000001f, 0.9f}));
  // Bounds that are not numbers give no crash (and here no estimate).
  EXPECT_FALSE(estimate_pitch(sine(440), 44100, {std::nanf(""), std::nanf(""), 0.00000001f, 0.9f}));
  // Noise has no clear peak.
  EXPECT_FALSE(
      estimate_pitch(testing_support::noise(2048), 44100, {80.0f, 1000.0f, 0.00000001f, 0.9f}));
}

double median_aubio_hz(const fs::path& wav) {
  auto estimates = testing_support::read_pitch_estimates(testing_support::checked_output(
      "aubiopitch -i " + testing_support::shell_quoted(wav) + " -p yin -s -60 -u Hz 2>/dev/null"));
  std::vector<double> voiced;
  for (const auto& e : estimates) {
    if (e.hz > 0) voiced.push_back(e.hz);
  }
  if (voiced.empty()) return 0.0;
  std::nth_element(voiced.begin(), voiced.begin() + voiced.size() / 2, voiced.end());
  return voiced[voiced.size() / 2];
}

TEST(SimplePitch, AgreesWithAubioYinWithinFiveCents) {
  testing_support::TempDir dir;
  for (double hz : {98.0, 196.0, 261.63, 440.0, 622.25, 880.0}) {
    SCOPED_TRACE(hz);
    const fs::path wav = dir / "sine.wav";
    testing_support::checked_output("sox -n -r 44100 -c 1 -b 16 " +
                                    testing_support::shell_quoted(wav) + " synth 1 sine " +
                                    std::to_string(hz) + " vol 0.5");
    auto audio = codec::decode_audio_file(wav);
    ASSERT_TRUE(audio);
    const std::span<const float> block(audio->samples.data() + 8192, 2048);
    auto ours = estimate_pitch(block, audio->sample_rate, {60.0f, 1000.0f, 0.00000001f, 0.9f});
    ASSERT_TRUE(ours);
    const double theirs = median_aubio_hz(wav);
    ASSERT_GT(theirs, 0.0);
    EXPECT_LT(std::fabs(1200.0 * std::log2(ours->frequency / theirs)), 5.0);
  }
}

}  // namespace
}  // namespace pitch
