#include "grumbolt/service/separation/dsp/enhancement_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

pcm::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 44100) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), rate);
}

pcm::AudioBuffer stereo(const std::vector<float>& left, const std::vector<float>& right,
                        std::uint32_t rate = 44100) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < left.size(); ++i) {
    samples.push_back(left[i]);
    samples.push_back(right[i]);
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), rate);
}

std::vector<float> channel_of(const pcm::AudioBuffer& b, std::size_t c) {
  std::vector<float> out;
  for (std::size_t i = c; i < b.samples.size(); i += b.channels()) out.push_back(b.samples[i]);
  return out;
}

TEST(EnhanceBass, SilenceSetsTheLowestThresholdAndStaysSilent) {
  const auto take = mono(std::vector<float>(44100, 0.0f));
  EXPECT_NEAR(estimate_gate_threshold(take), 20.0f * std::log10(0.004f), 1e-4f);
  EXPECT_NEAR(estimate_gate_threshold(take), -47.96f, 0.01f);
  auto stages = enhance_bass_audio(take);
  ASSERT_TRUE(stages.has_value()) << stages.error();
  for (const pcm::AudioBuffer* b :
       {&stages->gated, &stages->compressed, &stages->shaped, &stages->equalised}) {
    EXPECT_EQ(b->samples, take.samples);
    EXPECT_EQ(b->sample_rate, 44100u);
    EXPECT_TRUE(b->layout.is_mono());
  }
}

// The threshold follows the material within -48..-28 dB: a loud line pins it at
// the top, a quiet one with a silent half sits between.
TEST(EnhanceBass, GateThresholdFromTheTakesLevels) {
  const auto loud = mono(testing_support::sine(55.0, 44100.0, 44100 * 3, 0.8));
  EXPECT_LE(estimate_gate_threshold(loud), -28.0f);
  EXPECT_GE(estimate_gate_threshold(loud), -28.0f);
  // 0.1 amplitude (RMS 0.0707) over 10 s, the first 1.5 s silent: p20 is silence,
  // p98 the line, so the level is 0.08 x 0.0707.
  auto quiet = testing_support::sine(55.0, 44100.0, 441000, 0.1);
  std::fill(quiet.begin(), quiet.begin() + 66150, 0.0f);
  EXPECT_NEAR(estimate_gate_threshold(mono(quiet)), 20.0f * std::log10(0.08f * 0.0707107f), 0.02f);
  EXPECT_EQ(estimate_gate_threshold(mono({}, 44100)), -90.0f);
  EXPECT_EQ(estimate_gate_threshold(mono({0.5f}, 0)), -90.0f);
}

TEST(EnhanceBass, PercentileOfSorted) {
  const std::vector<float> v{1, 2, 3, 4, 5};
  struct Case {
    double q;
    float value;
  };
  for (const Case& c : {Case{0.0, 1}, Case{0.2, 2}, Case{0.5, 3}, Case{0.98, 5}, Case{1.0, 5},
                        Case{-3.0, 1}, Case{7.0, 5}, Case{0.375, 3}})
    EXPECT_EQ(percentile_of_sorted(v, c.q), c.value) << c.q;
  EXPECT_EQ(percentile_of_sorted({}, 0.5), 0.0f);
}

TEST(EnhanceBass, EmptyOrRateZeroTakesPassThroughUnchanged) {
  for (const auto& take : {mono({0.5f, -0.25f, 2.0f}, 0), mono({}, 44100)}) {
    auto stages = enhance_bass_audio(take);
    ASSERT_TRUE(stages.has_value());
    for (const pcm::AudioBuffer* b :
         {&stages->gated, &stages->compressed, &stages->shaped, &stages->equalised}) {
      EXPECT_EQ(b->samples, take.samples);
      EXPECT_EQ(b->sample_rate, take.sample_rate);
    }
  }
}

// A stereo take is mixed to mono before the chain.
TEST(EnhanceBass, StereoTakesAreConformedToMono) {
  const auto line = testing_support::sine(55.0, 44100.0, 22050, 0.5);
  auto stages = enhance_bass_audio(stereo(line, line));
  ASSERT_TRUE(stages.has_value());
  EXPECT_TRUE(stages->equalised.layout.is_mono());
  EXPECT_EQ(stages->equalised.samples.size(), line.size());
}

// The gate opens on the line and closes after hold and release once it stops;
// non-finite samples count as silence.
TEST(EnhanceBass, GatePassesTheLineAndSilencesTheTail) {
  auto samples = testing_support::sine(55.0, 44100.0, 44100, 0.5);
  const auto hiss = testing_support::noise(44100, 5, 0.0005);
  samples.insert(samples.end(), hiss.begin(), hiss.end());
  samples[60000] = std::numeric_limits<float>::quiet_NaN();
  const auto gated = gate_bass_stage(mono(samples));
  ASSERT_EQ(gated.samples.size(), samples.size());
  EXPECT_NEAR(gated.samples[22050], samples[22050], 1e-4f);
  // 55 ms hold and 90 ms release after the detector falls below the close level.
  for (std::size_t i = 44100 + 44100 / 2; i < gated.samples.size(); ++i)
    ASSERT_EQ(gated.samples[i], 0.0f) << i;
}

