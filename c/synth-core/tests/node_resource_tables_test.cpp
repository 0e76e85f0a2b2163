#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/comb_memory.h"
#include "synth/grain_cloud.h"
#include "synth/program.h"
#include "synth/sample_channels.h"

namespace synth {
namespace {

// --- comb histories ---------------------------------------------------------------------

TEST(CombMemory, HistoriesCoverOnePeriodPlusFourSamples) {
  struct Case {
    float rate;
    std::int32_t hz;
    std::uint64_t capacity, bytes;
  };
  const Case cases[] = {
      {48000.0f, 20, 2404, 19232},
      {44100.0f, 1000, 49, 392},
      {8000.0f, 1000, 12, 96},
      {1536000.0f, 20, 76804, 614432},
  };
  for (const Case& c : cases) {
    const comb_memory::CombLayout l = comb_memory::layout(c.rate, c.hz);
    EXPECT_EQ(l.capacity, c.capacity) << c.rate << " " << c.hz;
    EXPECT_EQ(l.bytes, c.bytes);
    EXPECT_EQ(l.sample_rate, static_cast<double>(c.rate));
    EXPECT_EQ(l.minimum_frequency_hz, c.hz);
  }
}

Program nodes_program(std::vector<NodeKind> kinds) {
  Program program;
  for (const NodeKind& kind : kinds) {
    ExecutableNode node;
    node.kind = kind;
    program.layout.nodes.push_back(node);
  }
  return program;
}

TEST(CombMemory, OnlyCombResonatorsGetALayout) {
  const NodeKind comb{NodeKindCode::CombResonator, 0, 20, 0};
  const NodeKind vca{NodeKindCode::Vca, 0, 0, 0};
  const auto layouts = comb_memory::comb_layouts(nodes_program({vca, comb, vca}), 3, 48000.0f);
  ASSERT_EQ(layouts.size(), 3u);
  EXPECT_EQ(layouts.capacity(), 3u);
  EXPECT_FALSE(layouts[0]);
  ASSERT_TRUE(layouts[1]);
  EXPECT_EQ(layouts[1]->capacity, 2404u);
  EXPECT_FALSE(layouts[2]);
  // Without a comb any rate is acceptable.
  EXPECT_EQ(comb_memory::comb_layouts(nodes_program({vca}), 1, 0.0f).size(), 1u);
}

TEST(CombMemoryDeathTest, BrokenBoundsAbortWithTheErrorName) {
  const char* text = "prepared comb construction and bounded internal sample rate: ";
  EXPECT_DEATH(comb_memory::layout(48000.0f, 19), std::string(text) + "InvalidMinimumFrequency");
  EXPECT_DEATH(comb_memory::layout(48000.0f, 1001), "InvalidMinimumFrequency");
  EXPECT_DEATH(comb_memory::layout(7999.0f, 20), "InvalidSampleRate");
  EXPECT_DEATH(comb_memory::layout(NAN, 20), "InvalidSampleRate");
  const NodeKind comb{NodeKindCode::CombResonator, 0, 20, 0};
  EXPECT_DEATH(comb_memory::comb_layouts(nodes_program({comb}), 1, 2e6f), "InvalidSampleRate");
}

// --- grain window values ----------------------------------------------------------------

TEST(GrainWindowValues, ShapesSpanAndPadding) {
  // Two points: nothing but zeros; a longer table than its span is zero-padded.
  for (std::uint8_t shape = 0; shape < 4; ++shape) {
    EXPECT_EQ(window_values(5, 2, shape, 0.5f, 0.5f, gaussian_floor(0.5f)),
              std::vector<double>(5, 0.0));
    const std::vector<double> padded =
        window_values(12, 9, shape, 0.5f, 0.5f, gaussian_floor(0.5f));
    for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(padded[i], 0.0);
    EXPECT_EQ(padded[0], 0.0);
    // Centre (x = 0.5 at i = 4 of 9 points) is the peak of every shape.
    EXPECT_EQ(padded[4], 1.0) << int(shape);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(padded[i], padded[8 - i], 1e-15) << int(shape);
  }
  EXPECT_EQ(gaussian_floor(0.5f), std::exp(-2.0));
  EXPECT_EQ(gaussian_floor(0.5f), 0.1353352832366127);
  // The Gaussian of width 0.5 reaches 0 at the span's ends: b = 0 and b = 1 hit the floor.
  GrainWindow g;
  g.frames = 3;
  g.shape = 2;
  g.width = 0.5;
  g.edge = gaussian_floor(0.5f);
  EXPECT_EQ((std::exp(-0.5 * 4.0) - g.edge) / (1.0 - g.edge), 0.0);
  // Tukey of width 1 is Hann (within rounding); skew moves the peak.
  const auto hann = window_values(65, 65, 0, 1.0f, 0.5f, 0.0);
  const auto tukey = window_values(65, 65, 3, 1.0f, 0.5f, 0.0);
  for (std::size_t i = 0; i < 65; ++i) EXPECT_NEAR(tukey[i], hann[i], 1e-15) << i;
  const auto skewed = window_values(11, 11, 1, 0.5f, 0.2f, 0.0);
  EXPECT_NEAR(skewed[2], 1.0, 1e-7);  // the binary32 skew is not exactly 0.2
  EXPECT_NEAR(skewed[1], 0.5, 1e-7);
}

// --- grain window cache -----------------------------------------------------------------

GrainWindow key(std::uint8_t shape, float width) {
  GrainWindow w;
  w.shape = shape;
  w.width = width;
  w.key_width = width;
  return w;
}

TEST(GrainWindowCache, RingOfStampedEntries) {
  GrainWindowCache cache = GrainWindowCache::create(4, 0, 7, {});
  std::vector<std::uint32_t> stamps;
  for (float width : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
    stamps.push_back(cache.lookup(key(0, width), 100, 1.0).stamp);
  EXPECT_EQ(stamps, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(cache.entries[0].generation, 5u);  // the fifth key overwrote the first entry
  EXPECT_EQ(cache.entries[0].width, 0.5f);
  EXPECT_EQ(cache.cursor, 1u);
  // A known key keeps its stamp; another length is another key.
  EXPECT_EQ(cache.lookup(key(0, 0.3f), 100, 1.0).stamp, 3u);
  EXPECT_EQ(cache.lookup(key(0, 0.3f), 101, 1.0).stamp, 6u);
  // Triangles never enter the memo.
  const GrainWindowLookup tri = cache.lookup(key(1, 0.3f), 100, 1.0);
  EXPECT_EQ(tri.stamp, 0u);
  EXPECT_EQ(cache.next_generation, 7u);
  // Hot: limit + 1 (8) against 4 entries x load.
  EXPECT_TRUE(cache.lookup(key(0, 0.3f), 100, 2.0).hot);
  EXPECT_FALSE(cache.lookup(key(0, 0.3f), 100, 2.5).hot);
  // A wrapped clock stops insertions.
  cache.next_generation = 0;
  EXPECT_EQ(cache.lookup(key(0, 0.9f), 100, 1.0).stamp, 0u);
  EXPECT_EQ(cache.cursor, 2u);
}

TEST(GrainWindowCache, ThePreparedWindowAnswersFirst) {
  auto table = GrainWindowTable::build(100, 0.5f, 0.5f, 2);
  GrainWindowCache cache = GrainWindowCache::create(4, 0, 0, table);
  const GrainWindowLookup hit = cache.lookup(key(2, 0.5f), 100, 1.0);
  EXPECT_TRUE(hit.prepared);
  EXPECT_EQ(hit.stamp, 0u);
  EXPECT_EQ(cache.next_generation, 1u);
  EXPECT_EQ(cache.entries[0].generation, 0u);
  const GrainWindowLookup miss = cache.lookup(key(2, 0.5f), 99, 1.0);
  EXPECT_FALSE(miss.prepared);
  EXPECT_EQ(miss.stamp, 1u);
  // The bound record of a prepared window reads the table, with the same bits.
  GrainWindow bound = cache.bind(key(2, 0.5f), 100, 10.0);
  EXPECT_TRUE(bound.tabulated);
  bound.edge = gaussian_floor(0.5f);
  for (std::uint64_t age = 0; age < 100; ++age) EXPECT_EQ(table->values[age], bound.value(age));
}

// --- sample channels --------------------------------------------------------------------

TEST(SampleChannels, PlanarListsOfMonoAndStereoSamples) {
  const std::vector<float> stereo{1.0f, -1.0f, 2.0f, -2.0f};
  EXPECT_EQ(left_channel(stereo, 2, 2), (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(right_channel(stereo, 2, 2), (std::vector<float>{-1.0f, -2.0f}));
  const std::vector<float> mono{0.5f, 0.25f, 0.125f};
  EXPECT_EQ(left_channel(mono, 3, 1), mono);
  EXPECT_EQ(right_channel(mono, 3, 1), mono);
  EXPECT_EQ(left_channel(mono, 3, 1).capacity(), 3u);
  EXPECT_EQ(right_channel({}, 0, 2).capacity(), 0u);
  EXPECT_DEATH(right_channel(stereo, 3, 2), "index beyond the data");
}

}  // namespace
}  // namespace synth
