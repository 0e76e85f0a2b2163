// The drum kit as the preview voices play it and the stem conversion checked with sox: the rendered
// kit must read back as a clean 48 kHz stereo file, and a pattern sox makes must come back as hits
// at its bursts. scripts/setup installs sox.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"
#include "zephyne/infra/drum_synth.h"
#include "zephyne/service/capture_conversion.h"
#include "zephyne/service/preview_synth.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using testing_support::checked_output;
using testing_support::shell_quoted;

double stat_of(const std::string& stats, const std::string& name) {
  std::smatch m;
  const std::regex line(name + R"(\s+(-?[0-9.]+|-inf))");
  if (!std::regex_search(stats, m, line)) return NAN;
  return m[1] == "-inf" ? -INFINITY : std::stod(m[1]);
}

TEST(OutsideTools, ARenderedBarOfTheKitIsACleanStereoFile) {
  // One bar of 4/4 at 120 BPM as the preview voices play it at the default synth
  // level: eighth-note hats, kick and snare on the beats, a tom fill into a crash,
  // the ride's bell and a pedal hat at the end. (The voices are summed without a
  // limiter: kick, crash and hat struck together at this level peak near 1.14.)
  struct Note {
    std::uint64_t ms;
    std::uint8_t key;
  };
  std::vector<Note> notes = {{0, 36},    {1750, 49}, {500, 38},  {1000, 36}, {1250, 46}, {1500, 37},
                             {1500, 50}, {1625, 47}, {1750, 43}, {1875, 53}, {1875, 44}, {750, 38}};
  for (std::uint64_t ms = 0; ms < 1250; ms += 250) notes.push_back({ms, 42});
  const std::uint32_t rate = 48000;
  const std::size_t block = 480;        // 10 ms
  const std::size_t frames = 3 * rate;  // the bar and its ring-out
  PreviewSynth synth(rate);
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  for (std::size_t at = 0; at < frames; at += block) {
    for (const Note& n : notes)
      if (n.ms * rate / 1000 == at) synth.note_on(n.key, 100);
    synth.render(std::span(left).subspan(at, block), std::span(right).subspan(at, block), 0.78f);
  }
  std::vector<float> mix;
  for (std::size_t f = 0; f < frames; ++f) {
    mix.push_back(left[f]);
    mix.push_back(right[f]);
  }
  float peak = 0.0f;
  for (float s : mix) peak = std::max(peak, std::fabs(s));
  ASSERT_LE(peak, 1.0f);  // nothing the 16-bit writer would have to clip
  ASSERT_GT(peak, 0.1f);

  testing_support::TempDir dir;
  const auto wav = dir / "kit.wav";
  ASSERT_TRUE(
      codec::write_wav_export(wav, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), mix, rate)));
  EXPECT_EQ(checked_output("soxi -r " + shell_quoted(wav)), "48000\n");
  EXPECT_EQ(checked_output("soxi -c " + shell_quoted(wav)), "2\n");
  const std::string stats = checked_output("sox " + shell_quoted(wav) + " -n stats 2>&1");
  EXPECT_LE(stat_of(stats, "Pk lev dB"), 0.0) << stats;
  EXPECT_GT(stat_of(stats, "Pk lev dB"), -20.0) << stats;
  EXPECT_EQ(stat_of(stats, "Flat factor"), 0.0) << stats;  // no run of clipped samples
}

TEST(OutsideTools, ASoxMadeStemBecomesHitsAtItsBursts) {
  // Eight bars at 120 BPM from 0.25 s on, in two channels: a decaying 60 Hz burst on
  // the beats 1 and 3, a log-faded noise burst on 2 and 4.
  testing_support::TempDir dir;
  const auto stem = testing_support::sox_drum_pattern(dir.path(), "Stem.wav", 2);

  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  pcm::CancelToken token;
  AnalysisOptions options;
  options.quantizeStrength = 0.0f;  // the detected times, not the grid's
  const auto score = convert_audio_file(stem, options, std::nullopt, token, progress);
  ASSERT_TRUE(score) << score.error();
  EXPECT_EQ(score->title, "Stem");
  EXPECT_NEAR(score->tempoBpm, 120.0f, 1.0f);
  std::vector<double> bursts;
  for (int beat = 0; beat < 32; ++beat) bursts.push_back(250.0 + 500.0 * beat);
  const auto nearest = [](double ms, const std::vector<double>& list) {
    double best = 1e9;
    for (double t : list) best = std::min(best, std::fabs(t - ms));
    return best;
  };
  std::vector<double> hits;
  for (const onset::DrumScoreEvent& e : score->events) hits.push_back(double(e.timestampMs));
  for (double b : bursts) EXPECT_LE(nearest(b, hits), 12.0) << "burst at " << b;
  for (double h : hits) EXPECT_LE(nearest(h, bursts), 12.0) << "hit at " << h;
}

}  // namespace
}  // namespace zephyne