// The equaliser stage is the 800 Hz, +6 dB, Q 0.7 peaking band: its impulse
// response against sox's equalizer of the same design. sox works on integers, so
// the impulse is kept small enough not to clip and scaled back.
TEST(EnhanceBass, EqualiserImpulseResponseMatchesSox) {
  constexpr float kImpulse = 0.125f;
  constexpr std::size_t kFrames = 4096;
  std::vector<float> impulse(kFrames, 0.0f);
  impulse[0] = kImpulse;
  testing_support::TempDir dir;
  {
    std::ofstream f(dir / "impulse.raw", std::ios::binary);
    f.write(reinterpret_cast<const char*>(impulse.data()), kFrames * sizeof(float));
  }
  const auto out = dir / "response.raw";
  const std::string command = "sox -D -t f32 -r 44100 -c 1 " +
                              testing_support::shell_quoted(dir / "impulse.raw") + " -t f32 " +
                              testing_support::shell_quoted(out) + " equalizer 800 0.7q 6";
  ASSERT_EQ(testing_support::run_shell(command).status, 0) << command;
  std::vector<float> reference(kFrames, 0.0f);
  std::ifstream f(out, std::ios::binary);
  f.read(reinterpret_cast<char*>(reference.data()), kFrames * sizeof(float));
  ASSERT_EQ(f.gcount(), static_cast<std::streamsize>(kFrames * sizeof(float)));

  const auto ours = equalise_bass_stage(mono(impulse));
  double worst = 0.0;
  for (std::size_t n = 0; n < kFrames; ++n)
    worst =
        std::max(worst, std::fabs(static_cast<double>(ours.samples[n]) - reference[n]) / kImpulse);
  EXPECT_LT(worst, 1e-4);
}

TEST(EnhanceBass, StagesWrittenAsWavKeepRateAndLength) {
  const auto line = testing_support::sine(55.0, 22050.0, 30000, 0.6);
  auto stages = enhance_bass_audio(mono(line, 22050));
  ASSERT_TRUE(stages.has_value());
  testing_support::TempDir dir;
  int index = 0;
  for (const pcm::AudioBuffer* b :
       {&stages->gated, &stages->compressed, &stages->shaped, &stages->equalised}) {
    const auto path = dir / ("stage" + std::to_string(index++) + ".wav");
    ASSERT_TRUE(codec::write_wav_export(path, *b).has_value());
    const std::string quoted = testing_support::shell_quoted(path);
    EXPECT_EQ(testing_support::checked_output("soxi -r " + quoted), "22050\n");
    EXPECT_EQ(testing_support::checked_output("soxi -s " + quoted), "30000\n");
    EXPECT_EQ(testing_support::checked_output("soxi -c " + quoted), "1\n");
  }
}

// The stage functions on stereo: the compressor links left and right (a silent
// right channel does not halve the reduction of a loud left one, and both get
// the same gain); drive and equaliser treat each channel as a mono take.
TEST(EnhanceBass, StereoStagesLinkTheCompressorAndSplitTheFilters) {
  const auto loud = testing_support::sine(55.0, 44100.0, 44100, 0.4);
  const auto quiet = testing_support::sine(55.0, 44100.0, 44100, 0.04);
  const auto compressed = compress_bass_stage(stereo(loud, quiet));
  const auto left = channel_of(compressed, 0);
  const auto right = channel_of(compressed, 1);
  for (std::size_t i = 1000; i < loud.size(); i += 997) {
    if (std::fabs(quiet[i]) < 1e-3f) continue;
    EXPECT_NEAR(left[i] / loud[i], right[i] / quiet[i], 1e-3f) << i;
  }

  const auto noise = testing_support::noise(8000, 7, 0.3);
  const std::vector<float> zeros(noise.size(), 0.0f);
  for (auto stage : {&shape_bass_stage, &equalise_bass_stage}) {
    const auto split = stage(stereo(noise, zeros));
    EXPECT_EQ(channel_of(split, 0), stage(mono(noise)).samples);
    EXPECT_EQ(channel_of(split, 1), stage(mono(zeros)).samples);
  }
}

TEST(EnhanceBass, EveryStageClampsToUnitRange) {
  const auto hot = testing_support::sine(800.0, 44100.0, 8820, 1.0);
  auto stages = enhance_bass_audio(mono(hot));
  ASSERT_TRUE(stages.has_value());
  for (const pcm::AudioBuffer* b :
       {&stages->gated, &stages->compressed, &stages->shaped, &stages->equalised})
    for (float x : b->samples) ASSERT_LE(std::fabs(x), 1.0f);
  const auto boosted = equalise_bass_stage(mono(hot));
  EXPECT_EQ(*std::max_element(boosted.samples.begin(), boosted.samples.end()), 1.0f);
}

}  // namespace
}  // namespace grumbolt
