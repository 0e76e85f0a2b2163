// Delivery's checks that need no project: overview bins and layouts, the
// conversion checks and the dither seed's wrapping arithmetic.

#include "ludmark/api/delivery/delivery.h"

#include <gtest/gtest.h>

#include <vector>

namespace ludmark {
namespace {

TEST(Delivery, WaveformBinsAndLayouts) {
  const pcm::AudioBuffer empty(pcm::ChannelLayout::mono(), {}, 48000);
  for (std::size_t bins : {std::size_t{0}, kMaxWaveformBins + 1}) {
    auto refused = waveform_of_buffer(empty, bins);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "invalid input: waveform requires 1 to 65536 bins");
  }
  auto none = waveform_of_buffer(empty, 420);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->peaks.size(), 1u);
  EXPECT_EQ(none->sample_rate, 48000u);

  // Left rises, right stays quiet: the same peaks read interleaved or planar.
  std::vector<float> interleaved, planar(16);
  for (int f = 0; f < 8; ++f) {
    interleaved.push_back(0.1f * static_cast<float>(f));
    interleaved.push_back(-0.05f);
    planar[f] = 0.1f * static_cast<float>(f);
    planar[8 + f] = -0.05f;
  }
  auto a = waveform_of_buffer({pcm::ChannelLayout::stereo(), interleaved, 44100}, 4);
  auto b = waveform_of_buffer({pcm::ChannelLayout::stereo(), planar, 44100, true}, 4);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->peaks, b->peaks);
  ASSERT_EQ(a->peaks.size(), 4u);
  EXPECT_FLOAT_EQ(a->peaks[0], 0.1f);
  EXPECT_FLOAT_EQ(a->peaks[3], 0.7f);
}

TEST(Delivery, ConversionChecks) {
  EngineConfig config;
  config.render_budget = 4 * 2 * 48000;  // one second of stereo at 48 kHz
  auto runtime = RenderRuntime::create(config);
  ASSERT_TRUE(runtime);
  const pcm::AudioBuffer second(pcm::ChannelLayout::stereo(), std::vector<float>(2 * 44100), 44100);
  struct Case {
    const pcm::AudioBuffer buffer;
    std::uint32_t target;
    const char* text;  // empty: accepted
  };
  const Case cases[] = {
      {{pcm::ChannelLayout::mono(), {0.0f}, 0}, 48000, "invalid input: zero sample rate"},
      {second, 7999, "invalid input: output sample rate must be between 8000 and 192000 Hz"},
      {second, 192001, "invalid input: output sample rate must be between 8000 and 192000 Hz"},
      {second, 48000, ""},
  };
  for (const Case& c : cases) {
    auto checked = check_conversion(**runtime, c.buffer, c.target);
    if (*c.text == '\0') {
      EXPECT_TRUE(checked) << checked.error().text();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().text(), c.text);
    }
  }
  // One frame more than the budget holds.
  auto over = check_conversion(**runtime, second, 48001);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), EngineError::Kind::ImportLimit);
}

TEST(Delivery, DitherSeedWraps) {
  EXPECT_EQ(export_dither_seed(5, 2, 0), 5u);
  EXPECT_EQ(export_dither_seed(5, 1, 1), 5u + 0x3C6EF372FE94F82Aull);
  // 2 × 2^63 wraps to 0, and the product itself wraps.
  EXPECT_EQ(export_dither_seed(5, 2, std::uint64_t{1} << 63), 5u);
  EXPECT_EQ(export_dither_seed(0, 2, 3), 0x3C6EF372FE94F82Aull * 6);
}

}  // namespace
}  // namespace ludmark
